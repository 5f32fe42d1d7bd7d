// Physics queries on a battle crowd: our hash grid against a brute-force loop
// and Box2D's broad phase, measured in the same run and printed as ratios.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"

namespace {

using namespace engine;

// On average 2,000 units on 100 x 100 is 0.2 per square unit. A neighbour can touch a query only
// within 1.5 + 0.5 = 2.0 on the ground, so a query finds about 0.2 x 12.6 = 2.5 others plus the
// unit itself, far below the limit of 64.
constexpr int kUnits = 2000;
constexpr float kArea = 100.f;
constexpr float kUnitRadius = 0.5f;
constexpr float kQueryRadius = 1.5f;
constexpr int kLayer = 9;
constexpr int kMask = 1 << kLayer;

// The crowd: 2,000 upright capsules of radius 0.5 on a 100 x 100 area.
struct Crowd {
  std::unique_ptr<Engine> engine;
  // Parallel to positions, shapes and layerBits: index i is the same unit in all four, and also
  // the number stored in its Box2D body.
  std::vector<Transform*> transforms;
  std::vector<Vector3> positions;
  // World shapes as they were at construction. Nothing refreshes them when a transform moves, so
  // the benchmarks that read them need the crowd at its starting place.
  std::vector<WorldShape> shapes;
  std::vector<uint32_t> layerBits;
  std::unique_ptr<b2World> box2d;

