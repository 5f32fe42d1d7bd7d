/*
 * Checks the boxes that offer coins, stamina, a magnet or a talent reset in return for a watched
 * advert. A press on "getfree" hands a completion callback to AdPlatform, which stores it; the
 * test then plays the phone's part by calling it with true or false, late, twice or not at all,
 * and compares coins, stamina, reported choices and the popup stack. The game services are static,
 * so the fixture resets them before and after a test. A closed box leaves the stack at the end of
 * the frame, which is why many checks follow a Step.
 */
#include <memory>
#include <vector>

#include "base/ABTestManager.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/PlayerManager.h"
#include "data/TalentManager.h"
#include "frame/CustomExtension.h"
#include "dialogs/OfferBoxes.h"
#include "dialogs/Tips.h"
#include "engine/ui/Image.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "frame/CustomButton.h"
#include "frame/ParticleSystemTarget.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2D.h"
#include "frame/Sound2DKey2AudioProxy.h"
#include "frame/UGUIAtlas.h"
#include "frame/VoskUtils.h"
#include "tests/data/ServicesPlatformStub.h"
#include "tests/dialogs/DialogsTestSupport.h"
#include "tests/frame/PressButton.h"

namespace {

// The phone side of the game services: adverts are answered by the test.
class AdPlatform : public ServicesPlatformStub {
 public:
  AdPlatform() { rewardedAvailable = true; }
  // Completion callbacks in the order the adverts were shown. They are kept after use, so a test
  // can answer an old advert late or the same one twice.
  std::vector<std::function<void(bool)>> shown;
  std::vector<std::string> events;
  void ShowIncentivizedAd(std::function<void(bool)> completed) override { shown.push_back(std::move(completed)); }
  void AnalyticsCustom(const std::string& name, const TrackParams& params) override {
    // The name goes in first and a button click's type after it, so right after a click
    // events.back() is the "type=..." entry.
    events.push_back(name);
    if (name == "zq_button_click")
      if (const auto* t = params.Find("type")) events.push_back("type=" + t->ToString());
  }
};

class OfferBoxTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // The services are reset before Init, so that coins, cool-down and hooks start fresh whatever
    // ran earlier in the process.
    Forget();
    platform = std::make_shared<AdPlatform>();
    GameManager::Init(platform);
    // Set after Init, so that it takes the place of the dialogs' own toast; the texts land in tips
    // for the tests to read.
    GameManager::showTips = [this](const std::string& text, float, float) { tips.push_back(text); };
    // 31 frames of one second each.
    Step(31, 1.f);  // past the advert cool-down of a fresh launch
  }
  void TearDown() override {
    // The hook is static and would outlive the icons a test made, so it goes before the canvas
    // does.
    GameManagerTexts::coinTarget = nullptr;
    SampleSound2D::ResetForTests();
    Forget();
    DialogsTest::TearDown();
  }
  // A sound player, so that played effects can be asked after.
  void HearSounds() {
    engine::GameObject::Create("__voskapplication__")->AddComponent<Sound2D>();
    SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
  }
  static void Forget() {
    GameManager::ResetForTests();
    AttributeNotifier::ResetForTests();
    ABTestManager::ResetForTests();
  }
  // The newest box on the stack, or null when none is open. Press and Label work on it, so opening
  // a second box redirects them.
  engine::GameObject* Top() { return PopupPanel::popups().empty() ? nullptr : PopupPanel::popups().back()->gameObject(); }
  void Press(const char* name) { frame_test::Press(Top(), name); }
  std::string Label(const char* name) {
    auto* t = VoskUtils::FindComponent<engine::Text>(Top(), name);
    // A missing label yields a text that no expectation here asks for, so the comparison fails
    // with a readable message instead of a crash.
    return t ? t->text() : "<none>";
  }

  std::shared_ptr<AdPlatform> platform;
  std::vector<std::string> tips;
};

