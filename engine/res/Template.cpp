/*
 * Turns JSON template nodes into trees of GameObjects and fills component fields from them.
 * BuildTree holds back lifecycle calls while BuildNode creates an object, applies its pose and
 * components, and recurses into children and referenced templates. Field values go through
 * ComponentRegistry to setters; those naming other objects queue their work in a FieldContext, to
 * run once the tree exists. Built objects carry a TemplateOrigin, so copying one builds it again
 * from the same node, while other objects are copied directly.
 */
#include "engine/res/Template.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/res/Resources.h"

namespace engine {
namespace {

// Remembers the template node an object was made from, so it can be copied.
class TemplateOrigin : public Component {
  SK_COMPONENT(TemplateOrigin, Component)
 public:
  // Keeps the whole document alive, because node is a bare pointer into it.
  std::shared_ptr<const Json> doc;
  const Json* node = nullptr;
  std::string where;
};

// Children and template references both add one level. The root is depth 0, so depth 64 is still
// built and depth 65 is cut off.
constexpr int kMaxDepth = 64;
// The most objects one instantiation makes: a template that refers to itself
// through other templates, or holds many references, cannot run away.
constexpr int kMaxObjects = 20000;

// What one instantiation has used so far: the chain of templates being
// expanded (a template already on it is a cycle) and the objects made.
struct Expansion {
  std::vector<std::string> chain;
  int objects = 0;
  bool capped = false;
};

// Absent keys leave the present value alone, so a node that refers to a template changes only what
// it names. A setter runs only if FromJson succeeds.
void ApplyTransform(GameObject* go, const Json& node, FieldContext& ctx) {
  auto warn = [&](const char* what) { Log::Warning("template '", ctx.where, "': bad ", what, " on '", go->name(), "'"); };
  if (auto it = node.find("rect"); it != node.end()) {
    RectTransform* rt = go->rectTransform();
    if (!it->is_object() || !rt) {
      warn("rect");
    } else {
      Vector2 v;
      const Json& r = *it;
      if (auto f = r.find("anchorMin"); f != r.end()) { v = rt->anchorMin(); if (FromJson(*f, v)) rt->SetAnchorMin(v); else warn("anchorMin"); }
      if (auto f = r.find("anchorMax"); f != r.end()) { v = rt->anchorMax(); if (FromJson(*f, v)) rt->SetAnchorMax(v); else warn("anchorMax"); }
      if (auto f = r.find("pivot"); f != r.end()) { v = rt->pivot(); if (FromJson(*f, v)) rt->SetPivot(v); else warn("pivot"); }
      if (auto f = r.find("sizeDelta"); f != r.end()) { v = rt->sizeDelta(); if (FromJson(*f, v)) rt->SetSizeDelta(v); else warn("sizeDelta"); }
      if (auto f = r.find("anchoredPosition"); f != r.end()) { v = rt->anchoredPosition(); if (FromJson(*f, v)) rt->SetAnchoredPosition(v); else warn("anchoredPosition"); }
      if (auto f = r.find("rotation"); f != r.end()) { Quaternion q; if (FromJson(*f, q)) rt->SetLocalRotation(q); else warn("rotation"); }
      if (auto f = r.find("scale"); f != r.end()) { Vector3 s = rt->localScale(); if (FromJson(*f, s)) rt->SetLocalScale(s); else warn("scale"); }
    }
  }
  if (auto it = node.find("transform"); it != node.end()) {
    if (!it->is_object()) {
      warn("transform");
      return;
    }
    Transform* t = go->transform();
    const Json& tr = *it;
    if (auto f = tr.find("position"); f != tr.end()) { Vector3 p = t->localPosition(); if (FromJson(*f, p)) t->SetLocalPosition(p); else warn("position"); }
    if (auto f = tr.find("rotation"); f != tr.end()) { Quaternion q; if (FromJson(*f, q)) t->SetLocalRotation(q); else warn("rotation"); }
    if (auto f = tr.find("scale"); f != tr.end()) { Vector3 s = t->localScale(); if (FromJson(*f, s)) t->SetLocalScale(s); else warn("scale"); }
  }
}

void ApplyComponents(GameObject* go, const Json& node, FieldContext& ctx) {
  auto it = node.find("components");
  if (it == node.end()) return;
  if (!it->is_array()) {
    Log::Warning("template '", ctx.where, "': 'components' of '", go->name(), "' is not a list; skipped");
    return;
  }
  const ComponentRegistry& reg = ComponentRegistry::Get();
  for (const Json& cj : *it) {
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
      Log::Warning("template '", ctx.where, "': a component of '", go->name(), "' has no type; skipped");
      continue;
    }
    std::string typeName = cj["type"].get<std::string>();
    const ComponentType* type = reg.Find(typeName);
    if (!type) {
      Log::Warning("template '", ctx.where, "': unknown component type '", typeName, "' on '", go->name(), "'; skipped");
      continue;
    }
    Component* c = type->add(go);
    if (!c) continue;
    // The names "type" and "enabled" are taken for every component before the registry is asked,
    // so a setter registered under either name is not reached from here.
    for (auto f = cj.begin(); f != cj.end(); ++f) {
      const std::string& key = f.key();
      if (key == "type") continue;
      if (key == "enabled") {
        bool en = true;
        if (FromJson(f.value(), en)) c->SetEnabled(en);
        continue;
      }
      bool bad = false;
      if (!reg.SetField(*type, *c, key, f.value(), ctx, &bad)) {
        Log::Warning("template '", ctx.where, "': unknown field '", key, "' of ", typeName, " on '", go->name(),
                     "'; skipped");
      } else if (bad) {
        Log::Warning("template '", ctx.where, "': bad value for ", typeName, ".", key, " on '", go->name(),
                     "'; skipped");
      }
    }
  }
}

// Declared early because BuildNode and BuildFromTemplateRef call each other.
GameObject* BuildNode(const std::shared_ptr<const Json>& doc, const Json& node, Transform* parent, FieldContext& ctx,
                      int depth, Expansion& x);

// Builds the template that node names and returns its root. The inner template gets its own
// FieldContext, so its object paths start at its own root.
GameObject* BuildFromTemplateRef(const Json& node, Transform* parent, FieldContext& ctx, int depth, Expansion& x) {
  const Json& ref = node["template"];
  if (!ref.is_string()) {
    Log::Warning("template '", ctx.where, "': 'template' is not a path; skipped");
    return nullptr;
  }
  auto t = Resources::LoadTemplate(ref.get<std::string>());
  if (!t || !t->root) return nullptr;
  // The chain holds only templates still being expanded. If A has two children that refer to B, B
  // is popped after the first and builds again; if B refers back to A, that reference is skipped.
  if (std::find(x.chain.begin(), x.chain.end(), t->path) != x.chain.end()) {
    Log::Warning("template '", ctx.where, "': '", t->path, "' holds itself; that reference is skipped");
    return nullptr;
  }
  x.chain.push_back(t->path);
  FieldContext inner;
  inner.where = t->path;
  GameObject* go = BuildNode(t->root, *t->root, parent, inner, depth + 1, x);
  // Queued functions point at inner, a local, so they must run before it goes out of scope. They
  // also see the inner tree before the outer node renames its root or adds children.
  inner.RunDeferred();
  x.chain.pop_back();
  return go;
}

// Builds one object and everything below it, or returns null if the node is unusable, too deep or
// over the limit. A null child is left out.
GameObject* BuildNode(const std::shared_ptr<const Json>& doc, const Json& node, Transform* parent, FieldContext& ctx,
                      int depth, Expansion& x) {
  if (!node.is_object()) {
    Log::Warning("template '", ctx.where, "': an object node is not a JSON object; skipped");
    return nullptr;
  }
  if (depth > kMaxDepth) {
    Log::Warning("template '", ctx.where, "': nesting deeper than ", kMaxDepth, "; cut off");
    return nullptr;
  }
  GameObject* go = nullptr;
  // A reference node is not counted itself; the nodes of its template are. The keys from name to
  // active are then laid over the returned root.
  if (node.contains("template")) {
    go = BuildFromTemplateRef(node, parent, ctx, depth, x);
    if (!go) return nullptr;
  } else {
    // Object 20000 is still made and the next is refused. Setting capped also ends the callers'
    // child loops.
    if (x.objects >= kMaxObjects) {
      if (!x.capped)
        Log::Warning("template '", ctx.where, "': more than ", kMaxObjects,
                     " objects in one instantiation; the rest are cut off");
      x.capped = true;
      return nullptr;
    }
    ++x.objects;
    std::string name = "GameObject";
    if (auto it = node.find("name"); it != node.end() && it->is_string()) name = it->get<std::string>();
    go = GameObject::Create(name, parent, node.contains("rect"));
  }
  if (!ctx.root) ctx.root = go;
  if (auto it = node.find("name"); it != node.end() && it->is_string()) go->SetName(it->get<std::string>());
  if (auto it = node.find("layer"); it != node.end()) {
    int layer = 0;
    if (FromJson(*it, layer)) go->SetLayer(layer);
  }
  if (auto it = node.find("tag"); it != node.end() && it->is_string()) go->SetTag(it->get<std::string>());
  ApplyTransform(go, node, ctx);
  // Meant for reading this node's fields: building children moves current on and nothing puts it
  // back for deferred functions.
  ctx.current = go;
  ApplyComponents(go, node, ctx);
  if (auto it = node.find("children"); it != node.end()) {
    if (!it->is_array()) {
      Log::Warning("template '", ctx.where, "': 'children' of '", go->name(), "' is not a list; skipped");
    } else {
      for (const Json& child : *it) {
        if (x.capped) break;
        BuildNode(doc, child, go->transform(), ctx, depth + 1, x);
      }
    }
  }
  if (auto it = node.find("active"); it != node.end()) {
    bool active = true;
    if (FromJson(*it, active)) go->SetActive(active);
  }
  if (!go->GetComponent<TemplateOrigin>()) {
    auto* origin = go->AddComponent<TemplateOrigin>();
    origin->doc = doc;
    origin->node = &node;
    origin->where = ctx.where;
  }
  return go;
}

// Lifecycle calls are held back until fields and references are set. If they were already
// suspended on entry, activation is left to whoever suspended them.
GameObject* BuildTree(std::shared_ptr<const Json> doc, const Json& node, Transform* parent, std::string_view where) {
  Engine& e = Engine::Current();
  bool wasSuspended = e.lifecycleSuspended();
  e.SuspendLifecycle(true);
  FieldContext ctx;
  ctx.where = std::string(where);
  Expansion x;
  x.chain.push_back(ctx.where);
  GameObject* go = BuildNode(doc, node, parent, ctx, 0, x);
  // References are filled in here, after the last object exists and before Activate, so components
  // start with them set.
  ctx.RunDeferred();
  e.SuspendLifecycle(wasSuspended);
  if (go && !wasSuspended) e.Activate(go);
  return go;
}

void CopyPose(const GameObject* from, GameObject* to) {
  to->SetName(from->name());
  if (from->rectTransform() && to->rectTransform()) {
    const RectTransform* a = from->rectTransform();
    RectTransform* b = to->rectTransform();
    b->SetAnchors(a->anchorMin(), a->anchorMax());
    b->SetPivot(a->pivot());
    b->SetSizeDelta(a->sizeDelta());
    b->SetAnchoredPosition3D(a->anchoredPosition3D());
  } else {
    to->transform()->SetLocalPosition(from->transform()->localPosition());
  }
  to->transform()->SetLocalRotation(from->transform()->localRotation());
  to->transform()->SetLocalScale(from->transform()->localScale());
}

// Copies names, poses, active flags and the child hierarchy, without copying components. It serves
// objects that have no TemplateOrigin to build from.
GameObject* BareCopy(const GameObject* original, Transform* parent) {
  GameObject* go = GameObject::Create(original->name(), parent, original->rectTransform() != nullptr);
  CopyPose(original, go);
  for (Transform* ch : original->transform()->children()) BareCopy(ch->gameObject(), go->transform());
  go->SetActive(original->activeSelf());
  return go;
}

}  // namespace

