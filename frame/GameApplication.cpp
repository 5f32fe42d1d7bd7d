/*
 * Creates the single application object on demand, starts the game services from its Awake, and
 * renews the reminders as focus changes. Instance adds the component to a new object, and Awake
 * records it before any service starts, so a nested Instance call finds it instead of making a
 * second one.
 */
#include "frame/GameApplication.h"

#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/time/Time.h"
#include "engine/audio/AudioSource.h"
#include "engine/backend/Input.h"
#include "frame/SampleSound2D.h"
#include "frame/Sound2DKey2AudioProxy.h"
#include "frame/ApplicationServicesPlatform.h"

GameApplication* GameApplication::Instance() {
  if (GameApplication* app = sInstance.get()) return app;
  engine::GameObject* go = engine::GameObject::Create();
  GameApplication* made = go->AddComponent<GameApplication>();
  // Awake normally sets sInstance during AddComponent; the new component is returned directly if
  // it has not.
  return sInstance.get() ? sInstance.get() : made;
}

void GameApplication::Awake() {
  // First of all, so that the game services' start-up below reaches this object.
  sInstance = this;
  Super::Awake();
  engine::Time::SetTargetFrameRate(60);
  // The sound hooks are set before GameManager::Init, so they are already in place while the
  // services start.
  SampleSound2D::OnKey2Audio = &Sound2DKey2AudioProxy::OnKey2Audio;
  SampleSound2D::OnKey2AudioNoParam = &Sound2DKey2AudioProxy::OnKey2AudioNoParam;
  GameManager::Init(std::make_shared<ApplicationServicesPlatform>(this));
  engine::Input::SetMultiTouchEnabled(false);
  RegisterLocalNotification();
}

std::string GameApplication::projectCode() { return std::string(kProjectNumber) + appTag(); }

namespace {
const std::string* MessageText(const char* key) {
  const MessageTemplate* row = MessageTemplate::Tem(key);
  if (!row || !row->text) {
    engine::Log::Warning("message '", key, "' has no text; no reminders are scheduled");
    return nullptr;
  }
  return &row->text->text;
}
}  // namespace

void GameApplication::OnApplicationFocus(bool focus) {
  ClearAllLocalNotifications();
  if (!focus) {
    // All three texts are looked up before the test, so each missing one is logged; a single gap
    // means no reminders.
    const std::string* morrow = MessageText("notify:nextday");
    const std::string* day357 = MessageText("notify:thirdday");
    const std::string* day468 = MessageText("notify:fourthday");
    if (morrow && day357 && day468) AddCommonLocalNotifications(*morrow, *day357, *day468);
  }
  Super::OnApplicationFocus(focus);
}
