/*
 * Runs the level carousel and the details of the level in its middle. The content's x is the one
 * source of position: drags, throws and arrows only move it, and Update turns it into a fractional
 * position for the cells and a nearest index. When that index changes, OnNotifyLevelDisplayChanged
 * redraws the details and marks the chest button for redrawing. Stamina is refreshed separately,
 * once a second. Initialize has to come before Enter, because it measures the view and fills the
 * list on which the positions depend.
 */
#include "home/HomeSceneLevelPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "data/GameManager.h"
#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "dialogs/OfferBoxes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ScrollRect.h"
#include "frame/CustomExtension.h"
#include "frame/InstantiateWith.h"
#include "frame/LoadingScene.h"
#include "frame/UGUIAtlas.h"
#include "frame/UGUIEvent.h"
#include "home/HomeSceneLevelChestRewardsPanel.h"
#include "home/HomeSceneLevelPageItem.h"
#include "home/HomeScenePage.h"
#include "promotion/MoreGameManager.h"

using namespace engine;

namespace {

void Show(GameObject* go, bool on) {
  if (go) go->SetActive(on);
}

// "mm:ss" of whole seconds.
std::string MinutesSeconds(int seconds) {
  // Negative input reads "00:00". Minutes are not carried into hours, so 3725 gives "62:05".
  seconds = std::max(0, seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d", seconds / 60, seconds % 60);
  return buf;
}

int StaminaCost() {
  const MainTemplate* config = GameManager::config();
  // Without a config the cost is 0, which any stamina of zero or more covers.
  return config && config->constant ? config->constant->levelStaminaCost : 0;
}

// Width of a badge around its label, height kept.
void FitBadge(GameObject* badge, Text* label, float margin) {
  // The width comes from the label's preferred width, so the text must be set before the call: a
  // label 80 wide with margin 32 makes a badge of 112.
  RectTransform* rt = badge ? badge->rectTransform() : nullptr;
  if (!rt || !label) return;
  rt->SetSizeDelta({label->preferredWidth() + margin, rt->sizeDelta().y});
}

}  // namespace

HomeSceneLevelPage* HomeSceneLevelPage::Create(Transform* parent) {
  return InstantiateWith<HomeSceneLevelPage>(kTemplatePath, parent, "level page");
}

GameObject* HomeSceneLevelPage::CreateLevelCell() {
  HomeSceneLevelPageItem* cell = HomeSceneLevelPageItem::Create();
  return cell ? cell->gameObject() : nullptr;
}

void HomeSceneLevelPage::Awake() {
  // The event belongs to the chest class, not to one chest, so a reward taken from any level's
  // chest arrives here. The handle is kept for OnDestroy to unsubscribe with.
  mChestHandle = LevelChestRewards::onGetted.Add(this, [this] { OnLevelChestRewardsGetted(); });
  CustomExtension::Display(ccchestreddot_Image(), 1.f, true, 0.f);
}

void HomeSceneLevelPage::OnDestroy() {
  LevelChestRewards::onGetted.Remove(mChestHandle);
  mChestHandle = 0;
  StopContentTweens();
}

// Without a level manager the count is 0, which callers treat as nothing to show or move.
int HomeSceneLevelPage::LevelCount() const {
  LevelManager* levels = LevelManager::instance();
  return levels ? static_cast<int>(levels->levels.size()) : 0;
}

void HomeSceneLevelPage::Initialize(HomeScenePage* homePage) {
  BasePage::Initialize(homePage);
  // The method is found by the name given in RegisterMethods, so both strings must match. The
  // first tick comes after a second, which is why Enter makes one itself.
  InvokeRepeating("OnTickBySeconds", 1.f, 1.f);

  if (Text* label = ccnewText_Text()) label->SetText(GameManager::GetText("@2055"));
  FitBadge(ccnewTips(), ccnewText_Text(), 32.f);
  CustomExtension::Display(ccnewTips_Image(), 0.75f, true, 0.f);
  if (Text* label = cclastPlayText_Text()) label->SetText(GameManager::GetText("@2054"));
  FitBadge(cclastPlayTips(), cclastPlayText_Text(), 16.f);

  if (GameObject* bg = ccbg()) {
    UGUIEvent* events = bg->GetComponent<UGUIEvent>();
    // The touch area works with or without the event component in the template, as it is added
    // when absent.
    if (!events) events = bg->AddComponent<UGUIEvent>();
    events->onPointerDown.Add(this, [this](PointerEventData& e) { OnTouchBGBegin(e); });
    events->onDrag.Add(this, [this](PointerEventData& e) { OnDragBG(e); });
    events->onPointerUp.Add(this, [this](PointerEventData& e) { OnTouchBGEnd(e); });
  } else {
    Log::Error("level page: template '", kTemplatePath, "' has no touch area 'bg'");
  }

  if (CustomButton* b = ccright_CustomButton()) b->onClick.Add(this, [this] { OnClickRight(); });
  if (CustomButton* b = ccleft_CustomButton()) b->onClick.Add(this, [this] { OnClickLeft(); });
  if (CustomButton* b = ccplay_CustomButton()) b->onClick.Add(this, [this] { OnClickPlay(); });
  if (CustomButton* b = ccchest_CustomButton()) b->onClick.Add(this, [this] { OnClickChest(); });

  GameObject* map = ccmapList();
  ScrollRect* scroll = map ? map->GetComponent<ScrollRect>() : nullptr;
  mScrollContent = scroll ? scroll->content.get() : nullptr;
  if (!mScrollContent) Log::Error("level page: template '", kTemplatePath, "' has no scroll view 'mapList' with a content");
  // Drag distances are divided by this factor, so it stays 1 unless the canvas gives a finite,
  // positive one.
  if (Canvas* canvas = GetComponentInParent<Canvas>()) {
    const float f = canvas->scaleFactor();
    if (std::isfinite(f) && f > 0.f) mCanvasScaleFactor = f;
  }
  if (RectTransform* rt = map ? map->rectTransform() : nullptr) mScrollViewWidth = rt->rect().width;

  if (ScrollRectSwapper* list = ccmapList_ScrollRectSwapper()) {
    // The view's width must be measured by now, since pitch and padding follow from it. A view
    // 1080 wide gives a pitch of (1080 + 500) / 2 = 790 and a padding of (1080 - 500) / 4 = 145.
    // Padding plus half a pitch is 540, half the view, which is what puts a level in the middle
    // when x is a whole number of pitches.
    list->CellWidth = cellWidth();
    list->HeadExpand = (mScrollViewWidth - sLevelItemWidth) * 0.25f;
    list->TailExpand = list->HeadExpand;
    list->Clear(false);
    if (LevelManager* levels = LevelManager::instance())
      for (const auto& level : levels->levels) list->Add(level.get());
    list->onCreateCellItem = [] { return CreateLevelCell(); };
  } else {
    Log::Error("level page: template '", kTemplatePath, "' has no recycling list on 'mapList'");
  }

  if (Text* cost = ccstaminaCostValue_Text()) cost->SetText("-" + std::to_string(StaminaCost()));

  // The cross-promotion client shows a ready native advert in this node, and
  // the node only then; it is asked once, while the page lives.
  if (GameObject* node = ccMoreGameNativeTemplate()) MoreGameManager::Instance()->ShowNativeInNode(node);
  // Update does nothing until this is set.
  mInitialized = true;
}

void HomeSceneLevelPage::Enter() {
  BasePage::Enter();
  PlayerManager* players = PlayerManager::instance();
  PlayerData* hero = players ? players->selected() : nullptr;
  if (Image* icon = ccstaminaPlayerIcon_Image(); icon && hero && hero->template_) {
    icon->SetSprite(UGUIAtlas::GetSprite(hero->template_->icon));
    icon->SetNativeSize();
  }
  LevelManager* levels = LevelManager::instance();
  if (!levels || levels->levels.empty()) {
    Log::Error("level page: there are no levels to show");
    return;
  }
  // With no level selected the carousel opens on the first; an index outside the list is pulled to
  // its nearest end.
  const int i = levels->selected() ? std::clamp(levels->selected()->index, 0, LevelCount() - 1) : 0;
  mCurrentDisplayLevelIndex = i;
  HomeSceneLevelPageItem::levelIndexFactor = static_cast<float>(i);
  // A slide still running would pull the content away from the place set next.
  StopContentTweens();
  if (ScrollRectSwapper* list = ccmapList_ScrollRectSwapper()) list->Move2Index(i);
  // Called directly because the index was already stored above, so Update would see no change and
  // leave the details as they were.
  OnNotifyLevelDisplayChanged(i);
  OnTickBySeconds();
}

void HomeSceneLevelPage::Leave() {
  BasePage::Leave();
  StopContentTweens();
}

void HomeSceneLevelPage::Update() {
  RectTransform* content = mScrollContent.get();
  const int n = LevelCount();
  if (!mInitialized || !content || n == 0) return;
  const float x = content->anchoredPosition().x;
  const float c = cellWidth();
  if (c > 0.f) {
    // The content moves left as the index grows: with a pitch of 790, x = -1185 gives 1.5, half
    // way between levels 1 and 2. Pulling past either end is held at the first or last level.
    const float factor = -x / c;
    HomeSceneLevelPageItem::levelIndexFactor =
        std::isfinite(factor) ? std::clamp(factor, 0.f, static_cast<float>(n - 1)) : 0.f;
  }
  const int i = PosX2LevelIndex(x);
  if (i != mCurrentDisplayLevelIndex) {
    mCurrentDisplayLevelIndex = i;
    OnNotifyLevelDisplayChanged(i);
  }
  // Redrawing through a flag merges several changes in one frame into one redraw. It comes after
  // the index check, so a level change is drawn in the same frame.
  if (mChestBoxDirty) {
    RefreshChest();
    mChestBoxDirty = false;
  }
}

int HomeSceneLevelPage::PosX2LevelIndex(float x) const {
  const int n = LevelCount();
  const float c = cellWidth();
  // Written as !(c > 0) so that a NaN pitch is refused along with zero and negative ones.
  if (n <= 0 || !(c > 0.f) || !std::isfinite(x)) return 0;
  // The default rounding mode takes halves to the even neighbour.
  const float nearest = std::nearbyint(std::clamp(-x / c, -1.f, static_cast<float>(n)));
  return std::clamp(static_cast<int>(nearest), 0, n - 1);
}

float HomeSceneLevelPage::LevelIndex2PosX(int index) const { return -cellWidth() * static_cast<float>(index); }

void HomeSceneLevelPage::StopContentTweens() {
  if (RectTransform* content = mScrollContent.get()) Tween::Kill(static_cast<const Object*>(content));
}

void HomeSceneLevelPage::TweenContentTo(float x, float duration) {
  RectTransform* content = mScrollContent.get();
  if (!content) return;
  // The old tween goes first; two at once would both write the content's x.
  StopContentTweens();
  Tween::DOAnchorPosX(content, x, duration).SetEase(Ease::OutSine);
}

void HomeSceneLevelPage::Slide2LevelIndex(int index) {
  const int n = LevelCount();
  if (n == 0) return;
  // Clamping makes a step beyond either end slide back to that end level.
  TweenContentTo(LevelIndex2PosX(std::clamp(index, 0, n - 1)), 0.3f);
}

// Touching down freezes a running slide, so the drag starts from where the content stands.
void HomeSceneLevelPage::OnTouchBGBegin(PointerEventData&) { StopContentTweens(); }

void HomeSceneLevelPage::OnDragBG(PointerEventData& e) {
  RectTransform* content = mScrollContent.get();
  RectTransform* view = ccmapList() ? ccmapList()->rectTransform() : nullptr;
  if (!content || !view || !std::isfinite(e.delta.x)) return;
  Vector2 p = content->anchoredPosition();
  // The content rests between `limit` and 0. Beyond either edge the drag stiffens with the
  // distance: 20 units over, 1 + 0.05 * 20 = 2, so the content follows at half the finger's speed.
  const float limit = view->rect().width - content->rect().width;
  float over = 0.f;
  if (p.x < limit) over = limit - p.x;
  else if (p.x > 0.f) over = p.x;
  p.x += e.delta.x / mCanvasScaleFactor / (1.f + 0.05f * over);
  content->SetAnchoredPosition(p);
}

void HomeSceneLevelPage::OnTouchBGEnd(PointerEventData& e) {
  RectTransform* content = mScrollContent.get();
  if (!content || LevelCount() == 0) return;
  const float x = content->anchoredPosition().x;
  const float d = std::isfinite(e.delta.x) ? e.delta.x : 0.f;
  // The release is projected 16 times the last drag delta ahead, and the level nearest to that
  // point is chosen.
  const float thrown = x + d * 16.f / mCanvasScaleFactor;
  int i = PosX2LevelIndex(thrown);
  // Thrown exactly half way between two levels, the flick decides: the
  // carousel goes on in the direction it was thrown (a flick of a 32nd of a
  // cell from rest moves one level from every level, not only from odd ones).
  const float c = cellWidth();
  const int n = LevelCount();
  // For example, with a pitch of 790 and scale 1, a delta of -24.6875 from level 0 lands on -395,
  // so f is 0.5. Rounding to even would stay on 0; the leftward flick takes the ceiling, 1.
  if (d != 0.f && c > 0.f && std::isfinite(thrown)) {
    const float f = -thrown / c;
    if (f > -1.f && f < static_cast<float>(n) && f - std::floor(f) == 0.5f)
      i = std::clamp(static_cast<int>(d < 0.f ? std::ceil(f) : std::floor(f)), 0, n - 1);
  }
  const float target = LevelIndex2PosX(i);
  // The slide takes 0.0005 s per unit, within 0.3 to 1 s: 790 units take 0.395 s, and 600 or fewer
  // take 0.3 s.
  TweenContentTo(target, std::clamp(std::fabs(target - x) * 0.0005f, 0.3f, 1.f));
}

// Both arrows step from the level nearest at the moment, not from the target of a slide under way.
void HomeSceneLevelPage::OnClickLeft() { Slide2LevelIndex(mCurrentDisplayLevelIndex - 1); }
void HomeSceneLevelPage::OnClickRight() { Slide2LevelIndex(mCurrentDisplayLevelIndex + 1); }

void HomeSceneLevelPage::OnNotifyLevelDisplayChanged(int index) {
  LevelManager* levels = LevelManager::instance();
  const int n = LevelCount();
  if (!levels || index < 0 || index >= n) return;
  Level* level = levels->levels[static_cast<size_t>(index)].get();
  mCurrentLevel = level;
  Show(ccleft(), index > 0);
  Show(ccright(), index < n - 1);
  if (Text* t = ccname_Text()) t->SetText(level->title);
  // Both badges are cleared first so that at most one comes back: an unplayed level is new even
  // when it is also the selected one, and a locked level gets neither.
  Show(ccnewTips(), false);
  Show(cclastPlayTips(), false);
  if (Text* t = ccmaxgametime_Text()) t->SetText("");
  if (level->isLocked()) {
    Show(ccplayNode(), false);
    Show(cclockedNode(), true);
    if (Text* t = cclockInfo_Text()) t->SetText(GameManager::GetText("@2029", {level->index}));
    if (Text* t = cclevelDescription_Text())
      t->SetText(level->template_ && level->template_->description ? level->template_->description->text : std::string());
  } else {
    Show(ccplayNode(), true);
    Show(cclockedNode(), false);
    if (level->playTimes == 0) Show(ccnewTips(), true);
    else if (level == levels->selected()) Show(cclastPlayTips(), true);
    if (Text* t = ccmaxgametime_Text()) {
      // A passed level shows a fixed text instead of its best time. The time is capped at 1e8 so
      // that its conversion to int stays in range; 754.9 seconds reads "12:34".
      if (level->isPassed()) t->SetText(GameManager::GetText("@2057"));
      else if (level->maxGameTime > 0.f)
        t->SetText(GameManager::GetText("@2056", {MinutesSeconds(static_cast<int>(std::min(level->maxGameTime, 1e8f)))}));
    }
  }
  mChestBoxDirty = true;
}

void HomeSceneLevelPage::RefreshChest() {
  Level* level = mCurrentLevel;
  // Locked levels have no chest button, so the icon and red dot are left untouched behind the
  // hidden node.
  if (!level || level->isLocked()) {
    Show(ccchest(), false);
    return;
  }
  Show(ccchest(), true);
  // The red dot and the icon's animation go together and mean a reward can be taken now. The
  // open-chest picture is a separate matter: it waits until all rewards of the level are taken.
  if (level->canGetChestRewards()) {
    Show(ccchestreddot(), true);
    CustomExtension::Display(ccchestIcon_Image(), 0.75f, false, 0.f);
  } else {
    Show(ccchestreddot(), false);
    CustomExtension::StopDisplay(ccchestIcon_Image());
  }
  if (Image* icon = ccchestIcon_Image()) {
    icon->SetSprite(UGUIAtlas::GetSprite(level->hasGetAllChestRewards() ? "chest_rare_open" : "chest_rare_close"));
    icon->SetNativeSize();
  }
}

// Only marks the button; the next Update that runs draws it.
void HomeSceneLevelPage::OnLevelChestRewardsGetted() { mChestBoxDirty = true; }

void HomeSceneLevelPage::OnClickChest() {
  Level* level = mCurrentLevel;
  if (!level) return;
  HomeScenePage* bar = homeScenePage();
  // Without a tab bar or its popup node, the panel opens under the page itself.
  Transform* parent = bar && bar->ccpopupTransform() ? bar->ccpopupTransform() : transform();
  HomeSceneLevelChestRewardsPanel::Create(level, parent);
  // The report counts levels from one, so index 0 is "home_box_1".
  GameManager::TrackClickButton("home_box_" + std::to_string(level->index + 1));
}

void HomeSceneLevelPage::OnTickBySeconds() {
  PlayerManager* players = PlayerManager::instance();
  PlayerData* hero = players ? players->selected() : nullptr;
  if (!hero) return;
  const int stamina = hero->stamina();
  const int maxStamina = hero->maxStamina();
  if (Text* t = ccstaminaValue_Text()) t->SetText(std::to_string(stamina) + "/" + std::to_string(maxStamina));
  // A maximum of zero shows a full bar instead of dividing by zero; 15 of 20 fills 0.75.
  if (Image* bar = ccstaminaProgress_Image())
    bar->SetFillAmount(maxStamina > 0 ? static_cast<float>(stamina) / static_cast<float>(maxStamina) : 1.f);
  if (Text* t = ccstaminaCostValue_Text())
    t->SetColor(stamina < StaminaCost() ? Color{1.f, 0.f, 0.f, 1.f} : Color{1.f, 1.f, 1.f, 1.f});
  if (Text* t = ccstaminaCountdown_Text())
    t->SetText(stamina >= maxStamina ? std::string() : MinutesSeconds(hero->staminaRecoverCountdown()));
}

void HomeSceneLevelPage::OnClickPlay() {
  Level* level = mCurrentLevel;
  PlayerManager* players = PlayerManager::instance();
  PlayerData* hero = players ? players->selected() : nullptr;
  // A second tap while the run is already being loaded must not pay twice.
  if (!level || level->isLocked() || !hero || LoadingScene::Loading) return;
  const int cost = StaminaCost();
  if (hero->stamina() >= cost) {
    // Pay, select, report, go: the stamina event still names the level
    // selected before. The change is asked about first, so one that would
    // be refused costs nothing.
    if (!LoadingScene::CanGotoScene("GameScene", "LoadingScene")) return;
    // A refused payment ends the tap before anything is selected or loaded.
    if (!hero->CostStamina(cost, "startlevel")) return;
    if (LevelManager* levels = LevelManager::instance()) levels->Select(mCurrentDisplayLevelIndex);
    GameManager::TrackClickButton("home_play_enough");
    LoadingScene::GotoScene("GameScene", "LoadingScene");
    // Shows the reduced stamina at once instead of at the next tick.
    OnTickBySeconds();
    return;
  }
  GameManager::TrackClickButton("home_play_noenough");
  // The box may answer after the page is gone, so the callback holds a Ref and does nothing once
  // it is empty.
  Ref<HomeSceneLevelPage> self(this);
  StaminaMessageBox::Create(ccstaminaIconTransform(), [self](PlayerData* player) {
    if (HomeSceneLevelPage* page = self.get()) page->OnStaminaPlayerChanged(player);
  });
}

void HomeSceneLevelPage::OnStaminaPlayerChanged(PlayerData* player) {
  if (!player) return;
  // Selection depends on `getted`, but Check and the move to the hero tab happen for either kind
  // of player.
  if (player->getted) player->Select();
  player->Check();
  if (HomeScenePage* bar = homeScenePage()) bar->SelectItem(HomeCapacity::hero, 0.15f);
}