TEST_F(OfferBoxTest, CoinBoxShowsTheAmountAndGrantsItAfterAWatchedAdvert) {
  const int amount = GameManager::coinGetfree();
  // With an amount of 0 the checks on the grant below would pass without one.
  ASSERT_GT(amount, 0);
  TokenMessageBox::Create();
  EXPECT_EQ(Label("rewardValue"), "+" + CustomExtension::KM(amount));
  const int before = GameManager::coin();
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 1u);
  // The press asks for an advert and pays nothing yet; the coins come with the answer.
  EXPECT_EQ(GameManager::coin(), before);
  platform->shown[0](true);
  EXPECT_EQ(GameManager::coin(), before + amount);
  Step();
  EXPECT_EQ(PopupPanel::popupCount(), 0);
}

TEST_F(OfferBoxTest, WithAdvertsRemovedTheOfferIsGrantedInTheSameFrame) {
  GameManager::SetAdRemoved(true);
  TokenMessageBox::Create();
  const int before = GameManager::coin();
  Press("getfree");
  EXPECT_TRUE(platform->shown.empty());
  // Checked before Step: with no advert to wait for, the grant has happened inside Press itself.
  EXPECT_EQ(GameManager::coin(), before + GameManager::coinGetfree());
  EXPECT_EQ(PopupPanel::popupCount(), 1);  // removed at the end of the frame
  Step();
  EXPECT_EQ(PopupPanel::popupCount(), 0);
}

TEST_F(OfferBoxTest, AFailedAdvertThenCloseReportsFalseOnce) {
  std::vector<bool> chosen;
  // Opened through the base's Create because that call takes the callback that receives the
  // choice.
  MessageBoxGetfree::Create<TokenMessageBox>(TokenMessageBox::kTemplatePath, PopupPanel::PopupLayer(),
                                             [&](bool r) { chosen.push_back(r); });
  const int before = GameManager::coin();
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 1u);
  platform->shown[0](false);
  Step();
  // A failed advert counts as no choice: nothing is reported and the box stays open for another
  // try or a close.
  EXPECT_TRUE(chosen.empty());
  EXPECT_EQ(PopupPanel::popupCount(), 1);
  Press("close");
  Step();
  // Comparing the whole vector checks both the value and that it was reported exactly once.
  EXPECT_EQ(chosen, std::vector<bool>{false});
  EXPECT_EQ(GameManager::coin(), before);
  EXPECT_EQ(PopupPanel::popupCount(), 0);
}

TEST_F(OfferBoxTest, WithoutAHookOfItsOwnAFailedAdvertShowsTheDialogsToast) {
  // A fresh start of the game services takes the dialogs' toast.
  Forget();
  // The same platform object is used again, so shown still fills in one place. The cool-down has
  // started over with the services and must be waited out again.
  GameManager::Init(platform);
  Step(31, 1.f);
  TokenMessageBox::Create();
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 1u);
  platform->shown[0](false);
  // The toast is read before another Step, in the frame of the failed answer.
  ASSERT_NE(Tips::current(), nullptr);
  auto* label = VoskUtils::FindComponent<engine::Text>(Tips::current()->gameObject(), "Text");
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->text().empty());
  EXPECT_EQ(label->text().find('@'), std::string::npos) << label->text();
}

TEST_F(OfferBoxTest, AResultAfterTheBoxIsGoneGrantsOnceAndASecondCallbackNothing) {
  std::vector<bool> chosen;
  MessageBoxGetfree::Create<TokenMessageBox>(TokenMessageBox::kTemplatePath, PopupPanel::PopupLayer(),
                                             [&](bool r) { chosen.push_back(r); });
  const int before = GameManager::coin();
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 1u);
  engine::Destroy(canvas);  // the scene went away while the advert played
  Step();
  // A copy of the callback, called twice below. By now the box is destroyed, so the grant and the
  // report must not depend on it being alive.
  auto result = platform->shown[0];
  result(true);
  EXPECT_EQ(GameManager::coin(), before + GameManager::coinGetfree());
  EXPECT_EQ(chosen, std::vector<bool>{true});
  // The second answer finds the grant already spent: the coins stay at one payment and chosen
  // keeps its single true.
  result(true);
  Step();
  EXPECT_EQ(GameManager::coin(), before + GameManager::coinGetfree());
  EXPECT_EQ(chosen, std::vector<bool>{true});
}

