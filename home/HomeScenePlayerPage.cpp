/*
 * Runs the hero screen: a grid of heroes, a preview of the checked one, and its attributes, cards
 * and buttons. Awake subscribes to the shared events and Initialize fills the grid once. Entering
 * the page or checking another hero runs OnCheckChanged, which moves the per-hero subscriptions
 * and redraws. Obtaining a hero only sets dirty flags, which Update turns into a redraw. Click
 * handlers test the hero's state again before spending coins or starting an ad.
 */
#include "home/HomeScenePlayerPage.h"

#include <any>

#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/PlayerManager.h"
#include "dialogs/OfferBoxes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/world/Animator.h"
#include "frame/CustomButton.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/SampleSound2D.h"
#include "frame/UGUIAtlas.h"
#include "home/HomeScenePlayerPageCardItem.h"
#include "home/HomeScenePlayerPageItem.h"

using namespace engine;

namespace {
void Show(GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}
// Adds the group when the node has none, so a node can be faded without its template being
// prepared for it.
CanvasGroup* GroupOf(GameObject* go) {
  if (!go) return nullptr;
  CanvasGroup* g = go->GetComponent<CanvasGroup>();
  return g ? g : go->AddComponent<CanvasGroup>();
}
// Feeds both the button's label and the amount granted, so the two agree; 0 without a
// configuration.
int StaminaRecover() {
  const MainTemplate* config = GameManager::config();
  return config && config->constant ? config->constant->staminaRecover : 0;
}
}  // namespace

HomeScenePlayerPage* HomeScenePlayerPage::Create(Transform* parent) {
  return InstantiateWith<HomeScenePlayerPage>(kTemplatePath, parent, "hero page");
}

// The three handles are kept because OnDestroy needs them to unsubscribe from events that do not
// belong to this page.
void HomeScenePlayerPage::Awake() {
  mCoinHandle = GameManager::onCoinChanged.Add(this, [this](int c) { OnCoinChanged(c); });
  mCheckHandle = PlayerManager::onCheckChanged.Add(this, [this] { OnCheckChanged(); });
  mSelectHandle = PlayerManager::onSelectChanged.Add(this, [this] { OnSelectChanged(); });
  auto bind = [this](const char* node, void (HomeScenePlayerPage::*fn)()) {
    // fn is copied into the handler because the parameter is gone by the time a click arrives.
    if (auto* b = VoskUtils::FindComponent<CustomButton>(gameObject(), node)) b->onClick.Add(this, [this, fn] { (this->*fn)(); });
    else Log::Warning("hero page: no button '", node, "'");
  };
  bind("upgradeBtn", &HomeScenePlayerPage::OnClickUpgrade);
  bind("recoverStaminaBtn", &HomeScenePlayerPage::OnClickRecoverStamina);
  bind("adGetBtn", &HomeScenePlayerPage::OnClickAdGet);
  bind("coinGetBtn", &HomeScenePlayerPage::OnClickCoinGet);
  if (Image* bg = ccadGetBtnbg_Image()) CustomExtension::Fluxay(bg);
  // The tip stays invisible until OnSelectChanged fades it in.
  if (CanvasGroup* tips = GroupOf(ccselectPlayerTips())) tips->SetAlpha(0.f);
  Transform* slots = ccplayerCardNodeTransform();
  if (!slots) slots = transform();
  for (int i = 0; i < kCardSlots; ++i)
    if (auto* slot = HomeScenePlayerPageCardItem::Create(slots)) mPlayerPageCardItems.emplace_back(slot);
}

void HomeScenePlayerPage::Initialize(HomeScenePage* homePage) {
  BasePage::Initialize(homePage);
  // A second call must stop here, or the heroes would be added to the grid twice.
  if (mInitialized) return;
  mInitialized = true;
  mPlayerItems.clear();
  if (Text* t = ccrecoverStaminaValue_Text()) t->SetText("+" + std::to_string(StaminaRecover()));
  if (ScrollRectSwapper* grid = ccScrollView_ScrollRectSwapper()) {
    RectTransform* own = gameObject()->rectTransform();
    const float width = own ? own->rect().width : 0.f;
    // Whole columns that fit, at least one: width 700 with cells of 200 gives 3. A cell width of 0
    // also gives one column and avoids the division.
    grid->LineCount = grid->CellWidth > 0.f ? std::max(1, static_cast<int>(width / grid->CellWidth)) : 1;
    if (PlayerManager* heroes = PlayerManager::instance())
      for (const auto& hero : heroes->players) grid->Add(hero.get());
    grid->onCreateCellItem = [this] { return CreatePlayerCell(); };
  } else {
    Log::Error("hero page: no grid 'ScrollView'; no hero cells");
  }
  for (Image* tip : {ccatkUpgradeTips_Image(), cchpUpgradeTips_Image()})
    if (tip) tip->SetColor({1.f, 1.f, 1.f, 0.f});
}

