#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "battle/Emitter.h"
#include "battle/Entity.h"
#include "battle/FlyNumber.h"
#include "battle/World.h"
#include "data/Attribute.h"
#include "data/GameManagerTexts.h"
#include "engine/core/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/world/Camera.h"
#include "frame/GameApplication.h"
#include "frame/SampleSound2D.h"
#include "tests/battle/BattleStatics.h"
#include "tests/frame/FrameTest.h"
#include "tests/frame/ServicesFake.h"

namespace battle_test {

// Integer draws come from a script (the last value repeats); float draws
// give their lower bound. Counts the integer draws.
class ScriptedRandom : public engine::RandomSource {
 public:
  std::vector<int> ints{0};
  size_t intDraws = 0;
  float Value() override { return 0.f; }
  int Range(int, int) override {
    const int v = ints[intDraws < ints.size() ? intDraws : ints.size() - 1];
    ++intDraws;
    return v;
  }
  float Range(float min, float) override { return min; }
};

// A weapon with one stat of its own besides the charge, counting what the
// skill asks of it.
class TestWeapon : public Skarnoth::Emitter {
  SK_COMPONENT(TestWeapon, Skarnoth::Emitter)

 public:
  using Emitter::Fire;
  std::string attr_interval;
  float interval = 1.f;
  bool firing = false;
  int fires = 0, stops = 0, triggers = 0;
  Skarnoth::Entity* followTarget = nullptr;
  // The shared log of calls made on every weapon: "<object>.<call>".
  static inline std::vector<std::string>* calls = nullptr;

  bool isFiring() override { return firing; }
  void Fire() override {
    CancelInvoke("Stop");
    firing = true;
    ++fires;
    Note("Fire");
  }
  void Stop() override {
    ++stops;
    Note("Stop");
    firing = false;
  }
  void TriggerImmediate() override {
    ++triggers;
    Note("Trigger");
  }
  void SetFollowTarget(Skarnoth::Entity* target) override { followTarget = target; }
  std::optional<std::string> DetectAttributes() override {
    return CheckAttributeKeys({{attr_minChargeTimes, AttributeType::atk_charge}, {attr_interval, AttributeType::atk_interval}});
  }

 protected:
  void Awake() override { BuildAttributeSet({{attr_interval, interval}}); }
  void Note(const char* what) {
    if (calls) calls->push_back(gameObject()->name() + "." + what);
  }
};

// An area attack's part: it leaves the skill's hierarchy, keeping its
// former parent to follow.
class TestAreaWeapon : public TestWeapon {
  SK_COMPONENT(TestAreaWeapon, TestWeapon)

 public:
  engine::Ref<engine::Transform> followParent;
  void DetachFromSkill() override {
    followParent = transform()->parent();
    transform()->SetParent(nullptr, true);
  }
};

// The frame's test resources plus the battle fixtures, fresh game services
// with the shipped tables, the application object (haptics and the sound
// lookup) and a record of the sound keys played.
class BattleTest : public frame_test::FrameTest {
 protected:
  void SetUp() override {
    FrameTest::SetUp();
    std::filesystem::copy(testing_support::FixturesDir() / "battle", root_->path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    services = frame_test::ServicesFake::Start();
    app = GameApplication::Instance();
    SampleSound2D::OnKey2Audio = [this](const std::string& key, std::string& clip, bool&, float&, float&) {
      sounds.push_back(key);
      clip.clear();
    };
    GameManagerTexts::sLastTapticPlayTime.clear();
    Skarnoth::World::enemies.clear();
    Skarnoth::BattleEventsForTests::entityRemoved().Clear();
    Skarnoth::BattleEventsForTests::beAttack().Clear();
  }
  void TearDown() override {
    Skarnoth::BattleEventsForTests::entityRemoved().Clear();
    Skarnoth::BattleEventsForTests::beAttack().Clear();
    frame_test::ServicesFake::Stop();
    FrameTest::TearDown();
    Skarnoth::World::enemies.clear();
  }
  // The main camera straight above the origin, looking down, so the origin is
  // the screen's centre.
  static engine::Camera* MakeTopDownCamera(std::optional<float> orthographicSize = std::nullopt) {
    auto* cam = engine::GameObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    auto* camera = cam->AddComponent<engine::Camera>();
    camera->orthographic = true;
    if (orthographicSize) camera->orthographicSize = *orthographicSize;
    cam->transform()->SetPosition({0, 20, 0});
    cam->transform()->SetEulerAngles({90, 0, 0});
    return camera;
  }
  // The scene's root canvas "Canvas".
  static engine::GameObject* MakeRootCanvas() {
    auto* canvas = engine::GameObject::Create("Canvas", nullptr, true);
    canvas->AddComponent<engine::Canvas>();
    return canvas;
  }
  std::shared_ptr<ScriptedRandom> ScriptRandom(std::vector<int> ints) {
    auto r = std::make_shared<ScriptedRandom>();
    r->ints = std::move(ints);
    engine::Platform::SetRandom(r);
    return r;
  }
  size_t Pulses(const char* strength) { return logs->Count(std::string("TapticImpact => ") + strength); }
  size_t Played(const std::string& key) const {
    size_t n = 0;
    for (const auto& k : sounds) n += k == key;
    return n;
  }

  std::shared_ptr<frame_test::ServicesFake> services;
  GameApplication* app = nullptr;
  std::vector<std::string> sounds;
};

}  // namespace battle_test
