#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/gfx/Material.h"
#include "engine/gfx/Sprite.h"
#include "engine/res/Instantiate.h"

template <class T>
struct ResourceLoader;

// How each resource type is loaded.
template <>
struct ResourceLoader<engine::Material> {
  using Ptr = std::shared_ptr<engine::Material>;  // shared: every user sees one material
  static Ptr Load(const std::string& path) { return engine::Material::Load(path); }
};
template <>
struct ResourceLoader<engine::SpriteAtlas> {
  using Ptr = std::shared_ptr<engine::SpriteAtlas>;
  static Ptr Load(const std::string& path) { return engine::SpriteAtlas::Load(path); }
};
template <>
struct ResourceLoader<engine::AudioClip> {
  using Ptr = std::shared_ptr<engine::AudioClip>;
  static Ptr Load(const std::string& path) { return engine::AudioClip::Load(path); }
};
template <>
struct ResourceLoader<engine::Template> {
  using Ptr = std::shared_ptr<const engine::Template>;
  static Ptr Load(const std::string& path);
};
template <>
struct ResourceLoader<std::string> {
  using Ptr = std::shared_ptr<const std::string>;
  static Ptr Load(const std::string& path);
};

// The game's entry to resources by path (relative to the resources root,
// without extension). Loads go straight to the engine's loader. The preload
// operations serve a loader that fetches ahead of time; here they finish
// within the call. The component carries the preload state that the loading
// screen checks before the battle scene; it lives on its own kept object,
// made on the first read of instance().
class ResourcesManager : public engine::Component {
  SK_COMPONENT(ResourcesManager, engine::Component)

 public:
  // Progress of a preload: key, loaded count, total count.
  using EventPreload = std::function<void(const std::string& key, int loadedCount, int totalCount)>;

  static ResourcesManager* instance();

  // The resource at `path` as T: Material, SpriteAtlas, AudioClip, Template
  // (an object template) or std::string (a text); null when missing.
  template <class T>
  static typename ResourceLoader<T>::Ptr Load(const std::string& path) {
    return ResourceLoader<T>::Load(path);
  }
  // The object template at `path`.
  static std::shared_ptr<const engine::Template> Load(const std::string& path) {
    return ResourceLoader<engine::Template>::Load(path);
  }

  bool isPreloading = false;

  void Initialize(const std::function<void()>& callback);
  void Preload(const std::string& key, const EventPreload& preloadingCallback);
  void Preload(const std::vector<std::string>& keys, const EventPreload& preloadingCallback);
  void PreloadPath(const std::string& path, const EventPreload& preloadingCallback);
  void PreloadPath(const std::vector<std::string>& paths, const EventPreload& preloadingCallback);
  void PreloadAll(const std::vector<std::string>& excludePaths, const EventPreload& preloadingCallback);
  void PreloadAll(const EventPreload& preloadingCallback);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static void Done(const EventPreload& cb);
  static inline engine::Ref<ResourcesManager> sInstance;
};

