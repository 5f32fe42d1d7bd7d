#pragma once
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "engine/backend/Backend.h"
#include "engine/backend/sdl/SdlBackend.h"

namespace engine::sdl {

// What a large scaled or tinted rectangle looks like once drawn: its source
// rectangle of one texture, stretched to its size in output pixels and
// multiplied by its tint.
struct CopyKey {
  TextureId texture = 0;
  SDL_Rect source{};
  int width = 0, height = 0;
  uint32_t tint = 0xffffffffu;  // r, g, b, a from the high byte down
  bool operator==(const CopyKey& o) const {
    return texture == o.texture && source.x == o.source.x && source.y == o.source.y && source.w == o.source.w &&
           source.h == o.source.h && width == o.width && height == o.height && tint == o.tint;
  }
};

struct CopyKeyHash {
  size_t operator()(const CopyKey& k) const;
};

// Pre-scaled, pre-tinted textures for the software renderer, which copies
// such a texture 1:1 many times faster than it scales or tints while
// drawing. A rectangle is kept only once it is drawn in two frames running
// (a rectangle that grows every frame would otherwise remake its copy every
// frame); copies of a destroyed texture go with it, copies unused for a
// while are dropped, and all of them together stay within a byte budget,
// the least recently used going first.
class CopyCache {
 public:
  static constexpr size_t kDefaultBudget = size_t{64} << 20;
  static constexpr int kIdleFrames = 300;
  // Rectangles smaller than this are drawn as they are: a copy would save little.
  static constexpr int kMinArea = 32 * 32;
  static constexpr int kMaxSide = 4096;

  explicit CopyCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~CopyCache();
  CopyCache(const CopyCache&) = delete;
  CopyCache& operator=(const CopyCache&) = delete;

  // Whether a rectangle of this size is worth a copy at all.
  bool Wants(const CopyKey& key) const;
  // The copy for `key`, made now from `source` (a streaming texture of
  // `sourceW` x `sourceH`) when the key was also asked for in the previous
  // frame and it fits the budget; null when the rectangle is to be drawn
  // the usual way this frame.
  SDL_Texture* Find(const CopyKey& key, SDL_Texture* source, int sourceW, int sourceH);
  void Forget(TextureId texture);
  void SetBudget(size_t bytes);
  // Called once a frame is presented.
  void EndFrame();
  CopyCacheStats stats() const { return stats_; }

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    size_t bytes = 0;
    uint64_t lastUsed = 0;
  };
  struct Sighting {
    CopyKey key;
    uint64_t frame = 0;
    bool used = false;
    uint64_t retry = 0;  // no copy is tried before this frame
  };
  static constexpr size_t kSightings = 256;
  static constexpr size_t kSightingWays = 4;
  static constexpr uint64_t kRetryFrames = 30;

  SDL_Texture* Make(const CopyKey& key, SDL_Texture* source, int sourceW, int sourceH);
  bool MakeRoom(size_t bytes);
  void Drop(std::unordered_map<CopyKey, Entry, CopyKeyHash>::iterator it);

  SDL_Renderer* renderer_;
  std::unordered_map<CopyKey, Entry, CopyKeyHash> entries_;
  Sighting sightings_[kSightings];
  size_t budget_ = kDefaultBudget;
  uint64_t frame_ = 1;
  CopyCacheStats stats_;
};

}  // namespace engine::sdl