GameObject* HomeScenePlayerPage::CreatePlayerCell() {
  HomeScenePlayerPageItem* cell = HomeScenePlayerPageItem::Create();
  if (!cell) return nullptr;
  // Remembered so that Leave can mark the cells dirty.
  mPlayerItems.emplace_back(cell);
  return cell->gameObject();
}

void HomeScenePlayerPage::Enter() {
  BasePage::Enter();
  // Reads the checked hero afresh, as it may have changed while the page was hidden. The scroll
  // below depends on the pointer this call sets.
  OnCheckChanged();
  if (ScrollRectSwapper* grid = ccScrollView_ScrollRectSwapper())
    if (mLastCheckedPlayer) grid->Move2Index(mLastCheckedPlayer->indexInList);
}

void HomeScenePlayerPage::Leave() {
  BasePage::Leave();
  // The new tags are cleared before the cells are marked, so a cell that redraws finds them
  // already gone.
  if (PlayerManager* heroes = PlayerManager::instance()) heroes->ClearPlayersNewTag();
  for (const auto& cell : mPlayerItems)
    if (HomeScenePlayerPageItem* c = cell.get()) c->Dirty();
}

// Handlers test this before using mLastCheckedPlayer, because the hero's data may be gone by the
// time they run.
bool HomeScenePlayerPage::HeroLive() const { return IsLivePlayerData(mLastCheckedPlayer); }

// Handlers are removed only from a live hero, since a dead one cannot be dereferenced. The handles
// and the pointer are reset in both cases, so calling this twice does no harm.
void HomeScenePlayerPage::ReleaseLastCheckedPlayer() {
  if (HeroLive()) {
    mLastCheckedPlayer->onGetted.Remove(mGettedHandle);
    mLastCheckedPlayer->onUpgrade.Remove(mUpgradeHandle);
  }
  mGettedHandle = mUpgradeHandle = 0;
  mLastCheckedPlayer = nullptr;
}

void HomeScenePlayerPage::OnCheckChanged() {
  // Must come before the new pointer is stored, or the old hero would keep notifying this page and
  // its handles would be lost.
  ReleaseLastCheckedPlayer();
  PlayerManager* heroes = PlayerManager::instance();
  mLastCheckedPlayer = heroes ? heroes->checkedPlayer() : nullptr;
  if (!mLastCheckedPlayer) return;
  PlayerData& hero = *mLastCheckedPlayer;
  mGettedHandle = hero.onGetted.Add(this, [this](PlayerData& p) { OnPlayerGetted(p); });
  mUpgradeHandle = hero.onUpgrade.Add(this, [this](PlayerData& p) { OnPlayerUpgrade(p); });
  if (Text* t = ccname_Text()) t->SetText(hero.template_->name ? hero.template_->name->text : hero.key());

  if (GameObject* old = mLastPlayer.get()) DestroyImmediate(old);
  mLastPlayer.Reset();
  Transform* stage = ccplayerNodeTransform();
  if (!stage) stage = transform();
  GameObject* preview = nullptr;
  // The resource is tested first so that a missing model falls through to the portrait below
  // instead of ending in a failed instantiation.
  if (!hero.template_->previewResPath.empty() && VoskUtils::ResourcesLoad(hero.template_->previewResPath))
    preview = VoskUtils::Instantiate(hero.template_->previewResPath, stage);
  if (preview) {
    if (auto* animator = preview->GetComponentInChildren<Animator>(true)) animator->Play("show");
  } else if (auto sprite = UGUIAtlas::GetSprite(hero.template_->icon)) {
    // No preview model: the hero's portrait, large, stands in for it.
    preview = GameObject::Create("preview", stage, true);
    Image* image = preview->AddComponent<Image>();
    image->SetSprite(sprite);
    image->SetRaycastTarget(false);
    image->SetPreserveAspect(true);
    preview->rectTransform()->SetSizeDelta({300.f, 300.f});
  }
  mLastPlayer = preview;
  RefreshBtns();
  RefreshPlayerInfo();
  // Both parts were just redrawn, so a refresh still pending from an earlier event would only
  // repeat the work.
  mButtonDirty = mPlayerInfoDirty = false;
}

