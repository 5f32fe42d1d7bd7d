/*
 * Checks the texts built from attribute, skill and card rows, the effects put on an image, and the
 * sprite cache. The text tests load small hand-written tables in which @1 to @4 refer to rows of
 * the string table. The image tests run on a real interface and step frames, switching the time
 * scale to 0 to tell effects on the game clock from those in real time.
 */
#include "data/Tables.h"
#include "engine/tween/Tween.h"
#include "frame/CustomExtension.h"
#include "frame/UGUIAtlas.h"
#include "tests/data/TableFixture.h"
#include "tests/engine/ui/UiTest.h"

using namespace engine;

namespace {
class DescriptionTest : public TableFixture {
 protected:
  void SetUp() override {
    TableFixture::SetUp();
    // Fields are split by %^% and rows by %-% with a line break, so the text of @2 is "Damage
    // +{0}" without a percent sign. The sign seen in the results comes from the number put in.
    Load({{"StringTemplate",
           "@1%^%Damage {0}%-%\n@2%^%Damage +{0}%-%\n@3%^%Orbiting blades%-%\n@4%^%Speed {0}"},
          {"AttributeUnitTemplate",
           "a_up%^%atk%^%t%^%%^%1%^%@2%^%@1%^%scaleup%^%2%-%\n"
           "a_base%^%atk%^%t%^%%^%1%^%@2%^%@1%^%base_scaledown%^%1%-%\n"
           "a_plus%^%atk%^%t%^%%^%1%^%@2%^%@1%^%plus%^%0%-%\n"
           "a_none%^%atk%^%t%^%%^%1%^%@2%^%@4%^%None%^%0%-%\n"
           "a_bad%^%atk%^%t%^%%^%1%^%@2%^%@1%^%sideways%^%0"},
          {"SkillTemplate", "sk_blades%^%auto%^%@3%^%Entities/Skills/OrbitBlades%^%"},
          {"CardTemplate",
           "c_attr%^%G25%^%attribute%^%1%^%1%^%100%^%%^%%^%%^%%^%,c_skill,,c_attr,%^%%^%a_up%^%0.155,2%-%\n"
           "c_skill%^%G26%^%skill%^%1%^%2%^%100%^%%^%%^%%^%%^%c_attr,c_gone%^%sk_blades%^%a_up%^%0.1%-%\n"
           "c_empty%^%G27%^%attribute%^%1%^%3%^%100%^%%^%%^%%^%%^%%^%%^%%^%%-%\n"
           "c_novalue%^%G27%^%attribute%^%1%^%3%^%100%^%%^%%^%%^%%^%%^%%^%a_plus%^%x"}});
  }
};

class ImageEffectTest : public ui_test::UiTest {};
}  // namespace

