/*
 * Formats numbers, attribute rows and card rows as interface text, and runs colour and position
 * tweens on images. Display and Flash first kill the tweens keyed on the image, so their colour
 * effects replace each other; the bob is keyed on the RectTransform and runs apart. Card text
 * passes through IncrementDescription, which writes scaling values as percentages and flat ones
 * through KM. During static initialisation an installer is registered that later hands these
 * formatters to the attribute model.
 */
#include "frame/CustomExtension.h"

#include <charconv>

#include "data/GameManager.h"
#include "data/GameManagerTexts.h"
#include "data/Tables.h"
#include "engine/core/Log.h"
#include "engine/core/Math.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "base/TextFormat.h"
#include "frame/UGUIAtlas.h"

using namespace engine;

namespace {
constexpr Color kResting{0.5f, 0.5f, 0.5f, 1.f};

// Tweens are killed by address, so each pointer is first converted to its Object base to give one
// consistent key whatever the derived type.
const void* Target(const Object* o) { return o; }

std::string Short(float v) { return TextFormat::Number(v, "0.##"); }

}  // namespace

std::string CustomExtension::KM(int value) {
  // Millions are tested first, since they would also pass the thousands test: 2500000 gives "2.5M"
  // and 1250 gives "1.25K".
  if (value >= 1000000) return Short(static_cast<float>(value) / 1000000.f) + "M";
  if (value >= 1000) return Short(static_cast<float>(value) / 1000.f) + "K";
  return std::to_string(value);
}

std::string CustomExtension::KM(float value) {
  // Fractions just above the limit already switch: 999.5 becomes 0.9995 and is written "1K", while
  // 999 stays "999".
  if (value > 999999.f) return Short(value / 1000000.f) + "M";
  if (value > 999.f) return Short(value / 1000.f) + "K";
  return Short(value);
}

void CustomExtension::StopDisplay(Image* image) {
  if (!image) return;
  Tween::Kill(Target(image));
  image->SetMaterial(UGUIMaterial::highlight());
  image->SetColor(kResting);
}

void CustomExtension::Display(Image* image, float bright, bool move, float delay) {
  if (!image) return;
  if (move) {
    RectTransform* rt = image->rectTransform();
    if (rt) {
      // The bob loops without end, so an earlier one is killed here; otherwise each repeated call
      // would add another.
      Tween::Kill(Target(rt));
      Tween::DOAnchorPosY(rt, 8.f, 0.75f)
          .SetRelative()
          .SetDelay(delay)
          .SetLoops(-1, LoopType::Yoyo)
          .SetEase(Ease::InOutSine);
    }
  }
  // Resets the colour before the new tween starts, which fixes the low end of the pulse: with
  // bright 0.8 it swings between 0.5 and 0.8.
  StopDisplay(image);
  Tween::DOColor(image, {bright, bright, bright, 1.f}, 0.6f)
      .SetDelay(delay)
      .SetLoops(-1, LoopType::Yoyo)
      .SetEase(Ease::InOutSine);
}

void CustomExtension::Flash(Image* image, float bright) {
  if (!image) return;
  Tween::Kill(Target(image));
  image->SetMaterial(UGUIMaterial::highlight());
  image->SetColor({bright, bright, bright, 1.f});
  Tween::DOColor(image, kResting, 0.15f).SetUpdate(true);
}

void CustomExtension::Gray(Image* image) {
  if (!image) return;
  image->SetMaterial(UGUIMaterial::gray());
  image->SetColor(Color::black());
}

Vector4 CustomExtension::TexelSize(const Image* image) {
  // Without a sprite the rectangle is the whole texture: offset 0, 0 and size 1, 1.
  if (!image || !image->sprite()) return {0.f, 0.f, 1.f, 1.f};
  return image->sprite()->TexelSize();
}

