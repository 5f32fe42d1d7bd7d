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
#include "engine/res/Template.h"
#include "engine/time/Time.h"
#include "frame/SampleSound2D.h"
#include "frame/VoskUtils.h"

using namespace engine;

namespace Skarnoth {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.f;
}

const char* Spawner::StateName(State s) {
  switch (s) {
    case State::idle: return "idle";
    case State::waiting: return "waiting";
    case State::running: return "running";
    case State::finish: return "finish";
    case State::death: return "death";
  }
  return "idle";
}

void Spawner::SetState(State s) {
  mState = s;
  mLiteFSM.SetNextState(StateName(s));
}

void Spawner::Awake() {
  Ref<Spawner> self(this);
  World::onEntityRemoved.Add(this, [self](Entity* e) {
    if (Spawner* s = self.get()) s->OnEntityRemoved(e);
  });
  mSubscribed = true;
  mSpawnObjects.reserve(static_cast<size_t>(std::clamp(maxObjectCount, 0, 256)) + 8);

  mLiteFSM.Add("idle");
  mLiteFSM.Add("death");
  mLiteFSM.Add("waiting", [self](LiteFSMState*) { if (Spawner* s = self.get()) s->EnterWaiting(); },
               [self](LiteFSMState* st) { if (Spawner* s = self.get()) s->UpdateWaiting(st->DeltaTime); }, nullptr);
  mLiteFSM.Add("running", [self](LiteFSMState*) { if (Spawner* s = self.get()) s->EnterRunning(); },
               [self](LiteFSMState* st) { if (Spawner* s = self.get()) s->UpdateRunning(st->DeltaTime); }, nullptr);
  mLiteFSM.Add("finish", [self](LiteFSMState*) { if (Spawner* s = self.get()) s->EnterFinish(); }, nullptr, nullptr);

  // A root wave starts by itself; a nested one waits for its parent wave.
  bool nested = false;
  for (Transform* t = transform()->parent(); t && !nested; t = t->parent()) {
    GameObject* go = t->gameObject();
    nested = go && go->activeSelf() && go->GetComponent<Spawner>() != nullptr;
  }
  SetState(nested ? State::idle : State::waiting);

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
  mLiteFSM.Update(Time::deltaTime());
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
  if (delay < 0.f) SetState(State::running);
}

void Spawner::EnterRunning() {
  mSpawnRemainingTime = interval;
  if (enableAlarm) {
    AlertTips::Show(alarmIcon, GameManager::GetText(alarmTextKey), alarmColor);
    SampleSound2D::PlayEffect(alarmSoundKey);
    if (!alarmBgSoundKey.empty()) SampleSound2D::PlayBackground(alarmBgSoundKey, 1.f, 1.f);
  }
  if (!enableSpawn) SetState(State::finish);
  for (const Ref<GameObject>& node : destroyNodes) {
    GameObject* go = node.get();
    if (!go) continue;
    for (Spawner* s : go->GetComponentsInChildren<Spawner>(false)) s->Destroy();
  }
  if (adjustCameraView && FollowCamera::active)
    FollowCamera::active->SetFollowSetting(cameraViewSetting, 1.f, Ease::InOutSine);
}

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
    if (s && s->state() == State::idle) s->SetState(State::waiting);
  }
  if (triggerCompleteGame && !onTriggerCompleteGame.Empty()) onTriggerCompleteGame.Raise();
  SetState(State::death);
}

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

namespace Skarnoth {
namespace {

// An enumeration by its member name or its number.
template <class E, size_t N>
bool ReadEnum(const Json& j, E& out, const char* const (&names)[N], const char* field, const std::string& where) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    for (size_t i = 0; i < N; ++i)
      if (s == names[i]) {
        out = static_cast<E>(i);
        return true;
      }
  } else if (j.is_number_integer()) {
    const auto v = j.get<int64_t>();
    if (v >= 0 && v < static_cast<int64_t>(N)) {
      out = static_cast<E>(v);
      return true;
    }
  }
  Log::Warning(where, ": Spawner.", field, " has no such value; it keeps its default");
  return false;
}

constexpr const char* kLoopNames[] = {"loop", "random"};
constexpr const char* kFinishNames[] = {"lifeTime", "spawnTimes", "any", "both"};

