#pragma once
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"

namespace engine {
class Image;
class Material;
class Text;
class Transform;
}  // namespace engine
class CustomButton;
class LevelData;

// The experience bar at the top of the run screen: progress toward the next
// in-run level and the level reached. A refresh sends one light sweep along
// the bar; a level-up waiting for its card keeps the bar full with a ribbon
// running along it. Both run on unscaled time.
class GameSceneExpBar : public engine::Component {
  SK_COMPONENT(GameSceneExpBar, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameSceneExpBar";
  static GameSceneExpBar* Create(engine::Transform* parent);

  void RefreshExp(const LevelData& levelData);
  void EnterUpgrade(const LevelData& levelData);
  void Hide();

  int mShaderID_FluxayOffset = -1;
  int mShaderID_RibbonOffset = -1;

 protected:
  void Awake() override;

 private:
  // Kills the material's tweens and puts both offsets at rest.
  std::shared_ptr<engine::Material> ResetMaterial();
  void SetProgress(float fill, const LevelData& levelData);
  engine::Ref<engine::Image> mValue;
  engine::Ref<engine::Text> mLevel;
};

// The run's coin and kill counters, following the run data's events from
// creation to destruction.
class GameSceneCollectBox : public engine::Component {
  SK_COMPONENT(GameSceneCollectBox, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameSceneCollectBox";
  static GameSceneCollectBox* Create(engine::Transform* parent);

  void Hide();
  // The coin icon: where the coins of a treasure fly to.
  engine::Transform* cccoinTransform();

  LevelData* mLevelData = nullptr;

  void OnCoinCountChanged();
  void OnKillNumberChanged();

 protected:
  void Awake() override;
  void OnDestroy() override;
};

// The magnet button: slides in at the start of the run, reports taps while
// shown and slides out once the magnet has been taken. The slides run on
// the game's clock.
class GameSceneMagnet : public engine::Component {
  SK_COMPONENT(GameSceneMagnet, engine::Component)

 public:
  static constexpr const char* kTemplatePath = "UI/Prefabs/GameSceneMagnet";
  static GameSceneMagnet* Create(engine::Transform* parent);

  engine::Event<> onClick;
  bool isShowing() const { return mIsShowing; }

  void Show();
  void Hide();
  void OnClick();

 protected:
  void Awake() override;

 private:
  engine::Ref<CustomButton> mMagnetBtn;
  bool mIsShowing = false;
};
