#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/Archive.h"
#include "data/Attribute.h"
#include "data/GameManager.h"
#include "data/LevelManager.h"
#include "data/PlayerManager.h"
#include "data/TalentManager.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SeededRandom.h"
#include "base/ABTestManager.h"
#include "tests/data/ServicesPlatformStub.h"
#include "tests/support/EngineTest.h"

// Records the analytics events that leave; nothing else is offered.
class RecordingPlatform : public ServicesPlatformStub {
 public:
  RecordingPlatform() { tag = "default"; }
  struct Sent {
    std::string name;
    TrackParams params;
    std::string Param(const std::string& key) const {
      for (const auto& [k, v] : params)
        if (k == key) return v.ToString();
      return "<none>";
    }
  };
  std::vector<Sent> sent;

  void AnalyticsCustom(const std::string& name, const TrackParams& params) override { sent.push_back({name, params}); }

  std::vector<const Sent*> Named(const std::string& name) const {
    std::vector<const Sent*> out;
    for (const auto& s : sent)
      if (s.name == name) out.push_back(&s);
    return out;
  }
};

// A random source that answers Range(int, int) from a script and records
// every request; Value is not expected.
class ScriptedRandom : public engine::RandomSource {
 public:
  std::deque<int> script;
  std::vector<std::pair<int, int>> calls;

  float Value() override {
    ADD_FAILURE() << "unexpected RandomSource::Value";
    return 0.f;
  }
  int Range(int min, int maxExclusive) override {
    calls.emplace_back(min, maxExclusive);
    if (script.empty()) {
      ADD_FAILURE() << "unscripted Range(" << min << ", " << maxExclusive << ")";
      return min;
    }
    const int v = script.front();
    script.pop_front();
    EXPECT_GE(v, min);
    EXPECT_LT(v, std::max(min + 1, maxExclusive));
    return v;
  }
};

// The game services started on the shipped tables with a recording platform,
// in the fixture's own stored settings.
class ProgressionTest : public testing_support::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Forget();
    platform = std::make_shared<RecordingPlatform>();
  }
  void TearDown() override {
    Forget();
    engine::Platform::SetRandom(std::make_shared<engine::SeededRandom>(1));
    EngineTest::TearDown();
  }
  static void Forget() {
    GameManager::ResetForTests();
    AttributeNotifier::ResetForTests();
    ABTestManager::ResetForTests();
    PlayerManager::onSelectChanged.Clear();
    PlayerManager::onCheckChanged.Clear();
    LevelChestRewards::onGetted.Clear();
  }
  void Init() {
    GameManager::Init(platform);
    platform->sent.clear();
  }
  // A new process on the same stored settings.
  void Restart() {
    Forget();
    Init();
  }
  std::shared_ptr<ScriptedRandom> Script(std::vector<int> values) {
    auto r = std::make_shared<ScriptedRandom>();
    r->script.assign(values.begin(), values.end());
    engine::Platform::SetRandom(r);
    return r;
  }
  // The template keys of the registry's global modifiers, in order.
  static std::vector<std::string> RegistryKeys() {
    std::vector<std::string> out;
    for (const auto& u : AttributeNotifier::attributeUnits()) out.push_back(u->template_ ? u->template_->key : "?");
    return out;
  }

  static PlayerManager& heroes() { return *PlayerManager::instance(); }
  static LevelManager& levels() { return *LevelManager::instance(); }
  static TalentManager& talents() { return *TalentManager::instance(); }

  std::shared_ptr<RecordingPlatform> platform;
};

// One table's rows parsed from text against the loaded tables, without
// installing them: rows a case needs that the shipped tables do not have.
template <class T>
class FixtureRows {
 public:
  explicit FixtureRows(const std::vector<std::string>& records) {
    std::string text;
    for (size_t i = 0; i < records.size(); ++i) text += (i ? "%-%\n" : "") + records[i];
    T::Parse(text, dict_);
  }
  const T* operator[](const std::string& key) const {
    const T* row = dict_.Find(key);
    EXPECT_NE(row, nullptr) << key;
    return row;
  }

 private:
  typename T::Dictionary dict_;
};