bool ReadFinite(const Json& j, const char* key, float& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  float v = 0.f;
  if (!FromJson(*it, v) || !std::isfinite(v)) return false;
  out = v;
  return true;
}

bool ReadView(Spawner& s, const Json& j, FieldContext& ctx) {
  if (!j.is_object()) {
    Log::Warning(ctx.where, ": Spawner.cameraViewSetting is not an object; it keeps its default");
    return false;
  }
  FollowCamera::FollowSetting v = s.cameraViewSetting;
  bool ok = true;
  if (auto it = j.find("targetOffset"); it != j.end()) {
    Vector3 o{};
    if (FromJson(*it, o) && std::isfinite(o.x) && std::isfinite(o.y) && std::isfinite(o.z)) v.targetOffset = o;
    else ok = false;
  }
  ok = ReadFinite(j, "distance", v.distance) && ok;
  ok = ReadFinite(j, "angle", v.angle) && ok;
  ok = ReadFinite(j, "rise", v.rise) && ok;
  if (!ok) Log::Warning(ctx.where, ": Spawner.cameraViewSetting has a value that is not a finite number; it is kept as it was");
  s.cameraViewSetting = v;
  return ok;
}

// Object references by path from the template's root, resolved once the
// whole tree exists; a path that names nothing is logged and left out.
bool ReadNodes(Spawner& s, const Json& j, FieldContext& ctx) {
  if (!j.is_array()) return false;
  std::vector<std::string> paths;
  for (const Json& e : j) {
    if (!e.is_string()) return false;
    paths.push_back(e.get<std::string>());
  }
  Ref<Spawner> self(&s);
  FieldContext* cp = &ctx;
  std::string where = ctx.where;
  ctx.Defer([self, paths, cp, where] {
    Spawner* sp = self.get();
    if (!sp) return;
    sp->destroyNodes.clear();
    for (const std::string& p : paths) {
      if (GameObject* go = cp->FindByPath(p)) sp->destroyNodes.emplace_back(go);
      else Log::Warning("template '", where, "': Spawner.destroyNodes entry '", p, "' not found");
    }
  });
  return true;
}

}  // namespace

SK_REGISTER_COMPONENT(Spawner,
                      t.Field("delay", &Spawner::delay)
                          .Custom("destroyNodes", ReadNodes)
                          .Field("adjustCameraView", &Spawner::adjustCameraView)
                          .Custom("cameraViewSetting", ReadView)
                          .Field("enableAlarm", &Spawner::enableAlarm)
                          .Field("alarmIcon", &Spawner::alarmIcon)
                          .Field("alarmColor", &Spawner::alarmColor)
                          .Field("alarmTextKey", &Spawner::alarmTextKey)
                          .Field("alarmSoundKey", &Spawner::alarmSoundKey)
                          .Field("alarmBgSoundKey", &Spawner::alarmBgSoundKey)
                          .Field("enableSpawn", &Spawner::enableSpawn)
                          .Field("sectionNumber", &Spawner::sectionNumber)
                          .Field("angleRange", &Spawner::angleRange)
                          .Field("radius", &Spawner::radius)
                          .Custom("spawnType",
                                  [](Spawner& s, const Json& j, FieldContext& ctx) {
                                    return ReadEnum(j, s.spawnType, kLoopNames, "spawnType", ctx.where);
                                  })
                          .Field("spawnCountPerTime", &Spawner::spawnCountPerTime)
                          .Field("interval", &Spawner::interval)
                          .Field("maxObjectCount", &Spawner::maxObjectCount)
                          .Custom("finishMode",
                                  [](Spawner& s, const Json& j, FieldContext& ctx) {
                                    return ReadEnum(j, s.finishMode, kFinishNames, "finishMode", ctx.where);
                                  })
                          .Field("lifeTime", &Spawner::lifeTime)
                          .Field("spawnTimes", &Spawner::spawnTimes)
                          .Field("needAllDestroyed", &Spawner::needAllDestroyed)
                          .Field("spawnResources", &Spawner::spawnResources)
                          .Field("triggerCompleteGame", &Spawner::triggerCompleteGame));

}  // namespace Skarnoth
