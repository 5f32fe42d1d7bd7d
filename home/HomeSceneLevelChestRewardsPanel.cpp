/*
 * Shows a level's chests as list rows and hands out their rewards. The panel's Init fills the list
 * with chest pointers and gives it a factory for rows; a row receives its chest through
 * OnCellDataChanged and draws itself in Refresh. What has been opened or taken lives in the chest,
 * not in the row, so the click handlers change the chest first and then call Refresh. The advert
 * reward takes a longer path: its answer arrives in a callback, when the row may be gone or bound
 * to another chest.
 */
#include "home/HomeSceneLevelChestRewardsPanel.h"

#include "data/GameManager.h"
#include "data/LevelManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/UGUIAtlas.h"

using namespace engine;

namespace {
void Show(GameObject* go, bool on) {
  if (go) go->SetActive(on);
}
void SetSprite(Image* image, const char* name) {
  if (image) image->SetSprite(UGUIAtlas::GetSprite(name));
}
}  // namespace

// ---- row ---------------------------------------------------------------------

GameObject* HomeSceneLevelChestRewardsItem::Create() {
  auto* row = InstantiateWith<HomeSceneLevelChestRewardsItem>(kTemplatePath, nullptr, "chest row");
  return row ? row->gameObject() : nullptr;
}

void HomeSceneLevelChestRewardsItem::Awake() {
  GameManager::FitText(gameObject());
  if (CustomButton* b = ccget_CustomButton()) b->onClick.Add(this, [this] { OnClickGet(); });
  if (CustomButton* b = ccgetfree_CustomButton()) b->onClick.Add(this, [this] { OnClickGetfree(); });
}

void HomeSceneLevelChestRewardsItem::OnCellDataChanged(const MessageArg& data) {
  // The pointer form of any_cast gives null instead of throwing when the entry holds another type,
  // so a wrong entry leaves the row without a chest.
  LevelChestRewards* const* chest = std::any_cast<LevelChestRewards*>(&data);
  mLevelChestReward = chest ? *chest : nullptr;
  if (!mLevelChestReward) Log::Warning("chest row: bound to something that is not a chest");
  Refresh();
}

void HomeSceneLevelChestRewardsItem::Refresh() {
  LevelChestRewards* c = mLevelChestReward;
  if (!c || !c->template_) return;
  const LevelChestRewardsTemplate* row = c->template_;
  if (Text* t = cctitle_Text()) {
    // A chest opened by passing the level has a fixed title. Otherwise the title takes the needed
    // seconds as minutes and seconds: 150 becomes 2 and 30.
    if (row->condition == levelCondition::pass) {
      t->SetText(GameManager::GetText("@2074"));
    } else {
      const int s = row->gameTimes;
      t->SetText(GameManager::GetText("@2073", {s / 60, s % 60}));
    }
  }
  // A closed chest shows only its title and the lock boards. A row can be bound again to another
  // chest, so whatever is changed here has to be set back in the open branch below.
  if (!c->hasOpened()) {
    Show(ccnormalNode(), false);
    Show(ccgetfreeNode(), false);
    SetSprite(ccnormalBg_Image(), "chest_free_boardlock");
    SetSprite(ccgetfreeBg_Image(), "chest_rare_boardlock");
    if (Image* box = cctitleBox_Image()) box->SetColor({0.f, 0.f, 0.f, 1.f});
    return;
  }
  Show(ccnormalNode(), true);
  Show(ccgetfreeNode(), true);
  SetSprite(ccnormalBg_Image(), "chest_free_board");
  SetSprite(ccgetfreeBg_Image(), "chest_free_board");
  if (Image* icon = ccgetfreeRewardIcon_Image()) icon->SetSprite(UGUIAtlas::GetSprite(row->rewardsIcon));
  if (Text* t = ccnormalCoinRewards_Text()) t->SetText(CustomExtension::KM(row->coinRewards));
  if (Text* t = ccgetfreeCoinRewards_Text()) t->SetText(CustomExtension::KM(row->getfreeCoinRewards));
  // Only the first attribute unit is described; an empty list or a null first entry clears the
  // text.
  if (Text* t = ccgetfreeRewardDesc_Text())
    t->SetText(c->attributeUnits.empty() || !c->attributeUnits.front() ? std::string()
                                                                        : c->attributeUnits.front()->incrementDescription());
  if (Image* box = cctitleBox_Image()) box->SetColor({1.f, 1.f, 1.f, 1.f});
  // Each button and its taken mark are opposites of one flag, so exactly one of the two is on.
  Show(ccgetfree(), !c->hasGetfreeRewardsGetted);
  Show(ccgetfreeRewardGetted(), c->hasGetfreeRewardsGetted);
  Show(ccget(), !c->hasNormalRewardsGetted);
  Show(ccnormalRewardGetted(), c->hasNormalRewardsGetted);
  // Labels of marks that were hidden when the row was made.
  GameManager::FitText(gameObject());
}

