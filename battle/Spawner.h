#pragma once
#include <string>
#include <vector>

#include "battle/BattleEvents.h"
#include "battle/FollowCamera.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "frame/EnumStateMachine.h"

namespace Skarnoth {

class Entity;

// One wave of a level. A level's waves are one template holding a tree of
// spawners: the root starts by itself, every nested spawner waits until its
// parent spawner finishes. A running wave may sound an alarm, end other
// waves, blend the camera to another view, then places enemy templates on a
// ring around the hero at a fixed interval until its finish rule is met;
// finishing wakes the spawners directly below it and, when marked, reports
// that the level is complete. Nothing advances while no hero is alive.
class Spawner : public engine::Component {
  SK_COMPONENT(Spawner, engine::Component)

 public:
  enum class State { idle = 0, waiting = 1, running = 2, finish = 3, death = 4 };
  static constexpr const char* kStateNames[] = {"idle", "waiting", "running", "finish", "death"};
  enum class LoopType { loop = 0, random = 1 };
  enum class FinishMode { lifeTime = 0, spawnTimes = 1, any = 2, both = 3 };

  // Raised by a finishing spawner marked triggerCompleteGame.
  // One of the battle's class-wide events (battle/BattleEvents.h).
  static inline engine::EventView<>& onTriggerCompleteGame = BattleEvents::triggerCompleteGame;

  // Template settings; budgets are counted down in place.
  float delay = 0.f;
  std::vector<engine::Ref<engine::GameObject>> destroyNodes;
  bool adjustCameraView = false;
  FollowCamera::FollowSetting cameraViewSetting{{0.f, 0.f, 0.f}, 14.f, -90.f, 16.f};
  bool enableAlarm = false;
  std::string alarmIcon;
  engine::Color alarmColor{1.f, 0.f, 0.f, 1.f};
  std::string alarmTextKey;
  std::string alarmSoundKey;
  std::string alarmBgSoundKey;
  bool enableSpawn = true;
  int sectionNumber = 8;
  engine::Vector2 angleRange{0.f, 0.f};
  float radius = 1.f;
  LoopType spawnType = LoopType::loop;
  int spawnCountPerTime = 1;
  float interval = 1.f;
  int maxObjectCount = 32;
  FinishMode finishMode = FinishMode::both;
  float lifeTime = 8.f;
  int spawnTimes = 8;
  bool needAllDestroyed = false;
  // Resource paths of enemy templates, one picked at random per unit; an
  // empty entry places nothing.
  std::vector<std::string> spawnResources;
  bool triggerCompleteGame = false;

  State state() const { return mStates.requested(); }
  // Sets the state at once; the state machine enters it at its next advance.
  void SetState(State s);

  // Ends the spawner from outside: its living units go with a puff, and it
  // never runs again.
  void Destroy();
  // Places one unit on the ring around the hero.
  void Spawn();
  void OnEntityRemoved(Entity* entity);

  // The living units this spawner placed (expired ones are dropped first).
  int aliveCount();
  const std::vector<engine::Ref<Entity>>& spawnObjects() const { return mSpawnObjects; }
  int placedCount() const { return mSpawnTimes; }
  float spawnRemainingTime() const { return mSpawnRemainingTime; }
  // The section count the angle arithmetic uses (at least 1).
  int sections() const { return sectionNumber < 1 ? 1 : sectionNumber; }
  // The middle of section s of the arc, degrees.
  float SectionAngle(int s) const;

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  void EnterWaiting();
  void UpdateWaiting(float dt);
  void EnterRunning();
  void UpdateRunning(float dt);
  void EnterFinish();
  bool SpawningGoesOn() const;
  void Unsubscribe();

  std::vector<engine::Ref<Entity>> mSpawnObjects;
  EnumStateMachine<State, 5> mStates{kStateNames, State::idle};
  float mSpawnRemainingTime = 0.f;
  int mSpawnTimes = 0;
  bool mSubscribed = false;
  // Enemy templates found missing, each logged once.
  std::vector<std::string> mMissingTemplates;
};

}  // namespace Skarnoth
