/*
 * Gives pages their shared show and hide steps, setting the object's active flag only when that
 * changes it.
 */
#include "home/BasePage.h"

#include "data/GameManager.h"
#include "engine/core/GameObject.h"
#include "home/HomeScenePage.h"

void BasePage::Initialize(HomeScenePage* homePage) {
  GameManager::FitText(gameObject());
  mHomeScenePage = homePage;
}

void BasePage::Enter() {
  if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
}

void BasePage::Leave() {
  if (gameObject()->activeSelf()) gameObject()->SetActive(false);
}
