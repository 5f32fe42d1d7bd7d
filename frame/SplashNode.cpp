/*
 * Runs the start-up screen as a chain of delayed callbacks. Creation opens the logo page, its
 * timer leads to the notice page or straight past it, and the last callback logs in and leads on
 * to the home scene. The channel row decides which nodes appear; without a row they are all hidden
 * and the logo page still takes its full time.
 */
#include "frame/SplashNode.h"

#include <utility>

#include "data/GameManager.h"
#include "data/Tables.h"
#include "engine/core/Log.h"
#include "engine/tween/Tween.h"
#include "engine/ui/CanvasGroup.h"
#include "frame/GameApplication.h"
#include "frame/LoadingScene.h"
#include "promotion/MoreGameManager.h"

using namespace engine;

namespace {
void SetShown(GameObject* go, bool shown) {
  if (go) go->SetActive(shown);
}

// A tween of nothing: its completion runs after `seconds` of game time. It
// dies with `owner`.
Tweener After(const Object* owner, float seconds, std::function<void()> then) {
  return Tween::To([] { return 0.f; }, [](float) {}, 0.f, 0.f)
      .SetDelay(seconds)
      .SetTarget(owner)
      .OnComplete(std::move(then));
}
}  // namespace

void SplashNode::Awake() {
  // First of all: the application object runs the whole start-up here.
  GameApplication* app = GameApplication::Instance();
  // The callback runs seconds later, when the application object may be gone, so it is held by a
  // reference that can be tested.
  Ref<GameApplication> application(app);
  Show([application] {
    if (GameApplication* a = application.get()) a->Login();
    MoreGameManager::Instance()->ShowSplash([] { LoadingScene::GotoScene("HomeScene", "LoadingScene"); });
  });
}

void SplashNode::Show(std::function<void()> callback) {
  GameManager::FitText(gameObject());
  const DifferenceTemplate* row = GameManager::difference();
  if (!row) Log::Warning("SplashNode: no channel row; no logo or notice is shown");
  SetShown(ccrightAge(), row && row->showRightAgeTips);
  SetShown(cckavrokLogo(), row && row->showKavrokLogo);
  SetShown(ccplontarisLogo(), row && row->showPlontarisLogo);
  SetShown(ccmaroscaLogo(), row && row->showMaroscaLogo);
  SetShown(ccwickerbayLogo(), row && row->showWickerbayLogo);
  SetShown(ccfenwynLogo(), row && row->showFenwynLogo);

  // The growth takes 4 s and so outlasts the 3 s page.
  if (Transform* logo = cclogoNodeTransform()) Tween::DOScale(logo, 1.06f, 4.f);
  if (CanvasGroup* group = cclogoNode_CanvasGroup()) Tween::DOFade(group, 1.f, 0.3f).SetDelay(0.3f);
  Ref<SplashNode> self(this);
  // Mutable, so that the stored callback can be moved on to ShowTips instead of copied.
  After(this, 3.f, [self, callback = std::move(callback)]() mutable {
    if (SplashNode* s = self.get()) s->ShowTips(std::move(callback));
  });
}

void SplashNode::ShowTips(std::function<void()> callback) {
  const DifferenceTemplate* row = GameManager::difference();
  const bool health = row && row->showHealthTips;
  const bool patents = row && row->showPatents;
  SetShown(cchealthTips(), health);
  SetShown(ccpatents(), patents);
  // With no notice to show, the callback runs here, 3 s after Show, without fading the logo out.
  if (!health && !patents) {
    if (callback) callback();
    return;
  }
  if (CanvasGroup* group = cclogoNode_CanvasGroup()) Tween::DOFade(group, 0.f, 0.3f);
  // The notices start to appear when the logo is gone, at 0.3 s, and are fully in at 0.6 s, which
  // leaves 1.4 s of the 2 s wait.
  if (CanvasGroup* group = cctipsNode_CanvasGroup()) Tween::DOFade(group, 1.f, 0.3f).SetDelay(0.3f);
  After(this, 2.f, [callback = std::move(callback)] {
    if (callback) callback();
  });
}