// Several events within a frame cost one redraw of each part, as they only raise flags.
void HomeScenePlayerPage::Update() {
  if (mPlayerInfoDirty) {
    RefreshPlayerInfo();
    mPlayerInfoDirty = false;
  }
  if (mButtonDirty) {
    RefreshBtns();
    mButtonDirty = false;
  }
}

void HomeScenePlayerPage::OnPlayerGetted(PlayerData&) {
  mPlayerInfoDirty = true;
  mButtonDirty = true;
  GameObject* root = VoskUtils::RootCanvasObject();
  GameManager::RateInGame(root ? root->transform() : nullptr);
}

// Attributes appear only for the selected hero, whereas the veil and the card slots follow whether
// the hero is owned.
void HomeScenePlayerPage::RefreshPlayerInfo() {
  if (!HeroLive()) return;
  PlayerData& hero = *mLastCheckedPlayer;
  if (hero.selected()) {
    AttributeSet set(gameObject()->name(), hero.template_->attributeSetList, hero.template_->attributeSetValues);
    Show(ccattributeNode(), true);
    // The attack figure is the value of the first increment unit, or 0 when the list is empty or
    // its first entry is null.
    const float atk = hero.incrementUnits.empty() || !hero.incrementUnits[0] ? 0.f : hero.incrementUnits[0]->value;
    if (Text* t = ccatkAtt_Text()) t->SetText("+" + CustomExtension::KM(atk));
    const AttributeSlot* hp = set[AttributeType::hp];
    if (Text* t = cchpAtt_Text()) t->SetText(CustomExtension::KM(static_cast<int>(hp ? hp->value() : 0.f)));
    // Released only after the hp slot has been read, since that pointer was obtained from the set.
    set.Release();
    if (mUpgrade) {
      FlyUpgradeTips({ccatkUpgradeTips_Image(), cchpUpgradeTips_Image()});
      Popout({ccatkAttIcon(), ccatkAtt(), cchpAttIcon(), cchpAtt()});
      // Cleared after one showing, so later refreshes do not replay the upgrade effect.
      mUpgrade = false;
    }
  } else {
    Show(ccattributeNode(), false);
  }
  if (CanvasGroup* veil = GroupOf(cclockNode())) {
    // A fade still running from the previous hero would otherwise compete for the same alpha.
    mLockFade.Kill();
    mLockFade = Tween::DOFade(veil, hero.getted ? 0.f : 1.f, 0.15f);
  }
  for (size_t i = 0; i < mPlayerPageCardItems.size(); ++i) {
    HomeScenePlayerPageCardItem* slot = mPlayerPageCardItems[i].get();
    if (!slot) continue;
    // Slots past the hero's card list, and every slot of a hero not owned, receive null. An owned
    // hero with two entries fills slots 0 and 1 only.
    PlayerCardData* chain = hero.getted && i < hero.playerCards.size() ? hero.playerCards[i].get() : nullptr;
    slot->SetPlayerCardData(chain);
  }
}

