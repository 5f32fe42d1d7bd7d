// Template fields of the physics components.
#include "engine/physics/Collider.h"
#include "engine/res/Template.h"

namespace engine {
namespace {

// Adds the two fields the three collider types share. Both go through the collider's setters, and
// a value that does not parse returns false before the setter runs, leaving the collider as it
// was.
template <class T>
void ColliderFields(ComponentTypeBuilder<T>& t) {
  t.Custom("center", [](T& c, const Json& j, FieldContext&) {
    Vector3 v;
    if (!FromJson(j, v)) return false;
    c.SetCenter(v);
    return true;
  });
  t.Custom("isTrigger", [](T& c, const Json& j, FieldContext&) {
    bool v = false;
    if (!FromJson(j, v)) return false;
    c.SetIsTrigger(v);
    return true;
  });
}

}  // namespace

SK_REGISTER_COMPONENT(SphereCollider, ColliderFields(t);
                      t.Setter("radius", &SphereCollider::SetRadius));
SK_REGISTER_COMPONENT(CapsuleCollider, ColliderFields(t);
                      t.Setter("radius", &CapsuleCollider::SetRadius).Setter("height", &CapsuleCollider::SetHeight));
SK_REGISTER_COMPONENT(BoxCollider, ColliderFields(t);
                      t.Setter("size", &BoxCollider::SetSize));
// Unlike the collider fields, this one is bound to the member itself, with no setter in between.
SK_REGISTER_COMPONENT(Rigidbody, t.Field("isKinematic", &Rigidbody::isKinematic));

}  // namespace engine
