/*
 * Finds scene objects by name, builds objects from templates and turns the safe area into screen
 * fractions. Path-based creation runs through ResourcesLoad, where registered hooks take the place
 * of the normal template loader, and then through AddChild when a pose is given. The hook list is
 * a single function-local static shared by the add, remove and override calls. Failures travel as
 * null: a missing parent, template or child gives a null result.
 */
#include "frame/VoskUtils.h"

#include <vector>

#include "engine/platform/Platform.h"
#include "engine/res/Resources.h"
#include "engine/res/Template.h"
#include "engine/ui/Canvas.h"

using namespace engine;

namespace {
struct Hooks {
  std::vector<std::pair<uint64_t, VoskUtils::LoadHook>> list;
  // The last id handed out; it is incremented before use, so ids start at 1 and are not reused
  // after a removal.
  uint64_t next = 0;
};
Hooks& TheHooks() {
  static Hooks h;
  return h;
}
}  // namespace

GameObject* VoskUtils::FindGameObjectByName(GameObject* parent, std::string_view name) {
  if (!parent) return nullptr;
  for (Transform* c : parent->transform()->children())
    if (c->gameObject()->name() == name) return c->gameObject();
  return nullptr;
}

// This is not a breadth-first search below the first level: a match three levels down under the
// first child wins over one two levels down under the second.
GameObject* VoskUtils::FindGameObjectByNameInAllChildren(GameObject* parent, std::string_view name) {
  if (!parent) return nullptr;
  if (GameObject* direct = FindGameObjectByName(parent, name)) return direct;
  for (Transform* c : parent->transform()->children())
    if (GameObject* found = FindGameObjectByNameInAllChildren(c->gameObject(), name)) return found;
  return nullptr;
}

GameObject* VoskUtils::CachedNode(const Component* owner, Ref<GameObject>& cache, std::string_view name) {
  // A hit is returned without comparing names, so each cache must serve one owner and one name. A
  // failed search stores null, so the next call searches again.
  if (GameObject* go = cache.get()) return go;
  cache = FindGameObjectByNameInAllChildren(owner ? owner->gameObject() : nullptr, name);
  return cache.get();
}

GameObject* CachedChildNode(const Component* owner, Ref<GameObject>& cache, std::string_view name) {
  return VoskUtils::CachedNode(owner, cache, name);
}

std::shared_ptr<const Template> VoskUtils::ResourcesLoad(const std::string& path) {
  // Copy: a hook may change the list while it runs.
  auto hooks = TheHooks().list;
  if (hooks.empty()) return Resources::LoadTemplate(path);
  std::shared_ptr<const Template> result;
  // Each hook runs, in the order added, but only the last result is kept, even if it is null;
  // Resources::LoadTemplate is not tried afterwards.
  for (auto& h : hooks) result = h.second(path);
  return result;
}

// The returned id is the handle that RemoveResourcesLoad matches on.
Event<const std::string&>::Handle VoskUtils::AddResourcesLoad(LoadHook hook) {
  auto list = TheHooks().list;
  uint64_t id = ++TheHooks().next;
  list.emplace_back(id, std::move(hook));
  TheHooks().list = std::move(list);
  return id;
}

void VoskUtils::RemoveResourcesLoad(Event<const std::string&>::Handle h) {
  auto list = TheHooks().list;
  std::erase_if(list, [h](const auto& e) { return e.first == h; });
  TheHooks().list = std::move(list);
}

// Drops every earlier hook, so their handles no longer match anything. An empty hook brings back
// loading through Resources. The id of the new hook is not returned, so a later override is the
// way to remove it.
void VoskUtils::OverrideResourcesLoad(LoadHook hook) {
  TheHooks().list.clear();
  if (hook) TheHooks().list.emplace_back(++TheHooks().next, std::move(hook));
}

GameObject* VoskUtils::Instantiate(const std::string& path) { return Instantiate(path, nullptr); }

GameObject* VoskUtils::Instantiate(const std::string& path, Transform* parent) {
  auto t = ResourcesLoad(path);
  return t ? engine::Instantiate(*t, parent) : nullptr;
}

GameObject* VoskUtils::Instantiate(const std::string& path, Transform* parent, Vector3 localPosition,
                                   Quaternion localRotation, Vector3 localScale) {
  // Made without a parent first; AddChild then attaches it and replaces the template's own local
  // pose.
  GameObject* go = Instantiate(path);
  return go ? AddChild(go, parent, localPosition, localRotation, localScale) : nullptr;
}

GameObject* VoskUtils::AddChild(GameObject* child, Transform* parent) {
  return AddChild(child, parent, Vector3::zero(), Quaternion::identity(), Vector3::one());
}

GameObject* VoskUtils::AddChild(GameObject* child, Transform* parent, Vector3 localPosition,
                                Quaternion localRotation, Vector3 localScale) {
  if (!child) return nullptr;
  child->transform()->SetParent(parent, false);
  // Position, rotation and scale are set after the parent, so they are relative to it and nothing
  // of the child's earlier local pose remains.
  child->transform()->SetLocalPosition(localPosition);
  child->transform()->SetLocalRotation(localRotation);
  child->transform()->SetLocalScale(localScale);
  return child;
}

Transform* VoskUtils::CreateTransform(const std::string& name, Transform* parent) {
  return CreateGameObject(name, parent)->transform();
}

GameObject* VoskUtils::CreateGameObject(const std::string& name, Transform* parent) {
  return AddChild(GameObject::Create(name), parent);
}

GameObject* VoskUtils::CreateGameObject(const std::string& name, Transform* parent, Vector3 localPosition,
                                        Quaternion localRotation, Vector3 localScale) {
  return AddChild(GameObject::Create(name), parent, localPosition, localRotation, localScale);
}

GameObject* VoskUtils::RootCanvasObject() { return GameObject::Find("Canvas"); }

Canvas* VoskUtils::RootCanvas() {
  GameObject* go = RootCanvasObject();
  return go ? go->GetComponent<Canvas>() : nullptr;
}

namespace {
// A margin as a fraction of a screen side; 0 while the screen has no size.
float Fraction(float value, int side) { return side > 0 ? value / static_cast<float>(side) : 0.f; }
}  // namespace

float VoskUtils::safeAreaLeft() {
  auto a = Platform::SafeArea();
  // With a safe area starting at x = 100 on a screen 2000 wide, the left margin is 0.05.
  return Fraction(a.x, Platform::ScreenWidth());
}
float VoskUtils::safeAreaTop() {
  auto a = Platform::SafeArea();
  // The area's y counts from the bottom edge, so the top margin is what lies above y + height: 1 -
  // (50 + 900) / 1000 = 0.05. Without the size check, a screen of height 0 would give 1, a margin
  // as large as the screen.
  return Platform::ScreenHeight() > 0 ? 1.f - Fraction(a.y + a.height, Platform::ScreenHeight()) : 0.f;
}
float VoskUtils::safeAreaRight() {
  auto a = Platform::SafeArea();
  return Platform::ScreenWidth() > 0 ? 1.f - Fraction(a.x + a.width, Platform::ScreenWidth()) : 0.f;
}
float VoskUtils::safeAreaBottom() {
  auto a = Platform::SafeArea();
  return Fraction(a.y, Platform::ScreenHeight());
}
