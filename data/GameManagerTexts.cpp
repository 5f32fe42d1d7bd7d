/*
 * Turns text keys into the strings shown on screen, starts and ends visual effects, and drives the
 * haptic pulse, the rating offer and the time-scale change. Text calls go through Lookup, then
 * FormatText when arguments are given, and fall back to the key. Ordinary effects meet in
 * MakeEffect, which reuses one kept by EffectPool or makes one through a hook; flying effects have
 * a hook of their own. Hooks are static and tested before each call, so this code runs without the
 * layers above. The rating offer keeps its counts in GameManager and stays closed until Init has
 * set the channel row.
 */
#include "data/GameManagerTexts.h"

#include <set>

#include "data/EffectPool.h"
#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Text.h"
#include "engine/world/LineRenderer.h"
#include "engine/world/ParticleSystem.h"
#include "engine/world/SkinnedMeshRenderer.h"
#include "engine/world/SpriteRenderer.h"

using namespace engine;

namespace {
// Returns a pointer into the table's row, not a copy, or null when the key has no row; each caller
// chooses its own fallback.
const std::string* Lookup(const std::string& key) {
  if (const StringTemplate* row = StringTemplate::Tem(key)) return &row->text;
  // Lives as long as the process, so a label that asks for the same missing key every frame logs
  // it once.
  static std::set<std::string, std::less<>> reported;
  if (reported.insert(key).second) Log::Warning("text key '", key, "' has no row in the string table");
  return nullptr;
}
}  // namespace

std::string GameManagerTexts::GetText(const std::string& key) {
  const std::string* text = Lookup(key);
  return text ? *text : key;
}

// The flag starts true and is expected to be cleared by Composite when a placeholder cannot be
// filled; the text is returned either way. `what` only names the text in the log line.
std::string GameManagerTexts::FormatText(const std::string& pattern, const std::vector<TextArg>& args,
                                         const std::string& what) {
  bool complete = true;
  std::string out = TextFormat::Composite(pattern, args, &complete);
  if (!complete)
    Log::Warning("text '", what, "' asks for more than its ", args.size(),
                 " argument(s) or holds a broken placeholder; left as it is");
  return out;
}

std::string GameManagerTexts::GetText(const std::string& key, std::initializer_list<TextArg> args) {
  return GetText(key, std::vector<TextArg>(args));
}

std::string GameManagerTexts::GetText(const std::string& key, const std::vector<TextArg>& args) {
  const std::string* text = Lookup(key);
  // A missing key comes back unformatted, so braces in it are not read as placeholders.
  if (!text) return key;
  return FormatText(*text, args, key);
}

std::string GameManagerTexts::GetTextWithAppendText(const std::string& key, const std::string& appendText,
                                                    const std::vector<TextArg>& args) {
  const std::string* text = Lookup(key);
  // The suffix is joined before formatting, so its placeholders draw on the same arguments: "{0}"
  // + "/{1}" with 3 and 10 gives "3/10". Unlike GetText, a missing key is formatted too, which
  // keeps the suffix visible.
  return FormatText((text ? *text : key) + appendText, args, key);
}

void GameManagerTexts::FitText(GameObject* root) {
  if (!root) return;
  for (Text* label : root->GetComponentsInChildren<Text>(false)) {
    const std::string& name = label->gameObject()->name();
    // The "@" is part of the key, so the table's row must carry it as well. Inactive labels are
    // passed over and keep their old text until a later call finds them active.
    if (!name.empty() && name[0] == '@') label->SetText(GetText(name));
  }
}

namespace {
// The effect under parent, from the kept ones when pooled; with a delay it
// ends then, else when it is released (or destroyed).
Transform* MakeEffect(const std::string& name, Transform* parent, float delayDestroy, bool pooled) {
  if (pooled)
    if (Transform* kept = EffectPool::Take(name, delayDestroy, parent)) return kept;
  const auto& makeObject = GameManagerTexts::makeObject;
  GameObject* go = makeObject ? makeObject("Effect/" + name, parent) : nullptr;
  if (!go) {
    Log::Warning("effect 'Effect/", name, "' cannot be made");
    return nullptr;
  }
  // A new pooled effect is handed to the pool, which then decides its end; a timed Destroy on top
  // would remove an object kept for reuse. Unpooled with no delay, nothing here ends it.
  if (pooled) EffectPool::Keep(go->transform(), name, delayDestroy);
  else if (delayDestroy > 0.f) Destroy(go, delayDestroy);
  return go->transform();
}
}  // namespace