TEST_F(DescriptionTest, AttributeTextsByAlgorithm) {
  struct Case {
    const char* row;
    float value;
    const char* text;
  };
  // The plus sign belongs to the row's text and stays whatever the value is, so -0.2 reads
  // "+-20%". Without a known algorithm the placeholder is filled with nothing.
  const Case cases[] = {
      {"a_up", 0.155f, "Damage +15%"},   // truncated: 15.5 gives 15
      {"a_base", -0.2f, "Damage +-20%"},
      {"a_plus", 2500.f, "Damage +2.5K"},
      {"a_none", 3.f, "Damage +"},       // no algorithm: the empty text
      {"a_bad", 3.f, "Damage +"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CustomExtension::IncrementDescription(AttributeUnitTemplate::Tem(c.row), c.value), c.text) << c.row;
  // The plain description shows the value in the short number form and not as a percentage, even
  // for a scaling row: 1500 becomes 1.5K.
  EXPECT_EQ(CustomExtension::Description(AttributeUnitTemplate::Tem("a_up"), 1500.f), "Damage 1.5K");
  EXPECT_EQ(CustomExtension::Description(AttributeUnitTemplate::Tem("a_none"), 7.f), "Speed 7");
  // A percentage too large for an int stops at 2147483647 instead of overflowing, and a null row
  // gives an empty text.
  EXPECT_EQ(CustomExtension::IncrementDescription(AttributeUnitTemplate::Tem("a_up"), 1e30f), "Damage +2147483647%");
  EXPECT_EQ(CustomExtension::IncrementDescription(nullptr, 1.f), "");
}

TEST_F(DescriptionTest, CardTextsAndFollowUps) {
  // This card has both a skill and an attribute; the attribute would have given "Damage +10%".
  EXPECT_EQ(CustomExtension::Description(CardTemplate::Tem("c_skill")), "Orbiting blades") << "the skill comes first";
  EXPECT_EQ(CustomExtension::Description(CardTemplate::Tem("c_attr")), "Damage +15%") << "the first of the values";
  EXPECT_EQ(CustomExtension::Description(CardTemplate::Tem("c_empty")), "NOT CONFIGURED!");
  // The value "x" is no number, so the text is built with 0 and one line is logged.
  EXPECT_EQ(CustomExtension::Description(CardTemplate::Tem("c_novalue")), "Damage +0");
  EXPECT_EQ(logs->Count("'c_novalue' has no value"), 1u);

  auto next = CustomExtension::GetSubsequentCards(CardTemplate::Tem("c_attr"));
  // The list "c_skill,,c_attr," has two empty items, one in the middle and one at the end, and a
  // card may name itself.
  ASSERT_EQ(next.size(), 2u) << "empty items are skipped";
  EXPECT_EQ(next[0], CardTemplate::Tem("c_skill"));
  EXPECT_EQ(next[1], CardTemplate::Tem("c_attr"));
  auto withGap = CustomExtension::GetSubsequentCards(CardTemplate::Tem("c_skill"));
  ASSERT_EQ(withGap.size(), 2u);
  // Callers must check each entry for null, because an unknown key keeps its place in the list.
  EXPECT_EQ(withGap[1], nullptr) << "a key without a row leaves an empty entry";
  EXPECT_TRUE(CustomExtension::GetSubsequentCards(CardTemplate::Tem("c_empty")).empty());
}

TEST_F(ImageEffectTest, PulseFlashGrayAndFlowingLightOnTheSharedMaterials) {
  Image* icon = Box("icon", {100, 100}, {64, 64});
  icon->SetSpriteByName("icon_coin");
  RectTransform* rt = icon->rectTransform();
  const float y0 = rt->anchoredPosition().y;

  // The pulse starts from half gray, which is also the colour that StopDisplay and the end of a
  // flash return to.
  CustomExtension::Display(icon, 0.9f, true, 0.f);
  EXPECT_EQ(icon->material(), UGUIMaterial::highlight());
  EXPECT_EQ(icon->color(), Color(0.5f, 0.5f, 0.5f, 1.f));
  Step(18);  // 0.3 s: half of the pulse, part of the bob
  EXPECT_GT(icon->color().r, 0.6f);
  EXPECT_GT(rt->anchoredPosition().y, y0 + 1.f);
  Time::SetTimeScale(0.f);
  Color held = icon->color();
  Step(10);
  EXPECT_EQ(icon->color(), held) << "the pulse runs on the game clock";
  Time::SetTimeScale(1.f);

  CustomExtension::Display(icon, 0.8f, false, 0.f);
  // The pulse is tweened on the image and the bob on its RectTransform. They are separate targets,
  // so a new Display without a bob replaces the first and leaves the second running.
  EXPECT_TRUE(Tween::IsTweening(static_cast<const Object*>(rt))) << "the earlier bob goes on";
  CustomExtension::StopDisplay(icon);
  EXPECT_EQ(icon->color(), Color(0.5f, 0.5f, 0.5f, 1.f));
  EXPECT_FALSE(Tween::IsTweening(static_cast<const Object*>(icon)));

  CustomExtension::Flash(icon, 1.f);
  EXPECT_EQ(icon->color(), Color::white());
  Time::SetTimeScale(0.f);
  // 12 steps are 0.2 s of real time, enough for the fade to finish although the game clock stands
  // still.
  Step(12);
  EXPECT_NEAR(icon->color().r, 0.5f, 0.01f) << "a flash fades back in real time";
  Time::SetTimeScale(1.f);

  CustomExtension::Gray(icon);
  EXPECT_EQ(icon->material(), UGUIMaterial::gray());
  EXPECT_EQ(icon->color(), Color::black());

  CustomExtension::Fluxay(icon);
  ASSERT_NE(UGUIMaterial::fluxay(), nullptr);
  EXPECT_EQ(icon->material(), UGUIMaterial::fluxay()) << "the shared material itself";
  Vector4 texel = CustomExtension::TexelSize(icon);
  // The material is shared, so the vector written for this image is the one value held for each
  // image that uses it.
  EXPECT_EQ(UGUIMaterial::fluxay()->GetVector("_TexelSize"), texel);
  const Sprite& s = *icon->sprite();
  // Despite its name the vector holds the sprite's rect as fractions of its texture: x is the left
  // edge and w the height.
  EXPECT_FLOAT_EQ(texel.x, s.rect.x / s.texture->width());
  EXPECT_FLOAT_EQ(texel.w, s.rect.height / s.texture->height());
  float offset = UGUIMaterial::fluxay()->GetFloat("_FluxayOffset");
  Step(10);
  EXPECT_LT(UGUIMaterial::fluxay()->GetFloat("_FluxayOffset"), offset) << "the light sweeps across";
  for (auto* m : {UGUIMaterial::gray().get(), UGUIMaterial::hue().get(), UGUIMaterial::solid().get()}) EXPECT_NE(m, nullptr);
}

TEST_F(ImageEffectTest, SpritesAreAskedOfTheAtlasOncePerName) {
  auto coin = UGUIAtlas::GetSprite("icon_coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->name, "icon_coin");
  EXPECT_EQ(UGUIAtlas::GetSprite(UGUIAtlas::AtlasType::game, "icon_coin"), coin);
  EXPECT_EQ(UGUIAtlas::GetSprite("no_such_sprite"), nullptr);
  // The second request finds the stored null, so the atlas is not asked again and the name is
  // logged once at most.
  EXPECT_EQ(UGUIAtlas::GetSprite("no_such_sprite"), nullptr);
  auto& info = UGUIAtlas::atlas.at(UGUIAtlas::AtlasType::game);
  EXPECT_NE(info.spriteAtlas, nullptr);
  EXPECT_EQ(info.sprites.count("no_such_sprite"), 1u) << "a missing name is kept as nothing";
  EXPECT_LE(logs->Count("no_such_sprite"), 1u);
}