void HomeScenePlayerPage::RefreshBtns() {
  // Hiding everything first lets each branch below show just what its state needs, with nothing
  // left over from the previous hero.
  for (GameObject* go : {ccmaxLevelBtn(), ccupgradeBtn(), ccrecoverStaminaBtn(), ccadGetBtn(), cccoinGetBtn()}) Show(go, false);
  if (!HeroLive()) return;
  PlayerData& hero = *mLastCheckedPlayer;
  const int coin = GameManager::coin();
  if (!hero.getted) {
    // The ad and coin offers are independent, so a hero may show both, one or neither.
    Show(ccadGetBtn(), hero.template_->getfree);
    if (hero.template_->getCoin > 0) {
      Show(cccoinGetBtn(), true);
      if (Text* t = cccoinGetPrice_Text()) {
        t->SetText(CustomExtension::KM(hero.template_->getCoin));
        t->SetColor(coin < hero.template_->getCoin ? Color::red() : Color::white());
      }
    }
    return;
  }
  Show(ccrecoverStaminaBtn(), true);
  if (hero.isMaxLevel()) {
    Show(ccmaxLevelBtn(), true);
    return;
  }
  Show(ccupgradeBtn(), true);
  if (Text* t = ccupgradeLevel_Text()) t->SetText(GameManager::GetText("@2017", {hero.level}));
  if (Text* t = ccupgradeLevelNext_Text()) t->SetText(GameManager::GetText("@2017", {hero.level + 1}));
  const PlayerLevelTemplate* row = hero.playerLevelTemplate();
  const int cost = row ? row->upgradeCost : 0;
  if (Text* t = ccupgradePrice_Text()) {
    t->SetText(CustomExtension::KM(cost));
    // Red means the price is out of reach: with a cost of 500, 499 coins show red and 500 show
    // white.
    t->SetColor(coin < cost ? Color::red() : Color::white());
  }
}

void HomeScenePlayerPage::OnSelectChanged() {
  GameObject* tips = ccselectPlayerTips();
  CanvasGroup* group = GroupOf(tips);
  if (!tips || !group) return;
  RectTransform* rt = tips->rectTransform();
  // A quick second selection restarts the tip, so the previous fades and rise must end first,
  // including a fade-out still waiting for its delay.
  Tween::Kill(group);
  Tween::Kill(rt);
  Tween::DOFade(group, 1.f, 0.15f);
  rt->SetAnchoredPosition({0.f, 0.f});
  Tween::DOAnchorPosY(rt, 100.f, 0.3f).SetEase(Ease::OutBounce);
  // The delay keeps this fade clear of the fade-in on the same group: opaque by 0.15 s, held until
  // 1 s, gone at 1.3 s.
  Tween::DOFade(group, 0.f, 0.3f).SetDelay(1.f);
}

// Each image drops from triple to normal size in 0.3 s while rising from y -50 to 60 over 0.9 s.
// The fade starts at 0.6 s and ends together with the rise.
void HomeScenePlayerPage::FlyUpgradeTips(const std::vector<Image*>& images) {
  for (Image* image : images) {
    if (!image) continue;
    RectTransform* rt = image->rectTransform();
    Tween::Kill(rt);
    rt->SetLocalScale(Vector3::one() * 3.f);
    rt->SetAnchoredPosition({0.f, -50.f});
    Tween::DOScale(rt, 1.f, 0.3f).SetEase(Ease::OutBack);
    Tween::DOAnchorPosY(rt, 60.f, 0.9f);
    // The colour fade targets the image and the motion targets its rect, so each needs its own
    // kill.
    Tween::Kill(image);
    image->SetColor(Color::white());
    Tween::DOFade(image, 0.f, 0.3f).SetDelay(0.6f);
  }
}

void HomeScenePlayerPage::Popout(const std::vector<GameObject*>& objects) {
  for (size_t i = 0; i < objects.size(); ++i) {
    GameObject* go = objects[i];
    if (!go) continue;
    // Completing the earlier punch brings the object back to rest. Killing it midway would leave
    // an offset that the next punch starts from, and repeated upgrades would make the object
    // drift.
    Tween::Complete(go->transform());
    // Even positions in the list are pushed right by 5 and odd ones left, so neighbours shake
    // against each other.
    Tween::DOPunchPosition(go->transform(), {i % 2 == 0 ? 5.f : -5.f, 0.f, 0.f}, 1.f, 10, 1.f);
    // Objects without an Image, such as plain text, are only shaken; the rest also get a copy that
    // grows and fades.
    if (!go->GetComponent<Image>()) continue;
    GameObject* copy = Instantiate(go, go->transform()->parent());
    if (!copy) continue;
    copy->transform()->SetPosition(go->transform()->position());
    if (Image* image = copy->GetComponent<Image>()) Tween::DOFade(image, 0.f, 0.15f);
    Tween::DOScale(copy->transform(), 4.f, 0.3f);
    // Matches the 0.3 s of the scaling above, so the copy disappears when its growth ends.
    Destroy(copy, 0.3f);
  }
}