Transform* GameManagerTexts::PlayEffect(const std::string& name, Transform* parent, float delayDestroy) {
  // Timed effects at the top level are kept for reuse (EffectPool).
  return MakeEffect(name, parent, delayDestroy, !parent && delayDestroy > 0.f);
}

Transform* GameManagerTexts::PlayHeldEffect(const std::string& name, Transform* parent) {
  // Under an inactive parent a new effect would wake only with it: that one is made.
  return MakeEffect(name, parent, 0.f, !parent || parent->gameObject()->activeInHierarchy());
}

void GameManagerTexts::ReleaseEffect(Transform* effect, float after) { EffectPool::Release(effect, after); }

void GameManagerTexts::PlayFlash(Transform* parent) {
  if (!parent) return;
  GameObject* root = parent->gameObject();
  // The bodies as they are before any flash is made under them.
  const std::vector<SpriteRenderer*> bodies = root->GetComponentsInChildren<SpriteRenderer>(false);
  const std::vector<SkinnedMeshRenderer*> skins = root->GetComponentsInChildren<SkinnedMeshRenderer>(false);
  // The flash sits under parent, not under the body; only its emission shape is bound to the
  // body's renderer.
  auto flash = [parent](Renderer* body, ParticleSystem::ShapeType shape) {
    Transform* t = PlayEffect("flash/flash", parent);
    ParticleSystem* ps = t ? t->gameObject()->GetComponent<ParticleSystem>() : nullptr;
    if (!ps) return;
    ps->shapeType = shape;
    ps->shapeRenderer = body;
  };
  for (SpriteRenderer* body : bodies) flash(body, ParticleSystem::ShapeType::MeshRenderer);
  for (SkinnedMeshRenderer* skin : skins) flash(skin, ParticleSystem::ShapeType::SkinnedMeshRenderer);
}

namespace {
// Takes its object away after the one frame it was drawn in.
class GizmoFrame : public Component {
  SK_COMPONENT(GizmoFrame, Component)

 public:
  int64_t drawnFrame = 0;
  void LateUpdate() override {
    // Strictly greater, so the object survives the LateUpdate of its own frame: made in frame 120,
    // it stays through 120 and goes in 121. drawnFrame must be set right after creation, since its
    // default 0 would end it at once.
    if (Time::frameCount() > drawnFrame) Destroy(gameObject());
  }
};
}  // namespace

void GameManagerTexts::GizmosDrawCircle(Vector3 position, float radius) {
#ifdef NDEBUG
  (void)position;
  (void)radius;
#else
  constexpr int kSegments = 36;
  // One point more than segments: i = 36 is 360 degrees and repeats the first point, which closes
  // the circle.
  Vector3 points[kSegments + 1];
  for (int i = 0; i <= kSegments; ++i) {
    const float a = static_cast<float>(i * 10) * Mathf::Deg2Rad;
    // The radius scales the lift as well, so a circle of radius 5 lies 0.05 above position.
    points[i] = position + Vector3{std::cos(a), 0.01f, std::sin(a)} * radius;
  }
  GameObject* go = GameObject::Create("Gizmo");
  auto* line = go->AddComponent<LineRenderer>();
  line->useWorldSpace = true;
  line->startWidth = line->endWidth = 0.05f;
  line->SetPositions(points);
  go->AddComponent<GizmoFrame>()->drawnFrame = Time::frameCount();
#endif
}

Transform* GameManagerTexts::PlayEffectLoop(const std::string& name, Transform* parent) {
  // Without a delay the effect is never pooled, so the looping flag set below cannot leak into a
  // reused one.
  Transform* t = PlayEffect(name, parent);
  if (t)
    for (ParticleSystem* ps : t->gameObject()->GetComponentsInChildren<ParticleSystem>(true)) ps->looping = true;
  return t;
}

