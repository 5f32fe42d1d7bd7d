/*
 * Builds one popup around a card chain and keeps it in step with two events: the wallet's coin
 * change, subscribed in Awake, and the chain's own upgrade event, subscribed in Show. The handlers
 * only raise flags, and Update turns them into a single Refresh, which rewrites the texts and
 * picks one of four bottom nodes. A click or an advert's result changes the wallet or the chain
 * without drawing anything itself. The chain is held by raw pointer, so Live is asked before it is
 * followed, and OnDestroy undoes both subscriptions.
 */
#include "home/PlayerCardUpgradePanel.h"

#include <charconv>
#include <string_view>

#include "data/GameManager.h"
#include "data/PlayerManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/SampleSound2D.h"
#include "frame/UGUIAtlas.h"
#include "home/HomeScenePlayerPageItem.h"

using namespace engine;

namespace {
void SetShown(GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}
std::string TextOf(const StringTemplate* row) { return row ? row->text : std::string(); }

// The i-th number of a "," list; 0 (logged) when it is missing or malformed.
float ValueAt(std::string_view list, size_t index, const std::string& what) {
  // With "10, 20,30" and index 1, start moves to 3, the piece is cut to " 20" and the result is
  // 20.
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    const size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) {
      // One past the end marks a missing entry: substr would throw for such a start, so the next
      // step tests it first.
      start = list.size() + 1;
      break;
    }
    start = comma + 1;
  }
  std::string_view piece = start <= list.size() ? list.substr(start) : std::string_view();
  piece = piece.substr(0, piece.find(','));
  while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
  float v = 0.f;
  auto r = std::from_chars(piece.data(), piece.data() + piece.size(), v);
  // Only a failed parse counts as malformed; text after the number is ignored, so "12%" gives 12.
  if (piece.empty() || r.ec != std::errc()) {
    Log::Warning("card '", what, "': no value ", index, " in its values; 0 is shown");
    return 0.f;
  }
  return v;
}
}  // namespace

void PlayerCardUpgradePanel::Create(PlayerCardData* data) {
  auto* panel = CreatePanel<PlayerCardUpgradePanel>(kTemplatePath, PopupLayer());
  if (!panel) {
    Log::Error("card upgrade popup: template '", kTemplatePath, "' could not be made");
    return;
  }
  panel->Show(data);
}

void PlayerCardUpgradePanel::Awake() {
  PopupPanel::Awake();
  sCurrent = this;
  mCoinHandle = GameManager::onCoinChanged.Add(this, [this](int c) { OnCoinChange(c); });
  auto bind = [this](const char* node, void (PlayerCardUpgradePanel::*fn)()) {
    if (auto* b = VoskUtils::FindComponent<CustomButton>(gameObject(), node)) b->onClick.Add(this, [this, fn] { (this->*fn)(); });
    else Log::Warning("card upgrade popup: no button '", node, "'");
  };
  bind("close", &PlayerCardUpgradePanel::OnClickClose);
  bind("getfree", &PlayerCardUpgradePanel::OnClickGetfree);
  bind("upgrade", &PlayerCardUpgradePanel::OnClickUpgrade);
}

// The owner is only handed to the liveness check, never read here; the null test comes first
// because mOwner is unset until Show.
bool PlayerCardUpgradePanel::Live() const {
  return mPlayerCardData && IsLivePlayerData(static_cast<const PlayerData*>(mOwner));
}

void PlayerCardUpgradePanel::Show(PlayerCardData* data) {
  // A panel is bound once: null and any later chain are ignored, so there is one upgrade
  // subscription to undo.
  if (!data || mPlayerCardData) return;
  mPlayerCardData = data;
  mOwner = data->player();
  mUpgradeHandle = data->onUpgrade.Add(this, [this](PlayerCardData& c) { OnUpgrade(c); });
  // mIsDirty starts true, so the first Show draws at once instead of waiting for Update.
  if (mIsDirty) {
    Refresh();
    mIsDirty = mIsUpgrade = false;
  }
}

void PlayerCardUpgradePanel::Update() {
  if (!mIsDirty) return;
  Refresh();
  // Both flags drop together, so one upgrade flashes and sounds once, and several events before an
  // Update cost one redraw.
  mIsDirty = mIsUpgrade = false;
}

