// Layers by name, renderer layers, skin rebinding and camera snapshots.
#include <climits>

#include "engine/gfx/Texture.h"
#include "engine/physics/LayerMask.h"
#include "engine/ui/Image.h"
#include "engine/world/Camera.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ShadowRenderer.h"
#include "engine/world/SkinnedMeshRenderer.h"
#include "engine/world/SpriteRenderer.h"
#include "engine/world/WorldSprite.h"
#include "frame/VoskUtils.h"
#include "tests/support/EngineTest.h"

using namespace engine;

namespace {

// Builds small object trees under three extra layer names. The numbers 3, 8 and 31 give the mask
// bits 8, 256 and the sign bit.
class VoskUtilsSceneTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    LayerMask::SetLayerName(3, "Units");
    LayerMask::SetLayerName(8, "Effects");
    LayerMask::SetLayerName(31, "Top");
  }
  void TearDown() override {
    // Layer names and sprite atlases are held statically, so they are reset here and do not reach
    // the next test.
    LayerMask::ResetNames();
    SpriteAtlases::Clear();
    EngineTest::TearDown();
  }
  // A null parent makes a root object. The position is relative to the parent, so offsets add up
  // along the tree.
  static GameObject* Make(const char* name, GameObject* parent, Vector3 localPosition = {}) {
    GameObject* go = GameObject::Create(name, parent ? parent->transform() : nullptr);
    go->transform()->SetLocalPosition(localPosition);
    return go;
  }
};

TEST_F(VoskUtilsSceneTest, NameToLayerOrsTheBitsOfKnownNames) {
  struct Case {
    std::vector<std::string> names;
    int mask;
  };
  // Units is layer 3 and Effects layer 8, so together they give 8 + 256 = 264. Bits are combined
  // with OR, so naming Units twice still gives 8, not 16. Layer 31 sets the sign bit, which makes
  // the mask INT_MIN.
  const Case cases[] = {
      {{"Units", "Effects"}, 264},
      {{}, 0},
      {{"Default"}, 1},
      {{"Units", "Units"}, 8},
      {{"Units", "no such layer", "Effects"}, 264},  // skipped, not a shift by -1
      {{"no such layer"}, 0},
      {{""}, 0},
      {{"Top"}, INT_MIN},
      {{"Water", "UI"}, 48},
  };
  for (const Case& c : cases) {
    std::string label;
    for (const auto& n : c.names) label += "[" + n + "]";
    EXPECT_EQ(VoskUtils::NameToLayer(c.names), c.mask) << label;
  }
}

TEST_F(VoskUtilsSceneTest, SetAllRenderersLayerMovesTheObjectsOfActiveRenderersOnly) {
  GameObject* root = Make("unit", nullptr);
  root->AddComponent<SpriteRenderer>();
  // Has no renderer and must keep layer 0, yet its child has one and must change, so the search
  // has to go on below objects that do not match.
  GameObject* plain = Make("plain", root);
  GameObject* shadow = Make("shadow", plain);
  shadow->AddComponent<ShadowRenderer>();
  GameObject* beam = Make("beam", root);
  beam->AddComponent<LineRenderer>()->SetEnabled(false);  // disabled still counts
  GameObject* hidden = Make("hidden", root);
  hidden->AddComponent<ShadowRenderer>();
  // Hiding the object takes its renderer out of the search, unlike the disabled renderer above,
  // whose object is still active.
  hidden->SetActive(false);
  GameObject* label = GameObject::Create("label", root->transform(), true);
  label->AddComponent<Image>();  // interface graphics are not renderers

  VoskUtils::SetAllRenderersLayer(root, "Effects");
  EXPECT_EQ(root->layer(), 8);
  EXPECT_EQ(shadow->layer(), 8);
  EXPECT_EQ(beam->layer(), 8);
  EXPECT_EQ(plain->layer(), 0);
  EXPECT_EQ(hidden->layer(), 0);
  EXPECT_EQ(label->layer(), 0);

  // An unknown layer changes nothing (rather than falling back to layer 0).
  VoskUtils::SetAllRenderersLayer(root, "Nowhere");
  EXPECT_EQ(root->layer(), 8);
  EXPECT_EQ(shadow->layer(), 8);
  EXPECT_EQ(logs->Count("no layer named 'Nowhere'"), 1u);
  // A null root has to be accepted quietly; the test only needs this call to return.
  VoskUtils::SetAllRenderersLayer(nullptr, "Effects");
}

