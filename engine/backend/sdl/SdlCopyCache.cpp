/*
 * Keeps ready-stretched, ready-tinted textures of large rectangles so that the renderer can copy
 * them 1:1. A caller asks Wants first, then Find, which answers from the map or notes the key in a
 * small table of sightings until it recurs and Make builds the copy. Ages are measured in frame_,
 * which EndFrame advances, so that must run once per presented frame. While the cache lives,
 * entries leave only through Drop, which keeps the byte count in step with the map.
 */
#include "engine/backend/sdl/SdlCopyCache.h"

#include <algorithm>

#include "engine/core/Log.h"

namespace engine::sdl {

size_t CopyKeyHash::operator()(const CopyKey& k) const {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  };
  mix(k.texture);
  // The cast through uint32_t keeps a negative x from sign-extending over the half that holds y.
  mix(static_cast<uint32_t>(k.source.x) | (static_cast<uint64_t>(static_cast<uint32_t>(k.source.y)) << 32));
  mix(static_cast<uint32_t>(k.source.w) | (static_cast<uint64_t>(static_cast<uint32_t>(k.source.h)) << 32));
  mix(static_cast<uint32_t>(k.width) | (static_cast<uint64_t>(static_cast<uint32_t>(k.height)) << 32));
  mix(k.tint);
  return static_cast<size_t>(h);
}

// Must run while the renderer still exists, because SDL_DestroyRenderer frees its textures too.
CopyCache::~CopyCache() {
  for (auto& [key, e] : entries_) SDL_DestroyTexture(e.texture);
}

bool CopyCache::Wants(const CopyKey& key) const {
  if (key.width <= 0 || key.height <= 0 || key.width > kMaxSide || key.height > kMaxSide) return false;
  // The side limit above keeps this product within int: 4096 * 4096 is 16,777,216. A 32x32
  // rectangle passes, 31x33 with 1023 pixels does not.
  if (key.width * key.height < kMinArea) return false;
  const bool scaled = key.width != key.source.w || key.height != key.source.h;
  return scaled || key.tint != 0xffffffffu;
}

SDL_Texture* CopyCache::Find(const CopyKey& key, SDL_Texture* source, int sourceW, int sourceH) {
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    it->second.lastUsed = frame_;
    return it->second.texture;
  }
  // Made only on the second frame running that draws it. A key is looked
  // for in a few neighbouring slots; a new one takes the stalest of them.
  const size_t home = CopyKeyHash{}(key) % kSightings;
  Sighting* stalest = nullptr;
  for (size_t k = 0; k < kSightingWays; ++k) {
    Sighting& s = sightings_[(home + k) % kSightings];
    if (s.used && s.key == key) {
      // Last seen in frame 7 and asked for in frame 8, the key is recent (7 + 1 >= 8); asked for
      // in frame 9 instead, its wait starts over.
      const bool recent = s.frame + 1 >= frame_;
      s.frame = frame_;
      if (!recent || frame_ < s.retry) return nullptr;
      SDL_Texture* made = Make(key, source, sourceW, sourceH);
      // No room for it: asked again only now and then, not every frame.
      if (!made) s.retry = frame_ + kRetryFrames;
      return made;
    }
    if (!stalest || !s.used || (stalest->used && s.frame < stalest->frame)) stalest = &s;
  }
  *stalest = Sighting{key, frame_, true};
  return nullptr;
}

