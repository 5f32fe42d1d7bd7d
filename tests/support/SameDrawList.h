/*
 * Compares two draw lists from cheap whole-list properties down to single elements and stops at
 * the first mismatch. The returned text names that mismatch, so a test can expect an empty string
 * and show the reason on failure.
 */
#pragma once
#include <cstring>
#include <string>

#include "engine/world/DrawList.h"

namespace testing_support {

// Empty when two world draw lists hold the same vertices (bit for bit),
// indices and commands; else what differs first.
inline std::string DrawListDifference(const engine::WorldDrawList& a, const engine::WorldDrawList& b) {
  if (a.width != b.width || a.height != b.height) return "size";
  if (!(a.background == b.background)) return "background";
  // Equal sizes must be established first, since the loop indexes both lists by a's size.
  if (a.vertices.size() != b.vertices.size())
    return "vertex count " + std::to_string(a.vertices.size()) + " vs " + std::to_string(b.vertices.size());
  for (size_t i = 0; i < a.vertices.size(); ++i)
    if (std::memcmp(&a.vertices[i], &b.vertices[i], sizeof(engine::DrawVertex)) != 0)
      return "vertex " + std::to_string(i);
  if (a.indices != b.indices) return "indices";
  if (a.commands.size() != b.commands.size()) return "command count";
  for (size_t i = 0; i < a.commands.size(); ++i) {
    const engine::DrawCommand &x = a.commands[i], &y = b.commands[i];
    if (x.texture != y.texture || x.blend != y.blend || x.highlight != y.highlight || x.firstIndex != y.firstIndex ||
        x.indexCount != y.indexCount)
      return "command " + std::to_string(i);
  }
  return "";
}

}  // namespace testing_support