TEST_F(VoskUtilsSceneTest, Skin2SkeletonRebindsByNameAndKeepsTheSlotsOfUnmatchedBones) {
  // The avatar stands at x = 5, the armour 1 further along and the mesh 1 higher, so the mesh
  // starts at (6, 1, 0) in the world.
  GameObject* avatar = Make("avatar", nullptr, {5, 0, 0});
  GameObject* hips = Make("hips", Make("rig", avatar));
  GameObject* spine = Make("spine", hips);
  GameObject* head = Make("head", spine);

  GameObject* armour = Make("armour", avatar, {1, 0, 0});
  GameObject* oldHips = Make("hips", Make("bones", armour));
  GameObject* oldSpine = Make("spine", oldHips);
  GameObject* oldCape = Make("cape", oldSpine);
  GameObject* mesh = Make("mesh", armour, {0, 1, 0});
  auto* skin = mesh->AddComponent<SkinnedMeshRenderer>();
  // The slots are out of hierarchy order on purpose. Mesh vertices refer to bones by slot number,
  // so each replacement must land in the slot of its namesake.
  skin->bones = {oldSpine->transform(), oldCape->transform(), oldHips->transform()};
  skin->rootBone = oldHips->transform();

  // The skeleton comes in a different order from the slots and with a null entry, so bones have to
  // be matched by name and the null passed over.
  SkinnedMeshRenderer* r =
      VoskUtils::Skin2Skeleton(armour, {head->transform(), spine->transform(), hips->transform(), nullptr});
  ASSERT_EQ(r, skin);
  ASSERT_EQ(r->bones.size(), 3u) << "bone indices of the mesh stay as they were";
  EXPECT_EQ(r->bones[0].get(), spine->transform());
  EXPECT_EQ(r->bones[1].get(), oldCape->transform()) << "no namesake: the slot keeps its bone";
  EXPECT_EQ(r->bones[2].get(), hips->transform());
  EXPECT_EQ(r->rootBone.get(), hips->transform());
  EXPECT_EQ(mesh->transform()->parent(), avatar->transform());
  // The mesh now hangs directly under the avatar but has not moved: 5 + 1 along x and 1 along y,
  // as before.
  EXPECT_EQ(mesh->transform()->position(), Vector3(6, 1, 0));

  // The reference turns false once its object is destroyed, which the raw pointer could not show.
  Ref<GameObject> armourRef(armour);
  Step();
  EXPECT_FALSE(armourRef) << "the rest of the skin object goes at the end of the frame";
  EXPECT_FALSE(r->bones[1]) << "its old bone went with it";
  ASSERT_TRUE(Ref<SkinnedMeshRenderer>(r));
  EXPECT_EQ(r->bones[0].get(), spine->transform());
}

TEST_F(VoskUtilsSceneTest, Skin2SkeletonWithoutAMeshOrWithTheMeshOnTheSkinObjectItself) {
  GameObject* bare = Make("bare", nullptr);
  Make("child", bare);
  // Without a mesh the result is null and the object is left alone; it is still there after the
  // frame stepped at the end.
  EXPECT_EQ(VoskUtils::Skin2Skeleton(bare, {}), nullptr);
  EXPECT_EQ(VoskUtils::Skin2Skeleton(nullptr, {}), nullptr);
  EXPECT_EQ(logs->Count("no skinned mesh under 'bare'"), 1u);

  GameObject* parent = Make("parent", nullptr);
  GameObject* target = Make("hips", parent);
  // Here the mesh sits on the skin object itself, so destroying that object as in the test above
  // would take the returned mesh with it.
  GameObject* self = Make("self", parent);
  auto* skin = self->AddComponent<SkinnedMeshRenderer>();
  // The old root bone shares its name with the target outside, so the check below can tell the two
  // apart only by address.
  skin->rootBone = Make("hips", self)->transform();
  EXPECT_EQ(VoskUtils::Skin2Skeleton(self, {target->transform()}), skin);
  EXPECT_EQ(skin->rootBone.get(), target->transform());
  Step();
  EXPECT_TRUE(Ref<GameObject>(bare));
  EXPECT_TRUE(Ref<SkinnedMeshRenderer>(skin)) << "the mesh returned is never destroyed";
  EXPECT_EQ(self->transform()->parent(), parent->transform());
}

