/*
 * Gives access to the engine's resource loader and keeps one manager object alive across scenes.
 * The preload calls all end in Done, which answers before they return and leaves isPreloading
 * untouched.
 */
#include "frame/ResourcesManager.h"

#include "engine/core/GameObject.h"
#include "engine/res/Resources.h"

using namespace engine;

ResourceLoader<Template>::Ptr ResourceLoader<Template>::Load(const std::string& path) {
  return Resources::LoadTemplate(path);
}

ResourceLoader<std::string>::Ptr ResourceLoader<std::string>::Load(const std::string& path) {
  auto text = Resources::LoadText(path);
  // A missing text gives null, while a text that is present but empty still gives a pointer.
  return text ? std::make_shared<const std::string>(std::move(*text)) : nullptr;
}

ResourcesManager* ResourcesManager::instance() {
  if (ResourcesManager* m = sInstance.get()) return m;
  GameObject* go = GameObject::Create("__ResourcesManager__");
  ResourcesManager* made = go->AddComponent<ResourcesManager>();
  // Awake registers the component in sInstance; made is the answer if that has not happened yet.
  return sInstance.get() ? sInstance.get() : made;
}

void ResourcesManager::Awake() {
  sInstance = this;
  DontDestroyOnLoad(gameObject());
}

void ResourcesManager::OnDestroy() {
  // Only the registered manager clears the reference, so destroying a second one leaves the first
  // in place.
  if (sInstance.get() == this) sInstance.Reset();
}

void ResourcesManager::Initialize(const std::function<void()>& callback) {
  if (callback) callback();
}

void ResourcesManager::Done(const EventPreload& cb) {
  // The total is 0, so a callback that works out a fraction must not divide by it.
  if (cb) cb("", 0, 0);
}

void ResourcesManager::Preload(const std::string&, const EventPreload& cb) { Done(cb); }
void ResourcesManager::Preload(const std::vector<std::string>&, const EventPreload& cb) { Done(cb); }
void ResourcesManager::PreloadPath(const std::string&, const EventPreload& cb) { Done(cb); }
void ResourcesManager::PreloadPath(const std::vector<std::string>&, const EventPreload& cb) { Done(cb); }
void ResourcesManager::PreloadAll(const std::vector<std::string>&, const EventPreload& cb) { Done(cb); }
void ResourcesManager::PreloadAll(const EventPreload& cb) { Done(cb); }
