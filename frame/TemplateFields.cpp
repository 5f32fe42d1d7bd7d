// The template fields of the application frame's components: every type a
// template can name in this folder is registered here, with the readers of
// its enums and lists, so that the behaviour files need no JSON.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/Enums.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/res/FromJson.h"
#include "engine/res/Template.h"
#include "frame/AddressableLauncher.h"
#include "frame/AnimatorStateEvents.h"
#include "frame/CanvasScalerAdjust.h"
#include "frame/CustomButton.h"
#include "frame/LoadingScene.h"
#include "frame/ParticleSystemTarget.h"
#include "frame/ScreenAdapter.h"
#include "frame/ScrollRectSwapper.h"
#include "frame/SplashNode.h"
#include "frame/SpringSkeleton.h"
#include "frame/UGUIEvent.h"
#include "frame/UIParticles.h"

using namespace engine;

// An empty registration body: a template can name the type, but finds no field to set on it.
SK_REGISTER_COMPONENT(AddressableLauncher, (void)0);
SK_REGISTER_COMPONENT(AnimatorStateEvents, (void)0);

SK_REGISTER_COMPONENT(CanvasScalerAdjust, t.Field("Scale", &CanvasScalerAdjust::Scale)
                                              .Field("MinWidth", &CanvasScalerAdjust::MinWidth)
                                              .Field("MinHeight", &CanvasScalerAdjust::MinHeight));

namespace {
// Takes the tag by name or by whole number; a fraction, a boolean or another JSON type leaves v
// empty and so ends in false. out is written only on success, so a refused value leaves the
// caller's tag as it was.
bool ReadAdsTag(const Json& j, GameManager::eAdsTag& out) {
  std::optional<GameManager::eAdsTag> v;
  if (j.is_string()) v = EnumFromName<GameManager::eAdsTag>(j.get<std::string>());
  else if (j.is_number_integer()) v = EnumFromNumber<GameManager::eAdsTag>(j.get<long long>());
  if (!v) return false;
  out = *v;
  return true;
}
}  // namespace

SK_REGISTER_COMPONENT(CustomButton, {
  t.Field("soundKey", &CustomButton::soundKey)
      .RefField("scaleObject", &CustomButton::scaleObject)
      .RefField("graphic", &CustomButton::graphic);
  t.Custom("animateType", [](CustomButton& b, const Json& j, FieldContext&) {
    // Each choice can be given by name or by number: "scale" and 1 both select scale. Comparing
    // JSON of another type with these is just unequal and no error, so true or 2 ends in return
    // false with the member untouched.
    if (j == "graphic" || j == 0) b.animateType = CustomButton::AnimateType::graphic;
    else if (j == "scale" || j == 1) b.animateType = CustomButton::AnimateType::scale;
    else return false;
    return true;
  });
  t.Custom("adTrack", [](CustomButton& b, const Json& j, FieldContext&) { return ReadAdsTag(j, b.adTrack); });
});

SK_REGISTER_COMPONENT(LoadingSceneFade,
                      t.RefField("image", &LoadingSceneFade::image).RefField("waitting", &LoadingSceneFade::waitting));

SK_REGISTER_COMPONENT(ParticleSystemTarget, t.Field("Speed", &ParticleSystemTarget::Speed)
                                                .Field("SpeedSmoothness", &ParticleSystemTarget::SpeedSmoothness)
                                                .Field("Offset", &ParticleSystemTarget::Offset)
                                                .RefField("Target", &ParticleSystemTarget::Target));

SK_REGISTER_COMPONENT(ScreenAdapter, (void)0);

SK_REGISTER_COMPONENT(ScrollRectSwapper, {
  t.Custom("orientation", [](ScrollRectSwapper& s, const Json& j, FieldContext&) {
    if (j.is_string()) {
      std::string v = j.get<std::string>();
      if (v == "vertical") s.orientation = ScrollRectSwapper::Orientation::vertical;
      else if (v == "horizontal") s.orientation = ScrollRectSwapper::Orientation::horizontal;
      else return false;
      return true;
    }
    int i = 0;
    // The range check has to come before the cast, since static_cast would also turn 2 into an
    // Orientation, one that matches neither name.
    if (!FromJson(j, i) || (i != 0 && i != 1)) return false;
    s.orientation = static_cast<ScrollRectSwapper::Orientation>(i);
    return true;
  });
  t.Field("LineCount", &ScrollRectSwapper::LineCount)
      .Field("CellHeight", &ScrollRectSwapper::CellHeight)
      .Field("CellWidth", &ScrollRectSwapper::CellWidth)
      .Field("HeadExpand", &ScrollRectSwapper::HeadExpand)
      .Field("TailExpand", &ScrollRectSwapper::TailExpand);
});

SK_REGISTER_COMPONENT(SplashNode, (void)0);

SK_REGISTER_COMPONENT(UGUIEvent, (void)0);
SK_REGISTER_COMPONENT(ScrollRectDrag,
                      t.RefField("graphic", &ScrollRectDrag::graphic).Field("SoundKey", &ScrollRectDrag::SoundKey));

// The colour goes through color() and SetColor() instead of a member pointer, and is set only
// after the JSON was read, so a bad value leaves the old colour in place.
SK_REGISTER_COMPONENT(UIParticles, t.Custom("color", [](UIParticles& g, const Json& j, FieldContext&) {
  Color c = g.color();
  if (!FromJson(j, c)) return false;
  g.SetColor(c);
  return true;
}));