void PlayerCardUpgradePanel::Refresh() {
  if (!Live()) return;
  const PlayerCardData& chain = *mPlayerCardData;
  const PlayerCardTemplate* card = chain.currentCard();
  Image* icon = ccicon_Image();
  if (icon) {
    if (auto sprite = UGUIAtlas::GetSprite(card->Icon)) icon->SetSprite(sprite);
    else Log::Warning("card upgrade popup: no sprite '", card->Icon, "' in the atlas");
  }
  // Our text component draws no markup, so the level goes in as plain text.
  if (Text* t = ccname_Text()) t->SetText(TextOf(card->name) + "  Lv." + std::to_string(chain.level));
  if (Text* t = ccdescription_Text()) t->SetText(TextOf(card->description));

  // The smaller of the two counts, with a negative display count taken as 0: three attributes and
  // a count of 2 give two lines.
  const size_t n = std::min(card->relatedAttributeList.size(),
                            static_cast<size_t>(std::max(0, card->attributeDisplayCount)));
  std::string lines;
  for (size_t i = 0; i < n; ++i) {
    if (i) lines += "\n";
    lines += CustomExtension::IncrementDescription(card->relatedAttributeList[i], ValueAt(card->values, i, card->key));
  }
  if (Text* t = ccattDesc_Text()) {
    t->SetText(lines);
    if (GameObject* frame = ccframe()) {
      RectTransform* rt = frame->rectTransform();
      // The old tween is stopped first so that two do not drive the same size. The target uses the
      // text just set: a preferred height of 90 gives a frame of 800, width unchanged.
      mFrameTween.Kill();
      mFrameTween = Tween::DOSizeDelta(rt, {rt->sizeDelta().x, t->preferredHeight() + kFrameExtraHeight}, 0.15f)
                        .SetEase(Ease::InOutSine)
                        .SetUpdate(true);
    }
  }

  // All four are hidden first, so the branch below leaves just one showing. The top-level test
  // must stay first, since it also rules out a null next card for the price tests.
  for (GameObject* go : {cclockDescription(), ccupgrade(), ccgetfree(), ccmaxLevel()}) SetShown(go, false);
  const PlayerCardTemplate* next = chain.nextCard();
  if (chain.level >= chain.maxLevel() || !next) {
    SetShown(ccmaxLevel(), true);
  } else if (chain.locked()) {
    SetShown(cclockDescription(), true);
    if (Text* t = cclockDescription_Text()) t->SetText(GameManager::GetText("@4012", {card->unlockPlayerLevel}));
  } else if (GameManager::coin() < next->upgradeCost) {
    // With a price of 500, a balance of 499 lands here and 500 shows the upgrade button.
    SetShown(ccgetfree(), true);
  } else {
    SetShown(ccupgrade(), true);
    if (Text* t = cccoinGetPrice_Text()) t->SetText(CustomExtension::KM(next->upgradeCost));
  }
  if (mIsUpgrade) {
    if (icon) CustomExtension::Flash(icon, 0.75f);
    SampleSound2D::PlayEffect("2009");
  }
}

void PlayerCardUpgradePanel::OnClickUpgrade() {
  if (!Live()) return;
  const PlayerCardTemplate* next = mPlayerCardData->nextCard();
  // The button shows only while the balance covers the price; a stray call
  // at the top or short of coins buys nothing.
  if (!next || mPlayerCardData->locked() || GameManager::coin() < next->upgradeCost) return;
  // The price is taken from the next card before Upgrade is called on the chain.
  GameManager::ReduceCoin(next->upgradeCost, "playercard_upgrade");
  mPlayerCardData->Upgrade();
}

void PlayerCardUpgradePanel::OnClickGetfree() {
  if (!Live()) return;
  // The callback may outlive the panel, so it holds a Ref to test and its own copies of the two
  // pointers instead of reading members.
  Ref<PlayerCardUpgradePanel> self(this);
  PlayerCardData* chain = mPlayerCardData;
  const PlayerData* owner = static_cast<const PlayerData*>(mOwner);
  // A reward that arrives after the popup has gone is still granted.
  GameManager::PlayRewardsVideoAds(GameManager::eAdsTag::reward_home_player_card_upgrade, [self, chain, owner](bool ok) {
    if (PlayerCardUpgradePanel* panel = self.get()) panel->OnGetfreeRewarded(ok);
    else if (ok && IsLivePlayerData(owner)) chain->Upgrade();
  });
}

void PlayerCardUpgradePanel::OnGetfreeRewarded(bool success) {
  if (!success || !Live()) return;
  mPlayerCardData->Upgrade();
}

void PlayerCardUpgradePanel::OnDestroy() {
  PopupPanel::OnDestroy();
  // The upgrade event lives in the chain, so it is touched only while the owner is live; the coin
  // event is static and is always unsubscribed.
  if (Live()) mPlayerCardData->onUpgrade.Remove(mUpgradeHandle);
  GameManager::onCoinChanged.Remove(mCoinHandle);
  mUpgradeHandle = mCoinHandle = 0;
  mFrameTween.Kill();
  // A later panel may have taken sCurrent in its Awake, and must keep it.
  if (sCurrent.get() == this) sCurrent.Reset();
}
