/*
 * Fills one card face from a CardTemplate and animates it. SetCard stores the template, writes
 * sprites and texts into children found by name, and starts the tweens; GetCard later reads the
 * stored template to find the blinking star and settle it. A child that is not found is skipped,
 * so the rest of the face still shows. SetCard may be called again on the same face, because it
 * stops the running tweens before it sets their start values.
 */
#include "battle_ui/GameScene31PanelCardItem.h"

#include <algorithm>

#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/UGUIAtlas.h"
#include "frame/VoskUtils.h"

using engine::Ease;
using engine::Tween;

namespace {
// How far the icons slide: the new one from -160 up to 0, the old one from 0 up to 160.
constexpr float kIconTravel = 160.f;

engine::GameObject* Node(engine::GameObject* root, const char* name) {
  return VoskUtils::FindGameObjectByNameInAllChildren(root, name);
}

// The star slot images: the first five children of "starts".
engine::Image* StarSlot(engine::GameObject* root, int k) {
  engine::GameObject* starts = Node(root, "starts");
  // Slots go by child order, so with fewer children than k there is no slot, and callers must
  // accept null.
  if (!starts || k < 0 || k >= starts->transform()->childCount()) return nullptr;
  return starts->transform()->GetChild(k)->gameObject()->GetComponent<engine::Image>();
}
}  // namespace

GameScene31PanelCardItem* GameScene31PanelCardItem::Create(engine::Transform* parent) {
  return InstantiateWith<GameScene31PanelCardItem>(kTemplatePath, parent, "card face");
}

void GameScene31PanelCardItem::Awake() {
  GameManager::FitText(gameObject());
  if (auto* tag = VoskUtils::FindComponent<engine::Text>(gameObject(), "newTag")) tag->SetText(GameManager::GetText("@2055"));
  if (auto* button = gameObject()->GetComponent<CustomButton>()) button->onClick.Add(this, [this] { OnClick(); });
  else engine::Log::Warning("card face: the root has no button");
}

void GameScene31PanelCardItem::OnClick() {
  if (onClick.Count() > 0) onClick.Raise(this);
}

void GameScene31PanelCardItem::ShowNode(engine::Transform* node) {
  if (!node) return;
  Tween::Kill(node);
  node->SetLocalScale({0.f, 0.f, 0.f});
  Tween::DOScale(node, 1.f, 0.3f).SetEase(Ease::OutBack).SetUpdate(true);
}

void GameScene31PanelCardItem::SetCard(const CardTemplate* card) {
  engine::GameObject* self = gameObject();
  mTemplate = card;
  if (!card) {
    // The blink loops without end, so it is stopped here before the face is hidden.
    for (int k = 0; k < kStarSlots; ++k)
      if (engine::Image* star = StarSlot(self, k)) Tween::Kill(star);
    self->SetActive(false);
    return;
  }
  self->SetActive(true);
  if (auto* bg = VoskUtils::FindComponent<engine::Image>(self, "bg")) bg->SetSprite(UGUIAtlas::GetSprite(card->backgroundIcon));
  if (auto* desc = VoskUtils::FindComponent<engine::Text>(self, "desc")) desc->SetText(CustomExtension::Description(card));
  if (engine::GameObject* name = Node(self, "name")) {
    if (auto* text = name->GetComponent<engine::Text>()) text->SetText(card->name ? card->name->text : "");
    ShowNode(name->transform());
  }
  // star - 1 is used as a slot index below, so 0 is drawn as 1 and 7 as 5.
  const int star = std::clamp(card->star, 1, kStarSlots);
  if (card->star != star) engine::Log::Warning("card '", card->key, "' has ", card->star, " stars; shown as ", star);
  if (engine::GameObject* tag = Node(self, "newTag")) {
    tag->SetActive(star == 1);
    if (star == 1) ShowNode(tag->transform());
  }
  // With 3 stars, slots 0 to 2 show and 3 and 4 hide. Setting white restores the alpha that an
  // earlier blink left part way.
  for (int k = 0; k < kStarSlots; ++k) {
    engine::Image* slot = StarSlot(self, k);
    if (!slot) continue;
    slot->gameObject()->SetActive(k < star);
    Tween::Kill(slot);
    slot->SetColor(engine::Color::white());
  }
  if (engine::Image* blink = StarSlot(self, star - 1))
    Tween::DOFade(blink, 0.f, 0.5f).SetEase(Ease::InOutSine).SetLoops(-1, engine::LoopType::Yoyo).SetUpdate(true);

  auto* icon = VoskUtils::FindComponent<engine::Image>(self, "icon");
  auto* icon2 = VoskUtils::FindComponent<engine::Image>(self, "icon2");
  // The old sprite must move to icon2 before icon gets the new one, or both would show the new
  // card.
  if (icon2) icon2->SetSprite(icon ? icon->sprite() : nullptr);
  if (icon) icon->SetSprite(UGUIAtlas::GetSprite(card->Icon));
  for (engine::Image* image : {icon, icon2}) {
    if (!image) continue;
    engine::RectTransform* rt = image->gameObject()->rectTransform();
    if (!rt) continue;
    Tween::Kill(rt);
    const bool incoming = image == icon;
    rt->SetAnchoredPosition({0.f, incoming ? -kIconTravel : 0.f});
    Tween::DOAnchorPosY(rt, incoming ? 0.f : kIconTravel, 0.3f).SetEase(Ease::OutSine).SetUpdate(true);
  }
}

void GameScene31PanelCardItem::GetCard() {
  if (!mTemplate) return;
  // The same clamp as in SetCard, so that star - 1 is the slot that blinks.
  const int star = std::clamp(mTemplate->star, 1, kStarSlots);
  engine::Image* slot = StarSlot(gameObject(), star - 1);
  if (!slot) return;
  // Stopping the fade alone would leave the star at whatever alpha it had reached.
  slot->SetColor(engine::Color::white());
  Tween::Kill(slot);
  GameManager::PlayEffect("getstar", slot->transform());
}