  Crowd() {
    engine = std::make_unique<Engine>();
    // The fixed seed gives the same crowd on each run of a build, which keeps results comparable.
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(0.f, kArea);
    box2d = std::make_unique<b2World>(b2Vec2(0.f, 0.f));
    for (int i = 0; i < kUnits; ++i) {
      // Braces evaluate left to right, so x is drawn before z. As plain call arguments the two
      // draws could come in either order.
      Vector3 p{u(rng), 0.f, u(rng)};
      auto* go = GameObject::Create("unit");
      go->SetLayer(kLayer);
      go->transform()->SetPosition(p);
      transforms.push_back(go->transform());
      auto* c = go->AddComponent<CapsuleCollider>();
      c->SetRadius(kUnitRadius);
      c->SetHeight(2.f);
      c->SetCenter({0, 1, 0});
      positions.push_back(p);
      // Taken only after position, radius, height and centre are set, because the stored shape
      // doesn't follow later changes.
      shapes.push_back(c->ComputeWorldShape());
      layerBits.push_back(1u << kLayer);

      b2BodyDef def;
      def.type = b2_kinematicBody;
      // Box2D's plane is the ground here: its y axis holds the game's z, and height is dropped.
      def.position.Set(p.x, p.z);
      def.userData.pointer = static_cast<uintptr_t>(i);
      b2Body* body = box2d->CreateBody(&def);
      b2CircleShape circle;
      circle.m_radius = kUnitRadius;
      // The fixture clones the circle, so the local may go out of scope. Its proxy enters the
      // broad phase at once, so queries work without ever stepping the world.
      body->CreateFixture(&circle, 0.f);
    }
  }
};

Crowd& TheCrowd() {
  // Built on the first call and shared by the benchmarks. They call it before their timed loop, so
  // building the crowd isn't measured.
  static Crowd crowd;
  return crowd;
}

// One frame of crowd separation: every unit asks for its neighbours.
void BM_Crowd_HashGrid(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  Collider* buffer[64];
  int64_t found = 0;
  for (auto _ : state) {
    for (const Vector3& p : crowd.positions) found += Physics::OverlapSphere(p, kQueryRadius, buffer, 64, kMask);
    benchmark::ClobberMemory();
  }
  // Mean hits in one frame over the whole crowd, each unit finding itself too. The crowd
  // benchmarks report the same counter, so their results can be compared as well as their times.
  state.counters["hits/frame"] = double(found) / double(state.iterations());
}
// RatioReporter reads the median, and the library makes aggregates only when there are
// repetitions.
BENCHMARK(BM_Crowd_HashGrid)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A moving crowd: every collider steps a little each frame (back and forth,
// so the crowd stays the same), then every unit asks for its neighbours.
void BM_Crowd_HashGridMoving(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  Collider* buffer[64];
  int64_t found = 0;
  int frame = 0;
  for (auto _ : state) {
    // Even frames step by +0.05 and odd ones by -0.05, starting with +0.05.
    const float dx = (frame++ & 1) ? -0.05f : 0.05f;
    for (size_t i = 0; i < crowd.transforms.size(); ++i) {
      // The stored position moves with the transform, so that each query stays centred on its
      // unit.
      crowd.positions[i].x += dx;
      crowd.transforms[i]->SetPosition(crowd.positions[i]);
    }
    for (const Vector3& p : crowd.positions) found += Physics::OverlapSphere(p, kQueryRadius, buffer, 64, kMask);
    benchmark::ClobberMemory();
  }
  // After an odd number of frames the crowd stands 0.05 too far along x. The stored shapes and the
  // Box2D bodies never moved, so queries from shifted positions would no longer match them.
  if (frame & 1)  // leave the crowd where the other benchmarks expect it
    for (size_t i = 0; i < crowd.transforms.size(); ++i) {
      crowd.positions[i].x -= 0.05f;
      crowd.transforms[i]->SetPosition(crowd.positions[i]);
    }
  state.counters["hits/frame"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_Crowd_HashGridMoving)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same frame testing every pair with the same exact shape test.
void BM_Crowd_BruteForce(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  int64_t found = 0;
  for (auto _ : state) {
    for (const Vector3& p : crowd.positions) {
      int n = 0;
      // Stops at 64 hits, as the grid's buffer does, so both do the same work at the limit.
      for (size_t i = 0; i < crowd.shapes.size() && n < 64; ++i)
        if ((crowd.layerBits[i] & kMask) && shape_math::OverlapSphere(p, kQueryRadius, crowd.shapes[i])) ++n;
      found += n;
    }
    benchmark::ClobberMemory();
  }
  state.counters["hits/frame"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_Crowd_BruteForce)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Box2D 2.4: the world's AABB query on the same crowd, then the same exact test.
class Neighbours : public b2QueryCallback {
 public:
  const Crowd* crowd = nullptr;
  Vector3 center;
  int count = 0;
  // Box2D calls this for each fixture whose enlarged box meets the query box. These are only
  // candidates, so the exact test decides, and returning false ends the query.
  bool ReportFixture(b2Fixture* f) override {
    size_t i = static_cast<size_t>(f->GetBody()->GetUserData().pointer);
    if (shape_math::OverlapSphere(center, kQueryRadius, crowd->shapes[i])) ++count;
    return count < 64;
  }
};

void BM_Crowd_Box2D(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  Neighbours cb;
  cb.crowd = &crowd;
  int64_t found = 0;
  for (auto _ : state) {
    for (const Vector3& p : crowd.positions) {
      cb.center = p;
      // The callback object is reused, so without this reset counts would add up and soon stop
      // every query at 64.
      cb.count = 0;
      b2AABB box;
      // A half-width of 1.5 meets each circle's box up to 2.0 away on either axis, the farthest a
      // unit can be touched, so the exact test misses no neighbour.
      box.lowerBound.Set(p.x - kQueryRadius, p.z - kQueryRadius);
      box.upperBound.Set(p.x + kQueryRadius, p.z + kQueryRadius);
      crowd.box2d->QueryAABB(&cb, box);
      found += cb.count;
    }
    benchmark::ClobberMemory();
  }
  state.counters["hits/frame"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_Crowd_Box2D)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Weapons among the crowd: 200 sphere casts (missiles) and 100 ray casts (beams) per frame.
void BM_Casts_HashGrid(benchmark::State& state) {
  Crowd& crowd = TheCrowd();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> angle(0.f, 6.2831853f);
  struct Cast {
    Vector3 origin, dir;
  };
  std::vector<Cast> casts;
  for (int i = 0; i < 300; ++i) {
    float a = angle(rng);
    // Steps of 7 pick 300 different units: i = 285 gives 1995, and i = 286 wraps from 2002 to 2.
    // The origin is raised by 1 to the capsule's centre, so each cast starts inside its own unit.
    casts.push_back({crowd.positions[static_cast<size_t>(i * 7) % crowd.positions.size()] + Vector3{0, 1, 0},
                     Vector3{std::cos(a), 0.f, std::sin(a)}});
  }
  RaycastHit hits[64];
  int64_t found = 0;
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i)
      found += Physics::SphereCastAll(casts[size_t(i)].origin, 0.3f, casts[size_t(i)].dir, hits, 64, 3.f, kMask);
    // Rays reach 64 units but keep at most 32 hits. The buffer is overwritten by each call, as
    // only the counts are used.
    for (int i = 200; i < 300; ++i)
      found += Physics::RaycastAll(casts[size_t(i)].origin, casts[size_t(i)].dir, hits, 32, 64.f, kMask);
    benchmark::ClobberMemory();
  }
  state.counters["hits/frame"] = double(found) / double(state.iterations());
}
BENCHMARK(BM_Casts_HashGrid)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Keeps each benchmark's time per iteration so that ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keyed by the bare function name, without the repetition suffix, so that main can look results
  // up by the name in the source.
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // The median of the repetitions: the machine may be shared.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
        seconds[r.run_name.function_name] = r.real_accumulated_time / double(r.iterations);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Zero stands for a benchmark that didn't run, for example because of a filter. The checks below
  // then leave out its line and avoid dividing by zero.
  auto get = [&](const char* name) {
    auto it = reporter.seconds.find(name);
    return it == reporter.seconds.end() ? 0.0 : it->second;
  };
  double grid = get("BM_Crowd_HashGrid"), brute = get("BM_Crowd_BruteForce"), box2d = get("BM_Crowd_Box2D");
  double casts = get("BM_Casts_HashGrid"), moving = get("BM_Crowd_HashGridMoving");
  if (grid > 0.0) {
    std::printf("\ncrowd separation, 2000 capsules, one OverlapSphere(r = 1.5) each:\n");
    std::printf("  hash grid           %8.3f ms per frame   (goal: at most 0.10 ms)\n", grid * 1e3);
    if (brute > 0.0) std::printf("  brute force / grid  %8.1fx               (goal: at least 50x)\n", brute / grid);
    if (box2d > 0.0) std::printf("  Box2D / grid        %8.2fx               (goal: at least 20x)\n", box2d / grid);
    if (moving > 0.0) std::printf("  moving crowd        %8.3f ms per frame   (every collider moved, then the same queries)\n", moving * 1e3);
  }
  if (casts > 0.0) std::printf("200 sphere casts + 100 ray casts among the crowd: %.3f ms per frame\n", casts * 1e3);
  benchmark::Shutdown();
  return 0;
}