GameObject* FieldContext::FindByPath(std::string_view path) const {
  if (!root) return nullptr;
  if (path.empty() || path == ".") return root;
  Transform* t = root->transform()->Find(path);
  return t ? t->gameObject() : nullptr;
}

void FieldContext::RunDeferred() {
  for (size_t i = 0; i < deferred_.size(); ++i) deferred_[i]();
  deferred_.clear();
}

ComponentRegistry& ComponentRegistry::Get() {
  // Created on first use, so registrations that run as static initialisers in other source files
  // work whatever their order.
  static ComponentRegistry r;
  return r;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
  auto it = types_.find(name);
  return it == types_.end() ? nullptr : &it->second;
}

bool ComponentRegistry::SetField(const ComponentType& type, Component& c, std::string_view field, const Json& value,
                                 FieldContext& ctx, bool* badValue) const {
  // Starts at the component's own type and follows baseName, so a derived type's field hides its
  // base's. For an Image based on Graphic, "color" is sought in Image first. An empty or
  // unregistered base name ends the walk.
  for (const ComponentType* t = &type; t; t = t->baseName.empty() ? nullptr : Find(t->baseName)) {
    auto it = t->fields.find(field);
    if (it == t->fields.end()) continue;
    bool ok = false;
    // A setter that throws a std::exception counts as a bad value, so one malformed field does not
    // abort the whole build.
    try {
      ok = it->second(c, value, ctx);
    } catch (const std::exception&) {
      ok = false;
    }
    if (badValue) *badValue = !ok;
    return true;
  }
  return false;
}