void CustomExtension::Fluxay(Image* image) {
  if (!image) return;
  const std::shared_ptr<Material>& m = UGUIMaterial::fluxay();
  image->SetMaterial(m);
  if (!m) return;
  m->SetVector("_TexelSize", TexelSize(image));
  // The light sweeps across every image that shares the material, over and
  // over, also while the game is paused.
  if (!Tween::IsTweening(m.get())) {
    // The offset is set only when no sweep is running, so another image joining does not restart
    // the light. Each loop runs from 1 to -2 in two seconds.
    m->SetFloat("_FluxayOffset", 1.f);
    Tween::DOFloat(m, "_FluxayOffset", -2.f, 2.f).SetEase(Ease::Linear).SetLoops(-1).SetUpdate(true);
  }
}

std::string CustomExtension::Description(const AttributeUnitTemplate* attribute, float value) {
  if (!attribute || !attribute->description) return "";
  return GameManagerTexts::GetText(attribute->description->key, {KM(value)});
}

std::string CustomExtension::IncrementDescription(const AttributeUnitTemplate* attribute, float value) {
  if (!attribute || !attribute->incrementDescription) return "";
  std::string arg;
  switch (attribute->algorithm) {
    case AlgorithmType::base_scaledown:
    case AlgorithmType::base_scaleup:
    case AlgorithmType::scaledown:
    // The fraction is cut, not rounded: 0.256 becomes "25%".
    case AlgorithmType::scaleup: arg = std::to_string(engine::Mathf::TruncateToInt(value * 100.f)) + "%"; break;
    case AlgorithmType::minus:
    case AlgorithmType::plus: arg = KM(value); break;
    default: break;
  }
  return GameManagerTexts::GetText(attribute->incrementDescription->key, {arg});
}

std::string CustomExtension::Description(const CardTemplate* card) {
  if (!card) return "";
  // A related skill takes precedence over a related attribute, even when the skill has no
  // description and the result is empty.
  if (card->relatedSkill) return card->relatedSkill->description ? card->relatedSkill->description->text : "";
  if (!card->relatedAttribute) return "NOT CONFIGURED!";
  std::string_view cell = card->values;
  std::string_view first = cell.substr(0, cell.find(','));
  while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
  // from_chars accepts no leading blanks, hence the trimming above. It leaves v at 0 on failure,
  // so the text is still built after the warning. A cell "0.25, 0.5" gives 0.25.
  float v = 0.f;
  auto r = std::from_chars(first.data(), first.data() + first.size(), v);
  if (first.empty() || r.ec != std::errc()) Log::Warning("card '", card->key, "' has no value for its attribute");
  return IncrementDescription(card->relatedAttribute, v);
}

std::vector<const CardTemplate*> CustomExtension::GetSubsequentCards(const CardTemplate* card) {
  std::vector<const CardTemplate*> out;
  if (!card) return out;
  std::string_view cell = card->subsequentCards;
  size_t start = 0;
  while (start <= cell.size()) {
    size_t comma = cell.find(',', start);
    size_t end = comma == std::string_view::npos ? cell.size() : comma;
    // Empty pieces are skipped: "a,,b" gives two entries, and a trailing comma adds none.
    if (end > start) out.push_back(CardTemplate::Tem(cell.substr(start, end - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

bool CustomExtension::IsLocked(const HomeCapacityTemplate* tab) {
  if (!tab) return false;
  // With unlockLevel 3 the tab is locked at 2 and open from 3 on; a null tab counts as open.
  return GameManager::progress().maxLevelNumber < tab->unlockLevel;
}

namespace {
// The attribute model writes its values through these once the game services
// start: short numbers and the rows' description texts.
void InstallAttributeTexts() {
  // Only empty hooks are filled, so a formatter set earlier stays in place.
  if (!AttributeTextFormat::shortNumber)
    AttributeTextFormat::shortNumber = [](float value) { return CustomExtension::KM(value); };
  if (!AttributeTextFormat::description)
    AttributeTextFormat::description = [](const AttributeUnitTemplate* row, float value) {
      return CustomExtension::Description(row, value);
    };
  if (!AttributeTextFormat::incrementDescription)
    AttributeTextFormat::incrementDescription = [](const AttributeUnitTemplate* row, float value) {
      return CustomExtension::IncrementDescription(row, value);
    };
}
// The comma expression registers the installer and yields true; the constant exists only to run
// that call.
const bool kAttributeTextsRegistered = (GameManager::AddServiceInstaller(&InstallAttributeTexts), true);
}  // namespace
