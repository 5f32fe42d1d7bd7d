#pragma once
#include "engine/core/Component.h"

class HomeScenePage;

// The base of the home scene's pages. The tab bar makes a page the first
// time its tab is selected, runs Initialize once, then Enter and Leave as
// the tab is selected and left; a page is never destroyed before its scene.
// Overrides call the base first.
class BasePage : public engine::Component {
  SK_COMPONENT(BasePage, engine::Component)

 public:
  // The tab bar that owns the page (null before Initialize).
  HomeScenePage* homeScenePage() const { return mHomeScenePage.get(); }

  // Fills the page's "@" labels and remembers its tab bar.
  virtual void Initialize(HomeScenePage* homePage);
  // Shows the page.
  virtual void Enter();
  // Hides the page.
  virtual void Leave();

 private:
  engine::Ref<HomeScenePage> mHomeScenePage;
};