// node must be part of doc, because the objects built keep doc alive and point to node.
GameObject* InstantiateNode(std::shared_ptr<const Json> doc, const Json& node, Transform* parent,
                            std::string_view where) {
  return BuildTree(std::move(doc), node, parent, where);
}

GameObject* Instantiate(const Template& t, Transform* parent) {
  if (!t.root) return nullptr;
  return BuildTree(t.root, *t.root, parent, t.path);
}

GameObject* Instantiate(const std::shared_ptr<const Template>& t, Transform* parent) {
  return t ? Instantiate(*t, parent) : nullptr;
}

GameObject* Instantiate(std::string_view templatePath, Transform* parent) {
  auto t = Resources::LoadTemplate(templatePath);
  return t ? Instantiate(*t, parent) : nullptr;
}

// With a known origin the copy is built afresh from its JSON, so component fields hold template
// values and not the original's current ones. Only the top object then takes over the original's
// name, pose and active flag.
GameObject* Instantiate(const GameObject* original, Transform* parent) {
  if (!original) return nullptr;
  const TemplateOrigin* origin = original->GetComponent<TemplateOrigin>();
  GameObject* go = nullptr;
  if (origin && origin->doc && origin->node) {
    go = BuildTree(origin->doc, *origin->node, parent, origin->where);
  } else {
    Engine& e = Engine::Current();
    bool was = e.lifecycleSuspended();
    e.SuspendLifecycle(true);
    go = BareCopy(original, parent);
    e.SuspendLifecycle(was);
    if (!was) e.Activate(go);
    return go;
  }
  if (go) {
    CopyPose(original, go);
    go->SetActive(original->activeSelf());
  }
  return go;
}


