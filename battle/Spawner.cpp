/*
 * Runs one wave as a small state machine, advanced from Update. Awake registers the states and
 * asks for the first one; waiting uses up the delay, running spends the time and batch budgets,
 * and finish wakes child waves before the spawner rests in death. Spawn adds to mSpawnObjects, and
 * removals from the world, aliveCount and Destroy take entries out, so that list decides both
 * whether there is room for a batch and whether a wave has been cleared.
 */
#include "battle/Spawner.h"

#include <algorithm>
#include <cmath>

#include "battle/Entity.h"
#include "battle/Player.h"
#include "battle/World.h"
#include "data/GameManager.h"
#include "dialogs/AlertTips.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/time/Time.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

using namespace engine;

namespace Skarnoth {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.f;
}

void Spawner::SetState(State s) {
  mStates.Request(s);
}

void Spawner::Awake() {
  // The callbacks hold a reference instead of a bare this, so one that runs after the spawner is
  // gone finds null and does nothing.
  Ref<Spawner> self(this);
  World::onEntityRemoved.Add(this, [self](Entity* e) {
    if (Spawner* s = self.get()) s->OnEntityRemoved(e);
  });
  mSubscribed = true;
  // The clamp keeps a negative limit from becoming a huge size_t: -5 reserves 8 places, 32
  // reserves 40 and 1000 reserves 264. This is capacity, not a limit; the list can still grow.
  mSpawnObjects.reserve(static_cast<size_t>(std::clamp(maxObjectCount, 0, 256)) + 8);

  mStates.Add(State::idle);
  mStates.Add(State::death);
  mStates.Add(State::waiting, [self](LiteFSMState*) { if (Spawner* s = self.get()) s->EnterWaiting(); },
              [self](LiteFSMState* st) { if (Spawner* s = self.get()) s->UpdateWaiting(st->DeltaTime); });
  mStates.Add(State::running, [self](LiteFSMState*) { if (Spawner* s = self.get()) s->EnterRunning(); },
              [self](LiteFSMState* st) { if (Spawner* s = self.get()) s->UpdateRunning(st->DeltaTime); });
  mStates.Add(State::finish, [self](LiteFSMState*) { if (Spawner* s = self.get()) s->EnterFinish(); });

  // A root wave starts by itself; a nested one waits for its parent wave.
  bool nested = false;
  for (Transform* t = transform()->parent(); t && !nested; t = t->parent()) {
    GameObject* go = t->gameObject();
    nested = go && go->activeSelf() && go->GetComponent<Spawner>() != nullptr;
  }
  SetState(nested ? State::idle : State::waiting);

  // The modes lifeTime and any still end by the clock when nothing is placed. The other two wait
  // for spawnTimes, which UpdateRunning lowers only when there is room.
  if (enableSpawn && maxObjectCount <= 0) {
    // No spawn step ever finds room, so the spawn budget is never used up.
    const bool neverFinishes =
        (finishMode == FinishMode::spawnTimes && spawnTimes >= 1) || (finishMode == FinishMode::both && spawnTimes > 0);
    Log::Warning("Spawner '", gameObject()->name(), "': maxObjectCount is ", maxObjectCount,
                 ", so it spawns no unit", neverFinishes ? " and never finishes" : "");
  }
}

void Spawner::Update() {
  // Waves stand still while no hero is alive (after a death, after a win)
  // and while time stands still: a panel that stopped time in this frame
  // holds back even a state change that was already asked for.
  if (!Player::active || Time::timeScale() <= 0.f) return;
  mStates.Update(Time::deltaTime());
}

void Spawner::OnDestroy() { Unsubscribe(); }

void Spawner::Unsubscribe() {
  if (!mSubscribed) return;
  World::onEntityRemoved.RemoveOwner(this);
  mSubscribed = false;
}

void Spawner::EnterWaiting() {}

void Spawner::UpdateWaiting(float dt) {
  delay -= dt;
  // The test is strict: a delay of 1 with steps of 0.25 reaches 0 on the fourth update and starts
  // the wave on the fifth.
  if (delay < 0.f) SetState(State::running);
}

void Spawner::EnterRunning() {
  mSpawnRemainingTime = interval;
  if (enableAlarm) {
    AlertTips::Show(alarmIcon, GameManager::GetText(alarmTextKey), alarmColor);
    SampleSound2D::PlayEffect(alarmSoundKey);
    if (!alarmBgSoundKey.empty()) SampleSound2D::PlayBackground(alarmBgSoundKey, 1.f, 1.f);
  }
  // This only requests the next state, so the rest of the entry still runs: a wave with spawning
  // off can still end other waves and move the camera.
  if (!enableSpawn) SetState(State::finish);
  for (const Ref<GameObject>& node : destroyNodes) {
    GameObject* go = node.get();
    if (!go) continue;
    for (Spawner* s : go->GetComponentsInChildren<Spawner>(false)) s->Destroy();
  }
  if (adjustCameraView && FollowCamera::active)
    FollowCamera::active->SetFollowSetting(cameraViewSetting, 1.f, Ease::InOutSine);
}

