#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/JsonFwd.h"
#include "engine/world/Renderer.h"

namespace engine {

// Particles emitted from its object, simulated on scaled time after the
// components' LateUpdate and drawn as camera-facing squares (a sprite, or
// plain colour). Particles start at age 0 in the frame they are emitted and
// do not move in it.
class ParticleSystem : public Renderer {
  SK_COMPONENT(ParticleSystem, Renderer)

 public:
  enum class SimulationSpace : uint8_t { Local, World };
  // A value picked uniformly between min and max for each particle.
  struct Range {
    float min = 0.f, max = 0.f;
    Range() = default;
    Range(float v) : min(v), max(v) {}
    Range(float lo, float hi) : min(lo), max(hi) {}
  };
  struct Burst {
    float time = 0.f;  // seconds into each cycle
    int count = 1;
  };
  // A multiplier over a particle's life (0 at birth, 1 at death), linear between keys.
  struct Curve {
    std::vector<std::pair<float, float>> keys;
    float Evaluate(float t) const;
  };
  struct Gradient {
    std::vector<std::pair<float, Color>> keys;
    Color Evaluate(float t) const;
  };
  struct Particle {
    Vector3 position;  // in the simulation space
    Vector3 velocity;
    float startLifetime = 1.f;
    float remainingLifetime = 1.f;
    float startSize = 1.f;
    Color startColor = Color::white();
  };

  // Main settings.
  float duration = 5.f;
  bool looping = true;
  bool playOnAwake = true;
  Range startLifetime{5.f};
  Range startSpeed{5.f};
  Range startSize{1.f};
  Color startColor = Color::white();
  int maxParticles = 1000;
  SimulationSpace simulationSpace = SimulationSpace::Local;
  // Emission.
  float rateOverTime = 10.f;
  std::vector<Burst> bursts;
  // Shape: from a ball of `shapeRadius`, in directions within `shapeAngle`
  // degrees of the object's up axis (90: a half sphere, 180: everywhere).
  float shapeRadius = 0.f;
  float shapeAngle = 25.f;
  // A shape bound to a renderer: the ball sits on that renderer's object
  // instead of this one (a flash over a body). Without the renderer, or once
  // it is gone, the ball is back on this object.
  enum class ShapeType : uint8_t { Sphere, MeshRenderer, SkinnedMeshRenderer };
  ShapeType shapeType = ShapeType::Sphere;
  Ref<Renderer> shapeRenderer;
  // Over each particle's life.
  Curve sizeOverLifetime;
  Gradient colorOverLifetime;
  // Drawing.
  SpriteRef sprite;
  BlendMode blend = BlendMode::Alpha;

  // Starts emitting from the beginning of a cycle (nothing when already playing).
  void Play(bool withChildren = true);
  // Stops emitting; live particles play out unless `clear`.
  void Stop(bool withChildren = true, bool clear = false);
  void Clear(bool withChildren = true);
  // Back to the state of a system just made from the same settings: no
  // particles, not playing, and a new random stream drawn from the engine's
  // source as Awake draws it (this system only). For objects kept for reuse.
  void Rewind();
  // Emitting, or particles still alive (here or, withChildren, below).
  bool IsAlive(bool withChildren = true) const;
  bool isPlaying() const { return playing_; }
  bool isEmitting() const;
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float time() const { return time_; }

  // Copies up to `capacity` live particles; returns how many.
  int GetParticles(Particle* out, int capacity) const;
  // Replaces the live particles (at most maxParticles); ones with no life left die at the next step.
  void SetParticles(const Particle* in, int count);
  float CurrentSize(const Particle& p) const;
  Color CurrentColor(const Particle& p) const;

  // One simulation step of `dt` seconds; the engine calls it each frame.
  void Advance(float dt);

  Pass pass() const override { return Pass::Particles; }
  void Draw(WorldDrawContext& ctx) override;

 protected:
  void AddOwnDrawInputs(DrawInputs& in) const override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  float Random01();
  float Pick(const Range& r);
  void Emit(int count);
  int Capacity() const;

  std::vector<Particle> particles_;
  float time_ = 0.f;
  float emitCarry_ = 0.f;
  bool playing_ = false;
  bool emitting_ = false;
  bool firstCycle_ = true;
  uint32_t seed_ = 0x9E3779B9u;
  SpriteCache cache_;
  friend class WorldRegistry;
  OrderedSlot particleSlot_;  // in the particle systems' list; the renderers' is Renderer's own
};

bool FromJson(const Json& j, ParticleSystem::Range& out);  // a number or [min, max]
bool FromJson(const Json& j, ParticleSystem::Burst& out);  // {"time", "count"}
bool FromJson(const Json& j, ParticleSystem::Curve& out);  // [[t, value], ...]
bool FromJson(const Json& j, ParticleSystem::Gradient& out);  // [[t, [r, g, b, a]], ...]

}  // namespace engine