namespace Vosk {

namespace {

using engine::FieldContext;
using engine::Json;

// Reads the members of one list entry; a path member is resolved once the
// whole tree exists, through `slot`, which finds the entry again by index
// (the list may have changed in between).
template <class Entry>
struct EntryReader {
  using Number = float Entry::*;
  using Path = engine::Ref<Transform> Entry::*;
  // Pairs of JSON name and member. Read compares each JSON member with these two tables, so a new
  // Entry member can be set from a template only once it is added to one of them.
  std::vector<std::pair<const char*, Number>> numbers;
  std::vector<std::pair<const char*, Path>> paths;

  // Works in two passes. The first builds a complete new list and notes each path with the index
  // of its entry; the second, with the list already in the owner, defers one lookup per path.
  // False is returned only when the value is not an array, and the owner's list is then untouched;
  // a bad entry or member inside the array gives a warning and the rest is still read.
  bool Read(const Json& list, SpringSkeleton& owner, std::vector<Entry> SpringSkeleton::*member, FieldContext& ctx,
            const char* field) const {
    if (!list.is_array()) return false;
    std::vector<Entry> entries;
    std::vector<std::pair<size_t, std::pair<Path, std::string>>> pending;
    for (const Json& e : list) {
      if (!e.is_object()) {
        engine::Log::Warning("template '", ctx.where, "': an entry of ", field, " is not an object; skipped");
        continue;
      }
      Entry entry;
      // Walking the JSON members, instead of asking for the known names, is what lets a misspelt
      // one be reported.
      for (auto it = e.begin(); it != e.end(); ++it) {
        bool known = false, ok = true;
        for (const auto& [name, m] : numbers)
          if (it.key() == name) {
            known = true;
            ok = engine::FromJson(it.value(), entry.*m);
          }
        for (const auto& [name, m] : paths)
          if (it.key() == name) {
            known = true;
            ok = it.value().is_string();
            // entries.size() is the place this entry will take, as it is pushed only after its
            // members are read. Skipped entries do not count: in [{...}, 5, {...}] the second
            // object gets index 1, not 2.
            if (ok) pending.push_back({entries.size(), {m, it.value().get<std::string>()}});
          }
        if (!known)
          engine::Log::Warning("template '", ctx.where, "': unknown member '", it.key(), "' in ", field, "; skipped");
        else if (!ok)
          engine::Log::Warning("template '", ctx.where, "': bad value for ", field, ".", it.key(), "; skipped");
      }
      entries.push_back(std::move(entry));
    }
    // Replaces the whole list, also when the array is empty, and must precede the Defer calls,
    // whose lambdas look in the owner's list and not in entries.
    owner.*member = std::move(entries);
    engine::Ref<SpringSkeleton> self(&owner);
    for (auto& [index, target] : pending) {
      FieldContext* cp = &ctx;
      std::string where = ctx.where, what = field;
      // The lambda runs later, so it carries its own copies of the texts and a Ref to the owner;
      // ctx is held by pointer and must still exist by then. index = index is needed because C++17
      // does not let a lambda capture a structured binding by its bare name.
      ctx.Defer([self, member, index = index, m = target.first, path = target.second, cp, where, what] {
        SpringSkeleton* s = self.get();
        // The owner may be gone or its list shorter by now; the reference is then dropped
        // silently.
        if (!s || index >= (s->*member).size()) return;
        engine::GameObject* go = cp->FindByPath(path);
        if (!go) {
          engine::Log::Warning("template '", where, "': ", what, " reference '", path, "' not found");
          return;
        }
        (s->*member)[index].*m = go->transform();
      });
    }
    return true;
  }
};

// Built on the first call and shared afterwards, so it does not depend on the order in which
// static objects are set up. The rest pose and the simulated positions are not in the tables:
// naming them in a template gives the unknown member warning.
const EntryReader<SpringBone>& BoneReader() {
  static const EntryReader<SpringBone> r{
      {{"Stiffness", &SpringBone::Stiffness},
       {"Radius", &SpringBone::Radius},
       {"Drag", &SpringBone::Drag},
       {"DynamicRatio", &SpringBone::DynamicRatio}},
      {{"FixTransform", &SpringBone::FixTransform}, {"transform", &SpringBone::transform}}};
  return r;
}

const EntryReader<SpringCollider>& ColliderReader() {
  static const EntryReader<SpringCollider> r{{{"Radius", &SpringCollider::Radius}},
                                             {{"transform", &SpringCollider::transform}}};
  return r;
}

}  // namespace

// "mSpringBones": [{"transform": "Hair", "FixTransform": "Hair/Tip", "Stiffness": 1, ...}],
// "mSpringColliders": [{"transform": "Head", "Radius": 0.5}], paths from the template's root.
SK_REGISTER_COMPONENT(SpringSkeleton,
                      t.Field("Gravity", &SpringSkeleton::Gravity)
                          .Field("RandomGravity", &SpringSkeleton::RandomGravity)
                          .Field("RandomGravitySpeed", &SpringSkeleton::RandomGravitySpeed)
                          .Field("StiffnessScale", &SpringSkeleton::StiffnessScale)
                          .Field("DynamicRatio", &SpringSkeleton::DynamicRatio)
                          .Field("DragScale", &SpringSkeleton::DragScale)
                          .Custom("mSpringBones",
                                  [](SpringSkeleton& s, const Json& j, FieldContext& ctx) {
                                    return BoneReader().Read(j, s, &SpringSkeleton::mSpringBones, ctx, "mSpringBones");
                                  })
                          .Custom("mSpringColliders", [](SpringSkeleton& s, const Json& j, FieldContext& ctx) {
                            return ColliderReader().Read(j, s, &SpringSkeleton::mSpringColliders, ctx,
                                                         "mSpringColliders");
                          }));

}  // namespace Vosk
