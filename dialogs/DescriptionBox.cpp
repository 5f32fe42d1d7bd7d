/*
 * Builds the tooltip, fills in its texts, sizes it to the description and places it by the target.
 * The order matters: the text is set before its preferred height is read, and the height is known
 * before the position, since half of it lifts the box. Update then removes the box on a press.
 */
#include "dialogs/DescriptionBox.h"

#include <algorithm>

#include "engine/backend/Input.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "frame/InstantiateWith.h"
#include "frame/VoskUtils.h"

DescriptionBox* DescriptionBox::Show(const std::string& name, const std::string& description, engine::Transform* target,
                                     engine::Vector3 offset) {
  engine::GameObject* canvas = VoskUtils::RootCanvasObject();
  auto* box = InstantiateWith<DescriptionBox>(kTemplatePath, canvas ? canvas->transform() : nullptr, "description box");
  if (!box) return nullptr;
  engine::GameObject* go = box->gameObject();
  auto* nameText = VoskUtils::FindComponent<engine::Text>(go, "name");
  auto* descText = VoskUtils::FindComponent<engine::Text>(go, "desc");
  if (nameText) nameText->SetText(name);
  if (descText) descText->SetText(description);

  auto* rt = dynamic_cast<engine::RectTransform*>(go->transform());
  if (!rt) return box;
  const float w = rt->sizeDelta().x;
  // The description's own height plus a fixed 70: a text 100 high gives a box of 170. The width
  // stays as the template has it.
  const float h = (descText ? descText->preferredHeight() : 0.f) + 70.f;
  rt->SetSizeDelta({w, h});

  float canvasWidth = 0.f;
  if (auto* c = go->GetComponentInParent<engine::Canvas>())
    if (auto* crt = dynamic_cast<engine::RectTransform*>(c->transform())) canvasWidth = crt->rect().width;

  if (target) rt->SetPosition(target->position());
  engine::Vector3 p = rt->localPosition() + offset + engine::Vector3{0.f, h * 0.5f, 0.f};
  const float x = p.x;
  // Limits the right side only: on a canvas 720 wide, a box 300 wide gets x no larger than 360 - 8
  // - 150 = 202.
  const float clamped = std::min(x, canvasWidth * 0.5f - 8.f - w * 0.5f);
  p.x = clamped;
  rt->SetLocalPosition(p);
  // The arrow moves by what the limit took off, so it still points at the target: 250 limited to
  // 202 shifts it by 48.
  if (engine::GameObject* arrow = VoskUtils::FindGameObjectByNameInAllChildren(go, "arrow"))
    if (auto* art = dynamic_cast<engine::RectTransform*>(arrow->transform()))
      art->SetAnchoredPosition({x - clamped, art->anchoredPosition().y});
  return box;
}

void DescriptionBox::Update() {
  if (engine::Input::GetMouseButtonDown(0)) engine::Destroy(gameObject());
}