// Declining while the advert is under way is the box's one choice; the
// advert that then ends well still pays its coins, for it was watched.
TEST_F(OfferBoxTest, ACloseWhileTheAdvertPlaysIsTheOneChoiceReported) {
  std::vector<bool> chosen;
  MessageBoxGetfree::Create<TokenMessageBox>(TokenMessageBox::kTemplatePath, PopupPanel::PopupLayer(),
                                             [&](bool r) { chosen.push_back(r); });
  const int before = GameManager::coin();
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 1u);
  // No Step between these presses: the closing box stays on the stack until the frame ends, so
  // Top() still finds it and the repeated presses really reach it.
  Press("close");
  Press("close");
  Press("getfree");  // closing: no second advert
  EXPECT_EQ(platform->shown.size(), 1u);
  // The box is closing but not yet destroyed. The answer adds the coins, while chosen keeps the
  // false from the close and gets no true after it.
  platform->shown[0](true);
  Step();
  EXPECT_EQ(chosen, std::vector<bool>{false});
  EXPECT_EQ(GameManager::coin(), before + GameManager::coinGetfree());
  EXPECT_EQ(PopupPanel::popupCount(), 0);
}

// The first advert never ends (no answer ever comes); pressing again shows
// another, which pays once; the first one's answer, if it comes at last,
// pays nothing.
TEST_F(OfferBoxTest, AnAdvertThatNeverEndsLeavesTheNextPressToPayOnce) {
  const int before = GameManager::coin();
  const int amount = GameManager::coinGetfree();
  TokenMessageBox::Create();
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 1u);
  Step(5);
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 2u) << "the second press shows an advert";
  // The second press must not be turned away with a toast while the first advert is still
  // unanswered.
  EXPECT_TRUE(tips.empty());
  platform->shown[1](true);
  // Answered twice on purpose; one amount is paid.
  platform->shown[1](true);
  EXPECT_EQ(GameManager::coin(), before + amount);
  Step();
  EXPECT_EQ(PopupPanel::popupCount(), 0);
  // The late answer to the first advert arrives after the second has paid, so the total stays at
  // before + amount.
  platform->shown[0](true);
  EXPECT_EQ(GameManager::coin(), before + amount);
}

