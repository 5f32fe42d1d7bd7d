/*
 * Simulates particles in one vector and draws them as squares facing the camera. Play starts a
 * cycle; each Advance then ages and moves the live particles, counts the bursts and the rate's
 * share that fall due, and passes the sum to Emit, which appends new particles up to Capacity.
 * Aging goes on after emission stops, so what is alive plays out. Play, Stop, Clear and IsAlive
 * share ForSystems to reach the systems below. The random stream in seed_ is advanced by Emit's
 * draws, and Draw changes no simulation state.
 */
#include "engine/world/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/platform/Platform.h"
#include "engine/res/FromJson.h"
#include "engine/time/Time.h"
#include "engine/world/DrawInputs.h"
#include "engine/world/WorldDrawing.h"
#include "engine/world/WorldRegistry.h"

namespace engine {
namespace {
constexpr int kParticleLimit = 100000;

// Calls f on the root, then on the systems of its descendants, each parent before its children.
// Other systems on the root's own object are not visited. f must not add or remove objects or
// components, since the walk is iterating over them.
template <class F>
void ForSystems(ParticleSystem* root, bool withChildren, F&& f) {
  f(root);
  if (!withChildren) return;
  // Below the root, by the tree: no lists are made.
  struct Walk {
    static void Down(Transform* t, F& fn) {
      for (Transform* c : t->children()) {
        for (const auto& comp : c->gameObject()->components())
          if (auto* ps = dynamic_cast<ParticleSystem*>(comp.get())) fn(ps);
        Down(c, fn);
      }
    }
  };
  Walk::Down(root->transform(), f);
}

// Needs keys in ascending order of time, which FromJson sees to by sorting. Outside the keys the
// nearest end's value holds. With keys (0, 1) and (0.5, 3), t = 0.25 gives f = 0.5 and the value
// 2.
template <class V>
V KeyLerp(const std::vector<std::pair<float, V>>& keys, float t, V fallback) {
  if (keys.empty()) return fallback;
  if (t <= keys.front().first) return keys.front().second;
  for (size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].first) {
      const auto& a = keys[i - 1];
      const auto& b = keys[i];
      float span = b.first - a.first;
      float f = span > 0.f ? (t - a.first) / span : 1.f;
      if constexpr (std::is_same_v<V, Color>) return Color::LerpUnclamped(a.second, b.second, f);
      else return a.second + (b.second - a.second) * f;
    }
  }
  return keys.back().second;
}
}  // namespace

float ParticleSystem::Curve::Evaluate(float t) const { return KeyLerp(keys, t, 1.f); }
Color ParticleSystem::Gradient::Evaluate(float t) const { return KeyLerp(keys, t, Color::white()); }

bool FromJson(const Json& j, ParticleSystem::Range& out) {
  float v = 0.f;
  if (FromJson(j, v)) {
    out = ParticleSystem::Range(v);
    return true;
  }
  Vector2 r;
  if (!FromJson(j, r)) return false;
  // Either order is accepted: [3, 1] becomes 1 to 3.
  out = ParticleSystem::Range(std::min(r.x, r.y), std::max(r.x, r.y));
  return true;
}

bool FromJson(const Json& j, ParticleSystem::Burst& out) {
  if (!j.is_object()) return false;
  // Filled on the side, so that a bad entry leaves `out` untouched; a missing key keeps its
  // default.
  ParticleSystem::Burst b;
  if (auto t = j.find("time"); t != j.end() && !FromJson(*t, b.time)) return false;
  if (auto c = j.find("count"); c != j.end() && !FromJson(*c, b.count)) return false;
  out = b;
  return true;
}