GameObject* GameManagerTexts::PlayFlyEffect(const std::string& path, Vector3 beginPos, Transform* end) {
  GameObject* go = makeFlyEffect ? makeFlyEffect(path, beginPos, end) : nullptr;
  if (!go) Log::Warning("fly effect '", path, "' cannot be made");
  return go;
}

GameObject* GameManagerTexts::PlayFlyEffect(const std::string& path, Transform* begin, Transform* end) {
  // A null begin starts the flight at the world origin.
  return PlayFlyEffect(path, begin ? begin->position() : Vector3::zero(), end);
}

void GameManagerTexts::FlyCoinFrom(Transform* begin) {
  Transform* end = coinTarget ? coinTarget() : nullptr;
  if (!end) return;
  FlyCoinFrom(begin, end);
}

void GameManagerTexts::FlyCoinFrom(Transform* begin, Transform* end) {
  PlayFlyEffect("Effect/gold/gold", begin, end);
  // The sound does not depend on the effect: it plays even when the flying object could not be
  // made.
  if (playSound) playSound("2003");
}

void GameManagerTexts::FlyStaminaFrom(Transform* begin, Transform* end) { PlayFlyEffect("Effect/gold/stamina", begin, end); }

void GameManagerTexts::FlyStamina2From(Transform* begin, Transform* end) {
  PlayFlyEffect("Effect/gold/stamina2", begin, end);
}

void GameManagerTexts::Taptic(TapticImpactType type, float minInterval) {
  if (type == TapticImpactType::None) return;
  const float now = Time::time();
  auto it = sLastTapticPlayTime.find(type);
  // A refused pulse does not move the stored time. With minInterval 0.1 and the last pulse at
  // 2.00, a call at 2.05 is dropped and one at 2.12 plays. The first pulse of a strength has no
  // entry and passes.
  if (it != sLastTapticPlayTime.end() && now - it->second < minInterval) return;
  sLastTapticPlayTime[type] = now;
  if (tapticImpact) tapticImpact(type);
}

void GameManagerTexts::RateInGame(Transform* parent) {
  const DifferenceTemplate* channel = GameManager::difference();
  if (!channel || !channel->showRateInGame) return;
  // These are the counts before this prompt: with 1 today and 5 in all it still opens. Its answer
  // makes them 2 and 6; the first closes the offer for the day, the second for good.
  if (GameManager::hasRateLike() || GameManager::rateInGameTimesToday() > 1 || GameManager::rateInGameTimes() > 5) return;
  if (!openRatePanel) {
    Log::Warning("RateInGame: no rating prompt is installed");
    return;
  }
  // Shared, because the callback outlives this call and may be copied; all copies must see the
  // same flag.
  auto answered = std::make_shared<bool>(false);
  openRatePanel(parent, [answered](bool like) {
    if (*answered) return;  // one answer per prompt
    *answered = true;
    // Counted on the answer, not on opening, so a prompt closed without one uses up nothing.
    GameManager::SetRateInGameTimes(GameManager::rateInGameTimes() + 1);
    GameManager::SetRateInGameTimesToday(GameManager::rateInGameTimesToday() + 1);
    if (like) {
      GameManager::SetHasRateLike(true);
      if (openRating) openRating();
    }
    GameManager::Track("zq_like_game", "result", like ? "like" : "nexttime");
  });
}

void GameManagerTexts::SetTimeScale(float timeScale, float duration, float delay) {
  // Two changes at once would both write the time scale each frame, so the earlier one ends first,
  // even when the new one still waits out its delay.
  KillTimeScale();
  Tween::To([] { return Time::timeScale(); }, [](float v) { Time::SetTimeScale(v); }, timeScale, duration)
      .SetDelay(delay)
      .SetEase(Ease::Linear)
      .SetUpdate(true)
      .SetId("SetTimeScale");
}

// The scale is not brought back to 1; a caller that wants normal speed must set it.
void GameManagerTexts::KillTimeScale() { Tween::KillById("SetTimeScale"); }