SDL_Texture* CopyCache::Make(const CopyKey& key, SDL_Texture* source, int sourceW, int sourceH) {
  const size_t bytes = static_cast<size_t>(key.width) * static_cast<size_t>(key.height) * 4;
  // One copy may take half the budget at most: with 64 MB, 2048x4096 (32 MB) still qualifies and
  // 4096x4096 does not. Older copies may already be gone when a later step fails.
  if (bytes > budget_ / 2 || !MakeRoom(bytes)) return nullptr;
  SDL_Texture* copy = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, key.width,
                                        key.height);
  if (!copy) {
    Log::Warning("scaled copy of ", key.width, "x", key.height, " cannot be made: ", SDL_GetError());
    return nullptr;
  }
  void* from = nullptr;
  void* to = nullptr;
  int fromPitch = 0, toPitch = 0;
  bool ok = false;
  if (SDL_LockTexture(source, nullptr, &from, &fromPitch) == 0) {
    if (SDL_LockTexture(copy, nullptr, &to, &toPitch) == 0) {
      SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(from, sourceW, sourceH, 32, fromPitch, SDL_PIXELFORMAT_RGBA32);
      SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormatFrom(to, key.width, key.height, 32, toPitch, SDL_PIXELFORMAT_RGBA32);
      if (src && dst) {
        // The same nearest-texel stretch SDL's software renderer does, into
        // the copy instead of the frame.
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
        SDL_Rect s = key.source;
        SDL_Rect d{0, 0, key.width, key.height};
        ok = (s.w == d.w && s.h == d.h ? SDL_BlitSurface(src, &s, dst, &d) : SDL_BlitScaled(src, &s, dst, &d)) == 0;
      }
      if (ok && key.tint != 0xffffffffu) {
        // Multiplied the way SDL modulates while drawing.
        const unsigned tr = key.tint >> 24, tg = (key.tint >> 16) & 0xff, tb = (key.tint >> 8) & 0xff,
                       ta = key.tint & 0xff;
        for (int y = 0; y < key.height; ++y) {
          // Rows are found by the pitch, which may exceed width * 4 bytes. The divisions below
          // truncate: 200 under a tint of 128 gives 25600 / 255 = 100.
          Uint8* p = static_cast<Uint8*>(to) + static_cast<size_t>(y) * static_cast<size_t>(toPitch);
          for (int x = 0; x < key.width; ++x, p += 4) {
            p[0] = static_cast<Uint8>(p[0] * tr / 255);
            p[1] = static_cast<Uint8>(p[1] * tg / 255);
            p[2] = static_cast<Uint8>(p[2] * tb / 255);
            p[3] = static_cast<Uint8>(p[3] * ta / 255);
          }
        }
      }
      if (src) SDL_FreeSurface(src);
      if (dst) SDL_FreeSurface(dst);
      SDL_UnlockTexture(copy);
    }
    SDL_UnlockTexture(source);
  }
  if (!ok) {
    Log::Warning("scaled copy of ", key.width, "x", key.height, " cannot be drawn: ", SDL_GetError());
    SDL_DestroyTexture(copy);
    return nullptr;
  }
  entries_[key] = Entry{copy, bytes, frame_};
  stats_.entries = static_cast<int>(entries_.size());
  stats_.bytes += bytes;
  ++stats_.made;
  return copy;
}

// Drops the stalest copies until the new bytes fit. In frame 10 only those last used in frame 8 or
// earlier may go; when none is left it returns false, and what it dropped stays dropped.
bool CopyCache::MakeRoom(size_t bytes) {
  // Copies drawn in this frame or the last one stay: dropping them would
  // only remake them next frame.
  while (stats_.bytes + bytes > budget_) {
    auto oldest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second.lastUsed + 1 < frame_ && (oldest == entries_.end() || it->second.lastUsed < oldest->second.lastUsed))
        oldest = it;
    if (oldest == entries_.end()) return false;
    Drop(oldest);
  }
  return true;
}

void CopyCache::Drop(std::unordered_map<CopyKey, Entry, CopyKeyHash>::iterator it) {
  SDL_DestroyTexture(it->second.texture);
  stats_.bytes -= it->second.bytes;
  ++stats_.dropped;
  entries_.erase(it);
  stats_.entries = static_cast<int>(entries_.size());
}

void CopyCache::Forget(TextureId texture) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Taken before Drop, since erasing invalidates only the erased iterator.
    auto next = std::next(it);
    if (it->first.texture == texture) Drop(it);
    it = next;
  }
  for (Sighting& s : sightings_)
    if (s.key.texture == texture) s.used = false;
}

// Unlike MakeRoom, this also drops copies used in the current frame, so a texture got from Find
// may not outlive the call.
void CopyCache::SetBudget(size_t bytes) {
  budget_ = bytes;
  while (stats_.bytes > budget_ && !entries_.empty()) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->second.lastUsed < oldest->second.lastUsed) oldest = it;
    Drop(oldest);
  }
}

void CopyCache::EndFrame() {
  ++frame_;
  // Idle copies are looked for every 60 frames only: one last used in frame 100 is past its 300
  // idle frames after 400 and goes in frame 420.
  if (frame_ % 60 != 0 || entries_.empty()) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (it->second.lastUsed + kIdleFrames < frame_) Drop(it);
    it = next;
  }
}

}  // namespace engine::sdl