// A watched advert sends the grant flying from the box: coins to the coin
// box with their sound, stamina to the caller's target with its own.
TEST_F(OfferBoxTest, GrantsFlyFromTheBoxToTheirCounterWithTheirSound) {
  HearSounds();
  auto* coinIcon = engine::GameObject::Create("coinIcon", canvas->transform(), true);
  coinIcon->transform()->SetPosition({600, 1200, 0});
  // coinTarget stays set until TearDown. Holding a Ref makes it return null once the icon is
  // destroyed, where a raw pointer would dangle.
  engine::Ref<engine::Transform> coinRef(coinIcon->transform());
  GameManagerTexts::coinTarget = [coinRef] { return coinRef.get(); };
  auto* staminaIcon = engine::GameObject::Create("staminaIcon", canvas->transform(), true);
  staminaIcon->transform()->SetPosition({100, 1200, 0});
  TalentManager* talents = TalentManager::instance();
  // The talent reset case upgrades the first talent field, so there must be one.
  ASSERT_TRUE(talents && !talents->talentFields.empty());

  // A row says how to open the box, which child the flight starts from, the name of the effect
  // object, the counter it flies to and the sound key it plays.
  const struct {
    const char* box;
    std::function<void()> open;
    const char* from;
    const char* effect;
    engine::Transform* to;
    const char* sound;
  } cases[] = {
      {"coins", [] { TokenMessageBox::Create(); }, "icon", "gold", coinIcon->transform(), "2003"},
      {"stamina", [&] { StaminaMessageBox::Create(staminaIcon->transform(), nullptr); }, "icon", "stamina2",
       staminaIcon->transform(), "2002"},
      {"talent reset",
       [&] {
         // Buys something first, so that the reset has coins to give back.
         ASSERT_TRUE(talents->talentFields[0]->Upgrade());
         TalentResetMessageBox::Create();
       },
       "Image", "gold", coinIcon->transform(), "2003"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    c.open();
    Step();
    engine::GameObject* from = VoskUtils::FindGameObjectByNameInAllChildren(Top(), c.from);
    ASSERT_NE(from, nullptr);
    const engine::Vector3 start = from->transform()->position();
    // shown keeps growing over the three cases, so the new advert is counted from here and
    // answered through back().
    const size_t asked = platform->shown.size();
    Press("getfree");
    ASSERT_EQ(platform->shown.size(), asked + 1);
    // Nothing flies before the answer, which also proves that the object found below belongs to
    // this grant.
    EXPECT_EQ(engine::GameObject::Find(c.effect), nullptr);
    platform->shown.back()(true);
    engine::GameObject* flight = engine::GameObject::Find(c.effect);
    ASSERT_NE(flight, nullptr);
    auto* pull = flight->GetComponent<ParticleSystemTarget>();
    ASSERT_NE(pull, nullptr);
    EXPECT_EQ(pull->Target.get(), c.to);
    // Compared before a frame passes, while the effect is still where it was created: at the
    // position the icon had before the press.
    EXPECT_EQ(flight->transform()->position(), start);
    EXPECT_NE(SampleSound2D::QueryEffect(c.sound), nullptr);
    Step();
    EXPECT_EQ(PopupPanel::popupCount(), 0);
    // The coins and talent reset cases share the effect name "gold" and the sound "2003". Removing
    // both here keeps a leftover from one case from satisfying, or failing, the next.
    engine::DestroyImmediate(flight);
    SampleSound2D::StopAllEffect();
  }
}

// The stamina box's icon keeps bobbing and pulsing while the box is open.
TEST_F(OfferBoxTest, TheStaminaIconPulsesAndBobsWhileTheBoxIsOpen) {
  StaminaMessageBox::Create(nullptr, nullptr);
  auto* icon = VoskUtils::FindComponent<engine::Image>(Top(), "icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->material(), UGUIMaterial::highlight());
  EXPECT_FLOAT_EQ(icon->color().r, 0.5f);
  const float y = icon->rectTransform()->anchoredPosition().y;
  // 18 frames of 1/60 s are 0.3 s. By then the red channel has risen from 0.5 to somewhere above
  // 0.52 and at most 0.6, and the icon has moved up by more than 1 unit.
  Step(18, 1.f / 60.f);
  EXPECT_GT(icon->color().r, 0.52f);
  EXPECT_LE(icon->color().r, 0.6f);
  EXPECT_GT(icon->rectTransform()->anchoredPosition().y, y + 1.f);
}

TEST_F(OfferBoxTest, MagnetIsFreeTheFirstTimeAndGivesTimeBackWhenItCloses) {
  int used = 0;
  MagnetMessageBox::Create([&] { ++used; });
  // The box stops game time while it is open, so the checks on timeScale tell whether it has
  // really gone.
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
  EXPECT_TRUE(VoskUtils::FindGameObjectByNameInAllChildren(Top(), "tryonce")->activeSelf());
  EXPECT_FALSE(VoskUtils::FindGameObjectByNameInAllChildren(Top(), "getfree")->activeSelf());
  Press("tryonce");
  EXPECT_EQ(used, 1);
  // The free try counts as a use. That count is what makes the next box hide "tryonce" and ask for
  // an advert.
  EXPECT_EQ(GameManager::magnetTimes(), 1);
  EXPECT_TRUE(platform->shown.empty());
  EXPECT_EQ(platform->events.back(), "type=pop_magnet_tryfree");
  Step();
  // Time runs again after the Step, when the closed box has been removed.
  EXPECT_EQ(engine::Time::timeScale(), 1.f);

  // From then on the magnet costs an advert; a failed one keeps time stopped.
  MagnetMessageBox::Create([&] { ++used; });
  EXPECT_FALSE(VoskUtils::FindGameObjectByNameInAllChildren(Top(), "tryonce")->activeSelf());
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 1u);
  platform->shown[0](false);
  Step();
  EXPECT_EQ(engine::Time::timeScale(), 0.f);
  // A failed advert runs no action, so the count is still the 1 from the free try.
  EXPECT_EQ(used, 1);
  Press("getfree");
  ASSERT_EQ(platform->shown.size(), 2u);
  platform->shown[1](true);
  EXPECT_EQ(used, 2);
  EXPECT_EQ(GameManager::magnetTimes(), 2);
  Step();
  EXPECT_EQ(engine::Time::timeScale(), 1.f);

  // Declining uses nothing.
  MagnetMessageBox::Create([&] { ++used; });
  Press("close");
  Step();
  EXPECT_EQ(engine::Time::timeScale(), 1.f);
  // Still the two uses from before: one free and one paid with an advert.
  EXPECT_EQ(GameManager::magnetTimes(), 2);
}

TEST_F(OfferBoxTest, TalentResetRefundsWhatWasBought) {
  TalentManager* talents = TalentManager::instance();
  ASSERT_NE(talents, nullptr);
  ASSERT_FALSE(talents->talentFields.empty());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(talents->talentFields[0]->Upgrade());
  // Read before the reset, which brings the total back to 0.
  const int refund = talents->totalUpgradeCost();
  ASSERT_GT(refund, 0);
  // Read after the three upgrades, so whatever they did to the coins is not mistaken for part of
  // the refund.
  const int before = GameManager::coin();
  TalentResetMessageBox::Create();
  Press("getfree");
  platform->shown.at(0)(true);
  EXPECT_EQ(GameManager::coin(), before + refund);
  EXPECT_EQ(talents->totalUpgradeCost(), 0);
}

}  // namespace