// The mode any stops when the first budget runs out, both when the last one does. With lifeTime at
// -0.1 and spawnTimes at 3, any stops and both goes on.
bool Spawner::SpawningGoesOn() const {
  switch (finishMode) {
    case FinishMode::lifeTime: return lifeTime > 0.f;
    case FinishMode::spawnTimes: return spawnTimes >= 1;
    case FinishMode::any: return lifeTime > 0.f && spawnTimes >= 1;
    case FinishMode::both: return lifeTime > 0.f || spawnTimes > 0;
  }
  return false;
}

int Spawner::aliveCount() {
  std::erase_if(mSpawnObjects, [](const Ref<Entity>& e) { return !e.get(); });
  return static_cast<int>(mSpawnObjects.size());
}

// spawnTimes counts batches, not units. The countdown returns even on the update that reaches
// zero, so the batch comes one update later. While the wave is full the batch is retried every
// update without spending the budget. Room is checked once per batch: 31 living units under a
// limit of 32 still let a batch of 4 through.
void Spawner::UpdateRunning(float dt) {
  lifeTime -= dt;
  if (SpawningGoesOn()) {
    if (mSpawnRemainingTime > 0.f) {
      mSpawnRemainingTime -= dt;
      return;
    }
    if (aliveCount() < maxObjectCount) {
      spawnTimes -= 1;
      mSpawnRemainingTime = interval;
      for (int i = 0; i < spawnCountPerTime; ++i) Spawn();
    }
    return;
  }
  if (needAllDestroyed && aliveCount() > 0) return;
  SetState(State::finish);
}

void Spawner::EnterFinish() {
  Transform* self = transform();
  for (int i = 0; i < self->childCount(); ++i) {
    GameObject* child = self->GetChild(i)->gameObject();
    Spawner* s = child ? child->GetComponent<Spawner>() : nullptr;
    // Asking for idle keeps a child wave that Destroy has already ended from being started again.
    if (s && s->state() == State::idle) s->SetState(State::waiting);
  }
  if (triggerCompleteGame) BattleEvents::triggerCompleteGame.Raise();
  SetState(State::death);
}

// For a range of 0 to 360 and 8 sections the step is 45, so section 0 lies at 22.5 degrees and
// section 7 at 337.5.
float Spawner::SectionAngle(int s) const {
  const float step = (angleRange.y - angleRange.x) / static_cast<float>(sections());
  return angleRange.x + step * 0.5f + step * static_cast<float>(s);
}

void Spawner::Spawn() {
  if (spawnResources.empty()) return;
  const int pick = Platform::Random().Range(0, static_cast<int>(spawnResources.size()));
  if (pick < 0 || pick >= static_cast<int>(spawnResources.size())) return;
  const std::string& path = spawnResources[static_cast<size_t>(pick)];
  if (path.empty()) return;
  Player* hero = Player::active;
  if (!hero) return;

  int s = 0;
  if (spawnType == LoopType::loop) {
    // mSpawnTimes counts up through the sections in loop mode only; it is separate from the
    // spawnTimes budget, which counts down.
    s = mSpawnTimes % sections();
    mSpawnTimes += 1;
  } else {
    s = Platform::Random().Range(0, sections());
  }
  const float theta = SectionAngle(s) * kDegToRad;
  const Vector3 h = hero->transform()->position();
  const Vector3 position = h + Vector3{std::cos(theta), 0.f, std::sin(theta)} * radius;

  GameObject* go = VoskUtils::Instantiate(path, nullptr);
  if (!go) {
    if (std::find(mMissingTemplates.begin(), mMissingTemplates.end(), path) == mMissingTemplates.end()) {
      mMissingTemplates.push_back(path);
      Log::Warning("Spawner '", gameObject()->name(), "': no enemy template at '", path, "'; no unit is made from it");
    }
    return;
  }
  go->transform()->SetPosition(position);
  const Vector3 toHero{h.x - position.x, 0.f, h.z - position.z};
  if (toHero.sqrMagnitude() > 1e-10f) go->transform()->SetRotation(Quaternion::LookRotation(toHero));

  // Every entity found in the new object takes a place in the list, so a template holding two of
  // them counts twice against maxObjectCount.
  for (Entity* e : go->GetComponentsInChildren<Entity>(false)) mSpawnObjects.emplace_back(e);
}

void Spawner::OnEntityRemoved(Entity* entity) {
  if (!entity) return;
  for (auto it = mSpawnObjects.begin(); it != mSpawnObjects.end(); ++it) {
    if (it->id() == entity->id()) {
      mSpawnObjects.erase(it);
      return;
    }
  }
}

void Spawner::Destroy() {
  // Unsubscribing comes first because a removal event raised while the units are destroyed would
  // erase from mSpawnObjects in the middle of the loop below.
  Unsubscribe();
  for (const Ref<Entity>& ref : mSpawnObjects) {
    Entity* e = ref.get();
    if (!e) continue;
    if (Transform* fx = GameManager::PlayEffect("destroy", nullptr, 1.f)) fx->SetPosition(e->transform()->position());
    e->Destroy();
  }
  mSpawnObjects.clear();
  SetState(State::death);
}

}  // namespace Skarnoth
