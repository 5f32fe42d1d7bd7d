/*
 * Builds a small knight from a JSON template and checks that its skinned renderer points at the
 * right transforms, then builds a draw list and expects no triangles from it.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/res/Template.h"
#include "engine/world/Camera.h"
#include "engine/world/SkinnedMeshRenderer.h"
#include "engine/world/WorldDrawing.h"
#include "tests/support/EngineTest.h"

namespace engine {
namespace {

using SkinnedMeshRendererTest = testing_support::EngineTest;

TEST_F(SkinnedMeshRendererTest, TemplatesCarryTheBonesInOrderAndNothingIsDrawn) {
  // Bone paths start at the template's root, not at the body that lists them. The body also comes
  // before the hips among the children, so the paths must resolve to objects that appear later in
  // the template.
  Json node = Json::parse(R"({"name": "knight", "children": [
      {"name": "body", "components": [{"type": "SkinnedMeshRenderer", "rootBone": "hips",
                                       "bones": ["hips/spine", "hips", "hips/tail", "hips/spine/head"]}]},
      {"name": "hips", "children": [{"name": "spine", "children": [{"name": "head"}]}]}]})");
  GameObject* go = InstantiateNode(std::make_shared<const Json>(node), node, nullptr, "test");
  ASSERT_NE(go, nullptr);
  auto* skin = go->transform()->Find("body")->gameObject()->GetComponent<SkinnedMeshRenderer>();
  ASSERT_NE(skin, nullptr);
  ASSERT_EQ(skin->bones.size(), 4u);
  EXPECT_EQ(skin->bones[0].get(), go->transform()->Find("hips/spine"));
  EXPECT_EQ(skin->bones[1].get(), go->transform()->Find("hips"));
  EXPECT_FALSE(skin->bones[2]) << "a bone that is not there leaves its slot empty";
  EXPECT_EQ(skin->bones[3].get(), go->transform()->Find("hips/spine/head"));
  EXPECT_EQ(skin->rootBone.get(), go->transform()->Find("hips"));
  // The missing bone is logged once, and the bones after it keep their indices.
  EXPECT_EQ(logs->Count("'hips/tail' not found"), 1u);

  auto* eye = GameObject::Create("eye");
  eye->transform()->SetPosition({0, 0, -10});
  Camera* camera = eye->AddComponent<Camera>();
  WorldDrawList list;
  BuildWorldDrawList(*camera, list);
  EXPECT_EQ(list.triangleCount(), 0);
}

}  // namespace
}  // namespace engine
