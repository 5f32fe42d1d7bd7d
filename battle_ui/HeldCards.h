#pragma once
#include <map>
#include <vector>

#include "data/Enums.h"

class LevelData;
struct CardTemplate;

namespace HeldCards {
// The held cards of one map (card group to the latest card of the group) in
// the order the run first took a card of each group, read from the run's
// cards in order of taking; entries the run never recorded follow in the
// map's own order.
std::vector<const CardTemplate*> InTakingOrder(const std::map<cardGroup, const CardTemplate*>& cards,
                                               const LevelData* run);
}  // namespace HeldCards
