/*
 * Orders the cards of a group map by when each group first appears in the run's allCards.
 */
#include "battle_ui/HeldCards.h"

#include <algorithm>

#include "data/LevelData.h"
#include "data/Tables.h"

namespace HeldCards {

std::vector<const CardTemplate*> InTakingOrder(const std::map<cardGroup, const CardTemplate*>& cards,
                                               const LevelData* run) {
  std::vector<const CardTemplate*> out;
  std::vector<cardGroup> seen;
  auto take = [&](cardGroup group) {
    // The card comes from the map, not from allCards: groups taken as A, B, A give the map's card
    // for A, then B's.
    if (std::find(seen.begin(), seen.end(), group) != seen.end()) return;
    auto it = cards.find(group);
    if (it == cards.end() || !it->second) return;
    seen.push_back(group);
    out.push_back(it->second);
  };
  if (run)
    for (const CardTemplate* card : run->allCards)
      if (card) take(card->group);
  // Adds the groups the run did not list, in key order; with a null run this is the whole result.
  for (const auto& entry : cards) take(entry.first);
  return out;
}

}  // namespace HeldCards
