// The coin box: one at a time, the balance in short form, a flash at every
// change, and gone with its object.
#include <string>

#include "data/GameManagerTexts.h"
#include "engine/core/GameObject.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "frame/UGUIAtlas.h"
#include "home/TokenBox.h"
#include "tests/home/HomeTestSupport.h"

namespace {

using engine::GameObject;

// Both helpers go through TokenBox::instance(), so a box with its nodes must exist when they are
// called.
class TokenBoxTest : public home_test::HomeTest {
 protected:
  std::string Shown() { return TokenBox::instance()->cccoinCount_Text()->text(); }
  // Red stands for the gray of the icon: 0.75 when a flash starts, 0.5 at rest.
  float IconBrightness() { return TokenBox::instance()->cccoinIcon_Image()->color().r; }
};

TEST_F(TokenBoxTest, OneBoxAtATimeWhateverTheParent) {
  GameObject* other = GameObject::Create("other", canvas->transform(), true);
  TokenBox* box = TokenBox::Create(canvas->transform());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(TokenBox::instance(), box);
  // A second Create returns the living box and ignores the new parent, which therefore gets no
  // child.
  EXPECT_EQ(TokenBox::Create(other->transform()), box);
  EXPECT_EQ(other->transform()->childCount(), 0);
  EXPECT_EQ(canvas->GetComponentsInChildren<TokenBox>(true).size(), 1u);
  ASSERT_NE(box->cccoinIconTransform(), nullptr) << "the flying coins' target";
  ASSERT_TRUE(GameManagerTexts::coinTarget) << "the box registers itself for the coins";
  EXPECT_EQ(GameManagerTexts::coinTarget(), box->cccoinIconTransform());

  engine::Destroy(box->gameObject());
  // Destroy takes effect with the frame, so the instance and the coin target are checked only
  // after it.
  Step();
  EXPECT_EQ(TokenBox::instance(), nullptr);
  EXPECT_FALSE(GameManagerTexts::coinTarget) << "and leaves with its object";
  GameManager::SetCoin(77);  // no handler of a gone box runs
  TokenBox* again = TokenBox::Create(other->transform());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->transform()->parent(), other->transform());
  EXPECT_EQ(Shown(), "77");
}

TEST_F(TokenBoxTest, ShowsTheBalanceInShortFormAndFlashesAtEveryChange) {
  GameManager::SetCoin(200);
  ASSERT_NE(TokenBox::Create(canvas->transform()), nullptr);
  EXPECT_EQ(Shown(), "200") << "the balance at creation";
  EXPECT_NEAR(IconBrightness(), 0.75f, 1e-4f) << "with a flash";

  struct Case {
    int balance;
    const char* shown;
  };
  // 1000 and 1001 both read "1K", so that step proves the flash follows the balance and not the
  // text. 1250 keeps its decimals, and a negative balance keeps its sign.
  const Case cases[] = {{999, "999"}, {1000, "1K"}, {1001, "1K"}, {1250, "1.25K"}, {2500000, "2.5M"}, {-5, "-5"}};
  for (const Case& c : cases) {
    Step(30);  // the flash is long over
    // Each case has to start from rest, or the brightness seen after SetCoin could be left over
    // from the case before.
    ASSERT_NEAR(IconBrightness(), 0.5f, 1e-4f);
    GameManager::SetCoin(c.balance);
    EXPECT_EQ(Shown(), c.shown) << c.balance;
    EXPECT_NEAR(IconBrightness(), 0.75f, 1e-4f) << "even when the text stays the same: " << c.balance;
  }
  // The last case left -5, so adding 250 gives 245. This covers AddCoin, where the loop used
  // SetCoin. No Step is needed, as the text changes within the call.
  GameManager::AddCoin(250, "test");
  EXPECT_EQ(Shown(), "245");
}

TEST_F(TokenBoxTest, HideAndShowChangeOnlyTheAlpha) {
  TokenBox* box = TokenBox::Create(canvas->transform());
  ASSERT_NE(box, nullptr);
  auto* group = box->GetComponent<engine::CanvasGroup>();
  ASSERT_NE(group, nullptr);
  // Hiding leaves the object active, so its coin handler goes on working.
  box->Hide();
  EXPECT_EQ(group->alpha(), 0.f);
  GameManager::SetCoin(1500);
  EXPECT_EQ(Shown(), "1.5K") << "it keeps counting while hidden";
  box->Show();
  EXPECT_EQ(group->alpha(), 1.f);
  EXPECT_TRUE(box->gameObject()->activeSelf());
}

TEST_F(TokenBoxTest, ABoxWithoutItsNodesStillCounts) {
  // A bare box (no template): nothing to draw, nothing breaks.
  GameObject* bare = GameObject::Create("TokenBox", canvas->transform(), true);
  // Adding the component is enough to register the box, so the Create below finds it and builds no
  // second one.
  TokenBox* box = bare->AddComponent<TokenBox>();
  EXPECT_EQ(TokenBox::instance(), box);
  GameManager::SetCoin(12);
  EXPECT_EQ(TokenBox::Create(canvas->transform()), box);
}

}  // namespace
