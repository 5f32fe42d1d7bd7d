#pragma once
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

struct GuideTipsData {
  GuideTipsData(std::string tag, std::string text) : tag(std::move(tag)), text(std::move(text)) {}
  std::string tag;
  std::string text;
};

// The run screen's one hint banner. Hints are shown and hidden by tag; the
// banner keeps the hints still shown, displays the newest, falls back to the
// one before when the newest is hidden, and goes away with the last one.
// Every change of text gives a short sideways shake (unscaled time) and
// fits the banner's width to the text.
class GuideTips : public engine::Component {
  SK_COMPONENT(GuideTips, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GuideTips";

  // Makes the banner under the root canvas when there is none, then shows
  // the hint on top (a tag already shown moves to the top with its new text).
  static void Show(const std::string& tag, const std::string& text);
  // Takes the hint of that tag away; nothing without a banner or such a hint.
  static void Hide(const std::string& tag);

  // The live banner, or null.
  static GuideTips* current() { return sLastTips.get(); }
  const std::vector<GuideTipsData>& guides() const { return mGuides; }

  void Add(const std::string& tag, const std::string& text);
  void Remove(const std::string& tag);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  bool RemoveTag(const std::string& tag);
  void SetData(const GuideTipsData& data);

  static constexpr float kScreenMargin = 24.f;
  static inline engine::Ref<GuideTips> sLastTips;
  std::vector<GuideTipsData> mGuides;
  float mRestHeight = 0.f;  // the template's height, the least the banner has
};