void HomeSceneLevelChestRewardsItem::OnClickGet() {
  LevelChestRewards* c = mLevelChestReward;
  // The button only shows on an open chest whose coins are still there; a
  // stray call must not pay out a closed chest.
  if (!c || !c->hasOpened() || c->hasNormalRewardsGetted) return;
  // Coins fly only when the chest reports a grant, but the row is redrawn either way.
  if (c->GetNormalRewards()) GameManager::FlyCoinFrom(ccnormalCoinRewardsTransform());
  Refresh();
}

void HomeSceneLevelChestRewardsItem::OnClickGetfree() {
  LevelChestRewards* c = mLevelChestReward;
  if (!c || !c->hasOpened() || c->hasGetfreeRewardsGetted) return;
  CustomButton* button = ccgetfree_CustomButton();
  const GameManager::eAdsTag tag =
      button && button->adTrack != GameManager::eAdsTag::none ? button->adTrack
                                                              : GameManager::eAdsTag::reward_home_level_chest_getfree;
  // The answer may come after the panel is closed: it is applied to the
  // chest that asked, and to its row only while the row lives.
  Ref<HomeSceneLevelChestRewardsItem> self(this);
  // The row may be alive yet bound to a different chest by now, hence the pointer comparison. In
  // that case the asking chest is still paid, without flying coins or a redraw. The chest is held
  // by plain pointer and must outlive the advert.
  GameManager::PlayRewardsVideoAds(tag, [self, c](bool success) {
    if (HomeSceneLevelChestRewardsItem* row = self.get(); row && row->mLevelChestReward == c) {
      row->OnGetfreeRewarded(success);
    } else if (success) {
      c->GetGetfreeRewards();
    }
  });
}

void HomeSceneLevelChestRewardsItem::OnGetfreeRewarded(bool success) {
  LevelChestRewards* c = mLevelChestReward;
  // An advert that did not succeed changes nothing, so the button stays for another try.
  if (!success || !c) return;
  // Coins fly only for a grant: a second answer finds the reward taken.
  if (c->GetGetfreeRewards()) GameManager::FlyCoinFrom(ccgetfreeCoinRewardsTransform());
  Refresh();
}

// ---- panel -------------------------------------------------------------------

void HomeSceneLevelChestRewardsPanel::Create(Level* level, Transform* parent) {
  if (!level) {
    Log::Error("chest panel: no level to show");
    return;
  }
  if (auto* panel = InstantiateWith<HomeSceneLevelChestRewardsPanel>(kTemplatePath, parent, "chest panel"))
    panel->Init(level);
}

void HomeSceneLevelChestRewardsPanel::Awake() {
  GameManager::FitText(gameObject());
  if (CustomButton* b = ccclose_CustomButton()) b->onClick.Add(this, [this] { OnClickClose(); });
}

void HomeSceneLevelChestRewardsPanel::Init(Level* level) {
  ScrollRectSwapper* list = ccview_ScrollRectSwapper();
  if (!list) {
    Log::Error("chest panel: template '", kTemplatePath, "' has no list 'view'");
    return;
  }
  // The entries are plain pointers into the level, which keeps ownership of its chests; they have
  // to stay in place while the panel is open.
  list->Clear(true);
  if (level)
    for (const auto& chest : level->chestRewards) list->Add(chest.get());
  list->onCreateCellItem = [] { return CreateChestRewardsCell(); };
  list->Move2Index(0);
}

void HomeSceneLevelChestRewardsPanel::OnClickClose() { Destroy(gameObject()); }