void HomeScenePlayerPage::OnClickUpgrade() {
  if (!HeroLive()) return;
  PlayerData& hero = *mLastCheckedPlayer;
  const PlayerLevelTemplate* row = hero.playerLevelTemplate();
  if (!hero.getted || hero.isMaxLevel() || !row) return;
  // Taken from the row found before Upgrade runs, so the amount tested against the balance is also
  // the amount deducted.
  const int cost = row->upgradeCost;
  if (GameManager::coin() < cost) {
    TokenMessageBox::Create();
    return;
  }
  // Coins are taken only after the upgrade has succeeded; a refusal costs nothing and plays no
  // effect.
  if (!hero.Upgrade()) return;
  GameManager::ReduceCoin(cost, "hero_upgrade");
  GameManager::PlayEffect("levelup", ccplayerNodeTransform(), 3.f);
  SampleSound2D::PlayEffect("2009");
}

void HomeScenePlayerPage::OnClickCoinGet() {
  if (!HeroLive()) return;
  PlayerData& hero = *mLastCheckedPlayer;
  const int price = hero.template_->getCoin;
  // A price of 0 or less means the hero is not sold for coins, the same rule by which RefreshBtns
  // hides the button.
  if (hero.getted || price <= 0) return;
  if (GameManager::coin() < price) {
    TokenMessageBox::Create();
    return;
  }
  GameManager::ReduceCoin(price, "hero_purchase");
  hero.Get("coin");
  hero.Select();
}

void HomeScenePlayerPage::OnClickAdGet() {
  if (!HeroLive() || mLastCheckedPlayer->getted) return;
  Ref<HomeScenePlayerPage> self(this);
  PlayerData* hero = mLastCheckedPlayer;
  // A reward is granted to the hero it was asked for, whatever is on show.
  GameManager::PlayRewardsVideoAds(GameManager::eAdsTag::reward_home_player_getfree, [self, hero](bool ok) {
    // The answer arrives after the ad, when the hero's data may no longer exist, so it is tested
    // again here.
    if (!ok || !IsLivePlayerData(hero)) return;
    hero->Get("ad");
    hero->Select();
    (void)self;
  });
}

void HomeScenePlayerPage::OnAdGetRewarded(bool success) {
  if (!success || !HeroLive()) return;
  mLastCheckedPlayer->Get("ad");
  mLastCheckedPlayer->Select();
}

// The hero is fixed at the click, so checking another one during the ad does not redirect the
// stamina.
void HomeScenePlayerPage::OnClickRecoverStamina() {
  if (!HeroLive() || !mLastCheckedPlayer->getted) return;
  Ref<HomeScenePlayerPage> self(this);
  PlayerData* hero = mLastCheckedPlayer;
  GameManager::PlayRewardsVideoAds(GameManager::eAdsTag::reward_home_player_recover_stamina, [self, hero](bool ok) {
    if (!ok || !IsLivePlayerData(hero)) return;
    SampleSound2D::PlayEffect("2002");
    HomeScenePlayerPage* page = self.get();
    Transform* from = page ? page->ccrecoverStaminaBtnTransform() : nullptr;
    Transform* to = nullptr;
    // The tag may hold something other than a cell reference, and the cell itself may be gone;
    // either way there is no target to fly to.
    if (const auto* cell = std::any_cast<Ref<HomeScenePlayerPageItem>>(&hero->tag))
      if (HomeScenePlayerPageItem* c = cell->get()) to = c->ccstaminaTransform();
    // The flight needs both ends, but the stamina below is granted even if the page or the cell
    // has been destroyed.
    if (from && to) GameManager::FlyStaminaFrom(from, to);
    hero->RecoverStamina(StaminaRecover(), "ad");
  });
}

void HomeScenePlayerPage::OnRecoverStaminaRewarded(bool success) {
  if (!success || !HeroLive()) return;
  mLastCheckedPlayer->RecoverStamina(StaminaRecover(), "ad");
}

// The handlers capture this page, so they must be removed from the shared events and from the
// checked hero before it goes. The veil's fade is stopped for the same reason.
void HomeScenePlayerPage::OnDestroy() {
  GameManager::onCoinChanged.Remove(mCoinHandle);
  PlayerManager::onCheckChanged.Remove(mCheckHandle);
  PlayerManager::onSelectChanged.Remove(mSelectHandle);
  mCoinHandle = mCheckHandle = mSelectHandle = 0;
  ReleaseLastCheckedPlayer();
  mLockFade.Kill();
}