namespace {

// Drains every hero down to `left` stamina (those with less keep theirs).
void DrainTo(int left) {
  for (auto& p : PlayerManager::instance()->players) {
    const int s = p->stamina();
    // Keeps the cost above zero. With left 4, a hero at 20 pays 16, and a hero at 4 or less is
    // skipped.
    if (s > left) {
      ASSERT_TRUE(p->CostStamina(s - left, "test"));
    }
  }
}

TEST_F(OfferBoxTest, StaminaBoxOffersTheFirstUnlockedHeroWithEnoughStaminaAndRefillsTheSelectedOne) {
  PlayerManager* players = PlayerManager::instance();
  ASSERT_NE(players, nullptr);
  const ConstantTemplate* c = GameManager::config()->constant;
  const int cost = c->levelStaminaCost;
  // With a cost of 0 the test would call DrainTo(-1) and ask heroes for more stamina than they
  // have.
  ASSERT_GT(cost, 0);
  // The first unlocked hero in list order, the one the box is expected to offer. The list keeps
  // ownership; this pointer just borrows.
  PlayerData* first = nullptr;
  for (auto& p : players->players) {
    if (!p->locked()) {
      first = p.get();
      break;
    }
  }
  ASSERT_NE(first, nullptr);

  // Everyone short: no change-hero offer.
  DrainTo(cost - 1);
  StaminaMessageBox::Create(nullptr, nullptr);
  auto* box = dynamic_cast<StaminaMessageBox*>(PopupPanel::popups().back());
  ASSERT_NE(box, nullptr);
  // At cost - 1 or less no hero can pay for a level, so there is none to offer and the node stays
  // hidden.
  EXPECT_EQ(box->canUsePlayer(), nullptr);
  EXPECT_FALSE(VoskUtils::FindGameObjectByNameInAllChildren(Top(), "changeHeroNode")->activeSelf());
  EXPECT_EQ(Label("rewardValue"), "+" + std::to_string(c->staminaRecover));

  // A watched advert refills the selected hero, without a cap.
  PlayerData* selected = players->selected();
  const int before = selected->stamina();
  Press("getfree");
  platform->shown.at(0)(true);
  EXPECT_EQ(selected->stamina(), before + c->staminaRecover);
  Step();

  // Exactly the cost is enough; the change-hero action gets that hero.
  DrainTo(cost - 1);
  // Tops the hero up to the cost exactly: with a cost of 5 and 2 left, it gets 3.
  first->RecoverStamina(cost - first->stamina(), "test");
  std::vector<PlayerData*> changed;
  StaminaMessageBox::Create(nullptr, [&](PlayerData* p) { changed.push_back(p); });
  EXPECT_TRUE(VoskUtils::FindGameObjectByNameInAllChildren(Top(), "changeHeroNode")->activeSelf());
  // Emptied so that back() below can only come from the press that follows.
  platform->events.clear();
  Press("changeHero");
  EXPECT_EQ(changed, std::vector<PlayerData*>{first});
  EXPECT_EQ(platform->events.back(), "type=pop_stamina_change");
  Step();
  EXPECT_EQ(PopupPanel::popupCount(), 0);
}

}  // namespace