namespace {
std::function<std::shared_ptr<const Template>(const std::string&)>& TemplateRefLoader() {
  static std::function<std::shared_ptr<const Template>(const std::string&)> loader;
  return loader;
}
}  // namespace

void SetTemplateRefLoader(std::function<std::shared_ptr<const Template>(const std::string&)> loader) {
  TemplateRefLoader() = std::move(loader);
}

bool ReadTemplateRef(const Json& j, FieldContext& ctx, std::shared_ptr<const Template>& out) {
  if (j.is_null()) {
    out = nullptr;
    return true;
  }
  if (!j.is_string()) return false;
  const std::string path = j.get<std::string>();
  if (path.empty()) {
    out = nullptr;
    return true;
  }
  const auto& loader = TemplateRefLoader();
  out = loader ? loader(path) : Resources::LoadTemplate(path);
  // A failed load still returns true: the value had the right form, so it is not logged again as
  // bad.
  if (!out) Log::Warning("template '", ctx.where, "': template '", path, "' cannot be loaded");
  return true;
}

bool ReadTemplateList(const Json& j, FieldContext& ctx, std::vector<std::shared_ptr<const Template>>& out) {
  if (!j.is_array()) return false;
  // All entries are checked before out is touched, so a rejected list leaves the old one intact.
  for (const Json& e : j)
    if (!e.is_string() && !e.is_null()) return false;
  // Sized before filling, so slot i belongs to JSON entry i: ["a", null, "b"] gives three slots
  // with the middle one empty.
  out.assign(j.size(), nullptr);
  for (size_t i = 0; i < j.size(); ++i) ReadTemplateRef(j[i], ctx, out[i]);
  return true;
}

namespace {
bool Finite(float v) { return std::isfinite(v); }
bool Finite(Vector2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Reads into a local first, so out changes only for a readable, finite value. A record that is not
// an object returns false unlogged.
template <class V>
bool ReadFinite(const Json& record, const char* key, V& out, std::string_view where, std::string_view recordName) {
  if (!record.is_object()) return false;
  auto it = record.find(key);
  if (it == record.end()) return true;
  V v{};
  if (FromJson(*it, v) && Finite(v)) {
    out = v;
    return true;
  }
  Log::Warning(where, ": ", recordName, ".", key, " is not a finite number; it keeps its default");
  return false;
}
}  // namespace

bool ReadFiniteMember(const Json& record, const char* key, float& out, std::string_view where,
                      std::string_view recordName) {
  return ReadFinite(record, key, out, where, recordName);
}
bool ReadFiniteMember(const Json& record, const char* key, Vector3& out, std::string_view where,
                      std::string_view recordName) {
  return ReadFinite(record, key, out, where, recordName);
}
bool ReadFiniteMember(const Json& record, const char* key, Vector2& out, std::string_view where,
                      std::string_view recordName) {
  return ReadFinite(record, key, out, where, recordName);
}

}  // namespace engine