bool FromJson(const Json& j, ParticleSystem::Curve& out) {
  if (!j.is_array()) return false;
  ParticleSystem::Curve c;
  for (const Json& k : j) {
    Vector2 v;
    if (!FromJson(k, v)) return false;
    c.keys.emplace_back(v.x, v.y);
  }
  // Stable, so two keys at the same time keep their order in the file and make a step.
  std::stable_sort(c.keys.begin(), c.keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
  out = std::move(c);
  return true;
}

bool FromJson(const Json& j, ParticleSystem::Gradient& out) {
  if (!j.is_array()) return false;
  ParticleSystem::Gradient g;
  for (const Json& k : j) {
    float t = 0.f;
    Color c;
    if (!k.is_array() || k.size() != 2 || !FromJson(k[0], t) || !FromJson(k[1], c)) return false;
    g.keys.emplace_back(t, c);
  }
  std::stable_sort(g.keys.begin(), g.keys.end(), [](auto& a, auto& b) { return a.first < b.first; });
  out = std::move(g);
  return true;
}

void ParticleSystem::Awake() {
  // Each system draws from its own stream, seeded from the engine's random source.
  seed_ = static_cast<uint32_t>(Platform::Random().Range(1, 0x7fffffff));
}

void ParticleSystem::Rewind() {
  particles_.clear();
  time_ = 0.f;
  emitCarry_ = 0.f;
  playing_ = false;
  emitting_ = false;
  firstCycle_ = true;
  // Qualified, so the call reaches this class's seeding even if a subclass overrides Awake.
  ParticleSystem::Awake();
}

void ParticleSystem::OnEnable() {
  Renderer::OnEnable();
  WorldRegistry::Get()->particleSystems.Add(this);
  // Just this system: children start by their own setting. One that was disabled while playing
  // still counts as playing here, so Play leaves its cycle where it was.
  if (playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  Renderer::OnDisable();
  if (auto* r = WorldRegistry::Get(false)) r->particleSystems.Remove(this);
}

int ParticleSystem::Capacity() const { return std::clamp(maxParticles, 0, kParticleLimit); }

float ParticleSystem::Random01() {
  // xorshift32
  seed_ ^= seed_ << 13;
  seed_ ^= seed_ >> 17;
  seed_ ^= seed_ << 5;
  // The top 24 bits fit a float exactly, so the result is at least 0 and stays below 1.
  return float(seed_ >> 8) * (1.f / 16777216.f);
}

float ParticleSystem::Pick(const Range& r) { return r.min == r.max ? r.min : r.min + (r.max - r.min) * Random01(); }

void ParticleSystem::Play(bool withChildren) {
  ForSystems(this, withChildren, [](ParticleSystem* ps) {
    if (ps->playing_) return;
    ps->playing_ = true;
    ps->emitting_ = true;
    ps->firstCycle_ = true;
    ps->time_ = 0.f;
    ps->emitCarry_ = 0.f;
    ps->particles_.reserve(static_cast<size_t>(ps->Capacity()));
  });
}

void ParticleSystem::Stop(bool withChildren, bool clear) {
  ForSystems(this, withChildren, [clear](ParticleSystem* ps) {
    ps->playing_ = false;
    ps->emitting_ = false;
    if (clear) ps->particles_.clear();
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSystems(this, withChildren, [](ParticleSystem* ps) { ps->particles_.clear(); });
}

bool ParticleSystem::isEmitting() const { return playing_ && emitting_; }

bool ParticleSystem::IsAlive(bool withChildren) const {
  bool alive = false;
  ForSystems(const_cast<ParticleSystem*>(this), withChildren, [&alive](ParticleSystem* ps) {
    alive |= ps->isEmitting() || !ps->particles_.empty();
  });
  return alive;
}

int ParticleSystem::GetParticles(Particle* out, int capacity) const {
  if (!out || capacity <= 0) return 0;
  int n = std::min(capacity, particleCount());
  std::copy(particles_.begin(), particles_.begin() + n, out);
  return n;
}

void ParticleSystem::SetParticles(const Particle* in, int count) {
  particles_.clear();
  if (!in || count <= 0) return;
  count = std::min(count, Capacity());
  particles_.insert(particles_.end(), in, in + count);
}

float ParticleSystem::CurrentSize(const Particle& p) const {
  // Share of life used up: a lifetime of 4 with 1 remaining gives 0.75. Without a positive
  // lifetime it counts as the end.
  float life = p.startLifetime > 0.f ? 1.f - p.remainingLifetime / p.startLifetime : 1.f;
  return p.startSize * sizeOverLifetime.Evaluate(Mathf::Clamp01(life));
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
  float life = p.startLifetime > 0.f ? 1.f - p.remainingLifetime / p.startLifetime : 1.f;
  return p.startColor * colorOverLifetime.Evaluate(Mathf::Clamp01(life));
}

void ParticleSystem::Emit(int count) {
  const int room = Capacity() - particleCount();
  // What does not fit is dropped, not kept for a later step.
  count = std::min(count, room);
  if (count <= 0) return;
  const Transform* t = transform();
  const bool world = simulationSpace == SimulationSpace::World;
  // A bound shape moves the ball's centre onto its renderer's object.
  const Renderer* on = shapeType == ShapeType::Sphere ? nullptr : shapeRenderer.get();
  // In world space the ball is first placed by this object's transform, then shifted by the offset
  // between the two objects.
  const Vector3 centre = on ? on->transform()->position() - t->position() : Vector3{};
  const Vector3 localCentre = on ? t->InverseTransformPoint(on->transform()->position()) : Vector3{};
  const float cosMax = std::cos(std::clamp(shapeAngle, 0.f, 180.f) * Mathf::Deg2Rad);
  for (int i = 0; i < count; ++i) {
    // A direction within the cone about up, a start point within the ball.
    float cosT = 1.f - (1.f - cosMax) * Random01();
    float sinT = std::sqrt(std::max(0.f, 1.f - cosT * cosT));
    float phi = 2.f * Mathf::PI * Random01();
    Vector3 dir{sinT * std::cos(phi), cosT, sinT * std::sin(phi)};
    Vector3 pos;
    if (shapeRadius > 0.f) {
      Vector3 d{Random01() * 2.f - 1.f, Random01() * 2.f - 1.f, Random01() * 2.f - 1.f};
      // The cube root keeps points from crowding the centre: a draw of 0.125 lands at half the
      // radius, which encloses an eighth of the volume.
      pos = d.normalized() * (shapeRadius * std::cbrt(Random01()));
    }
    Particle p;
    p.startLifetime = std::max(1e-4f, Pick(startLifetime));
    p.remainingLifetime = p.startLifetime;
    p.startSize = std::max(0.f, Pick(startSize));
    p.startColor = startColor;
    float speed = Pick(startSpeed);
    if (world) {
      p.position = t->TransformPoint(pos) + centre;
      p.velocity = t->TransformDirection(dir) * speed;
    } else {
      p.position = pos + localCentre;
      p.velocity = dir * speed;
    }
    particles_.push_back(p);
  }
}

void ParticleSystem::Advance(float dt) {
  if (!(dt > 0.f) || !std::isfinite(dt)) return;
  // Age and move what lives; keep the order.
  size_t kept = 0;
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.remainingLifetime -= dt;
    if (p.remainingLifetime <= 0.f) continue;
    p.position += p.velocity * dt;
    // `kept` never passes i, so the survivors are packed in place.
    particles_[kept++] = p;
  }
  particles_.resize(kept);
  if (!isEmitting()) return;

  const float d = duration > 1e-3f && std::isfinite(duration) ? duration : 1e-3f;
  float from = time_, to = time_ + dt;
  int count = 0;
  // Bursts due in (from, to] of this cycle and the ones after, and at 0 of the very first.
  for (int cycles = 0; cycles < 64; ++cycles) {
    // For a looping system with d = 5, time_ = 4.8 and dt = 0.5, the first pass covers (4.8, 5],
    // then `to` becomes 0.3 and the second pass covers 0 to 0.3.
    float end = std::min(to, d);
    for (const Burst& b : bursts)
      if ((b.time > from || (firstCycle_ && b.time == 0.f && from == 0.f)) && b.time <= end) count += std::max(0, b.count);
    // Off from here on, or a wrap that ends exactly at 0 would fire its burst at 0 again in the
    // next step.
    firstCycle_ = false;
    if (to < d) break;
    if (!looping) {
      to = d;
      emitting_ = false;
      break;
    }
    // Wrapping: the next cycle starts at 0 and its bursts at 0 are due.
    to -= d;
    from = -1e-9f;
  }
  float rate = std::isfinite(rateOverTime) ? std::max(0.f, rateOverTime) : 0.f;
  // Fractions carry over: at a rate of 10 and dt = 0.0625 each step adds 0.625, so the first emits
  // nothing and the second emits 1 and keeps 0.25.
  emitCarry_ += rate * dt;
  int fromRate = static_cast<int>(emitCarry_);
  emitCarry_ -= float(fromRate);
  time_ = looping ? to : std::min(to, d);
  // Comes after the aging above, so new particles are neither moved nor aged in this step.
  Emit(count + fromRate);
  if (!looping && time_ >= d) {
    emitting_ = false;
    playing_ = false;
  }
}

void ParticleSystem::AddOwnDrawInputs(DrawInputs& in) const {
  in.Add(simulationSpace);
  if (simulationSpace != SimulationSpace::World) in.Add(transform()->localToWorldMatrix());
  in.AddAll(particles_);
  in.AddAll(sizeOverLifetime.keys);
  in.AddAll(colorOverLifetime.keys);
  in.Add(std::string_view(sprite.atlas));
  in.Add(std::string_view(sprite.name));
  in.Add(blend);
}

void ParticleSystem::Draw(WorldDrawContext& ctx) {
  if (particles_.empty()) return;
  const Transform* t = transform();
  const bool world = simulationSpace == SimulationSpace::World;
  const Matrix4x4& m = t->localToWorldMatrix();
  const SpriteFrame* frame = Resolve(sprite, cache_);
  Rect uv = frame ? frame->uv : Rect{0, 0, 1, 1};
  const Vector3 right = ctx.frame().right, up = ctx.frame().up;
  float highlight = Highlight();
  auto& order = ctx.sortScratch();
  order.clear();
  for (uint32_t i = 0; i < particles_.size(); ++i) {
    Vector3 p = world ? particles_[i].position : m.MultiplyPoint3x4(particles_[i].position);
    order.emplace_back(ctx.ViewDepth(p), i);
  }
  // Alpha blending needs the far ones first; adding does not care.
  if (blend == BlendMode::Alpha)
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
      // Equal depths fall back to the index, since std::sort does not keep their order and
      // overlapping squares could otherwise swap between frames.
      return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
  for (const auto& [depth, i] : order) {
    const Particle& p = particles_[i];
    Vector3 c = world ? p.position : m.MultiplyPoint3x4(p.position);
    float h = 0.5f * CurrentSize(p);
    if (!(h > 0.f)) continue;
    Color col = Tint(CurrentColor(p));
    // Corners are offset along the camera's own axes, which makes the square face it; the lower
    // pair takes uv.yMax, as v grows downward.
    WorldVertex q[4] = {
        {c - right * h - up * h, {uv.x, uv.yMax()}, col},
        {c + right * h - up * h, {uv.xMax(), uv.yMax()}, col},
        {c + right * h + up * h, {uv.xMax(), uv.y}, col},
        {c - right * h + up * h, {uv.x, uv.y}, col},
    };
    ctx.Polygon(q, 4, frame ? frame->texture : 0, blend, highlight);
  }
}

}  // namespace engine