// An orthographic camera 2 units from the centre to the top edge; a 160 x 80
// picture is then 8 x 4 units.
TEST_F(VoskUtilsSceneTest, SnapshootDrawsTheWorldAtThePicturesSize) {
  UseResourcesRoot(testing_support::FixturesDir());
  // The screen differs from the picture in size and shape, so the checks after the shot show that
  // the screen size was put back.
  Camera::SetScreenSize(720, 1280);
  GameObject* eye = Make("eye", nullptr, {0, 0, -10});
  auto* camera = eye->AddComponent<Camera>();
  camera->orthographic = true;
  camera->orthographicSize = 2.f;
  // Blue is used by neither quad, so a blue pixel means that nothing was drawn there.
  camera->backgroundColor = Color(0, 0, 1, 1);
  auto* textured = Make("coin", nullptr, {-2, 0, 0})->AddComponent<SpriteRenderer>();
  textured->SetSprite({"UI/fixture", "red"});
  textured->size = {2, 2};
  // A centred pivot puts the middle of the quad on its object's position, which the pixel
  // positions below rely on.
  textured->pivot = {0.5f, 0.5f};
  auto* plain = Make("box", nullptr, {2, 0, 0})->AddComponent<SpriteRenderer>();
  plain->color = Color(1, 1, 0, 1);
  plain->size = {2, 2};
  plain->pivot = {0.5f, 0.5f};

  std::shared_ptr<Texture> shot = VoskUtils::Snapshoot(camera, 160, 80);
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->width(), 160);
  EXPECT_EQ(shot->height(), 80);
  EXPECT_EQ(Camera::screenWidth(), 720);
  EXPECT_EQ(Camera::screenHeight(), 1280);
  auto rgb = [&](int x, int y) {
    const uint8_t* p = shot->pixels().At(x, y);
    return std::vector<int>{p[0], p[1], p[2], p[3]};
  };
  // At 20 pixels per unit the centre is x = 80, so the quads at -2 and 2 are centred on 40 and
  // 120. Each is 40 pixels wide, covering 20 to 60 and 100 to 140, which leaves x = 80 in the gap.
  EXPECT_EQ(rgb(40, 40), (std::vector<int>{255, 0, 0, 255}));   // the atlas sprite
  EXPECT_EQ(rgb(120, 40), (std::vector<int>{255, 255, 0, 255}));  // the plain quad
  EXPECT_EQ(rgb(2, 2), (std::vector<int>{0, 0, 255, 255}));      // the background
  EXPECT_EQ(rgb(80, 40), (std::vector<int>{0, 0, 255, 255}));

  // Sizes that are not positive, or beyond any texture, and no camera: refused.
  struct Bad {
    Camera* cam;
    int w, h;
  };
  for (const Bad& b : {Bad{camera, 0, 10}, Bad{camera, 10, 0}, Bad{camera, -4, 10}, Bad{camera, 20000, 1},
                       Bad{nullptr, 10, 10}}) {
    EXPECT_EQ(VoskUtils::Snapshoot(b.cam, b.w, b.h), nullptr) << b.w << "x" << b.h;
  }
  // One message for each of the five refusals, which also shows that the successful picture logged
  // none.
  EXPECT_EQ(logs->Count("Snapshoot"), 5u);
  EXPECT_EQ(Camera::screenWidth(), 720);
}

}  // namespace
