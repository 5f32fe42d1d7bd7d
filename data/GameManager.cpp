#include "data/GameManager.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "data/Tables.h"
#include "engine/core/Log.h"
#include "frame/GameApplication.h"

void GameManager::Init() {
  std::string tag = GameApplication::Instance()->appTag();
  std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The first table access loads every table.
  const DifferenceTemplate* row = DifferenceTemplate::Tem(tag);
  if (!row) {
    std::vector<const DifferenceTemplate*> all = DifferenceTemplate::Lis();
    row = all.empty() ? nullptr : all.front();
  }
  if (!row) engine::Log::Error("the channel table has no rows; going on without a channel row");
  sDifference = row;
}
