/*
 * Draws a finished world draw list into a byte image on the CPU, one triangle at a time. Draw
 * resizes and clears the target, then takes the commands in list order, so a later one blends over
 * what earlier ones left. Each group of three indices goes to Triangle, which tests pixel centres
 * against the three edges and reads the target back to blend. Images have to be given to
 * SetTexture before Draw; a command whose id has none is drawn from its vertex colours alone.
 */
#include "engine/world/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Negative sizes become 0, and assign zeroes each byte even when the size stays the same, so no
// old pixel survives.
void RgbaImage::Resize(int w, int h) {
  width = std::max(0, w);
  height = std::max(0, h);
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

void RgbaImage::Fill(Color c) {
  const uint8_t px[4] = {c.R8(), c.G8(), c.B8(), c.A8()};
  for (size_t i = 0; i < pixels.size(); i += 4) std::copy(px, px + 4, &pixels[i]);
}

void SoftwareRasterizer::SetTexture(TextureId id, const RgbaImage* image) {
  // Slot 0 stays null, so texture 0 means untextured.
  if (id == 0) return;
  // The table is indexed by id: setting id 5 in an empty one makes six slots, the other five null.
  if (textures_.size() <= id) textures_.resize(id + 1, nullptr);
  textures_[id] = image;
}

void SoftwareRasterizer::Draw(const WorldDrawList& list, RgbaImage& target) const {
  target.Resize(list.width, list.height);
  target.Fill(list.background);
  const int nv = static_cast<int>(list.vertices.size());
  for (const DrawCommand& cmd : list.commands) {
    const RgbaImage* tex = cmd.texture < textures_.size() ? textures_[cmd.texture] : nullptr;
    // Leftover indices that make no whole triangle are dropped: first 6 with count 7 draws those
    // at 6 and 9.
    for (int i = cmd.firstIndex; i + 2 < cmd.firstIndex + cmd.indexCount; i += 3) {
      if (i + 2 >= static_cast<int>(list.indices.size())) break;
      int a = list.indices[static_cast<size_t>(i)], b = list.indices[static_cast<size_t>(i + 1)],
          c = list.indices[static_cast<size_t>(i + 2)];
      // A bad index costs only its own triangle; running past the index list above ends the whole
      // command.
      if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
      Triangle(list.vertices[static_cast<size_t>(a)], list.vertices[static_cast<size_t>(b)],
               list.vertices[static_cast<size_t>(c)], cmd, tex, target);
    }
  }
}

void SoftwareRasterizer::Triangle(const DrawVertex& a, const DrawVertex& b, const DrawVertex& c,
                                  const DrawCommand& cmd, const RgbaImage* tex, RgbaImage& target) const {
  auto edge = [](float ax, float ay, float bx, float by, float px, float py) {
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  };
  float area = edge(a.x, a.y, b.x, b.y, c.x, c.y);
  // Twice the signed area. Written as a negated test so that NaN corners are rejected along with
  // slivers, before the division by area below.
  if (!(std::fabs(area) > 1e-12f)) return;
  // Either winding: flip so that inside means positive.
  const DrawVertex* v0 = &a;
  const DrawVertex* v1 = &b;
  const DrawVertex* v2 = &c;
  if (area < 0.f) {
    std::swap(v1, v2);
    area = -area;
  }
  int x0 = std::max(0, static_cast<int>(std::floor(std::min({v0->x, v1->x, v2->x}))));
  int x1 = std::min(target.width - 1, static_cast<int>(std::ceil(std::max({v0->x, v1->x, v2->x}))));
  int y0 = std::max(0, static_cast<int>(std::floor(std::min({v0->y, v1->y, v2->y}))));
  int y1 = std::min(target.height - 1, static_cast<int>(std::ceil(std::max({v0->y, v1->y, v2->y}))));
  // Top-left rule: a pixel centre on an edge belongs to a triangle only when
  // that edge is a top or a left one (y grows downwards).
  auto owns = [](const DrawVertex* p, const DrawVertex* q) {
    float dx = q->x - p->x, dy = q->y - p->y;
    return (dy == 0.f && dx > 0.f) || dy < 0.f;
  };
  // For (0,0), (4,0), (0,4) the top edge and the left one are owned, the slanted one is not.
  // Neighbours walk a shared edge in opposite directions, so just one of them owns it and its
  // pixels are not blended twice.
  const bool own0 = owns(v1, v2), own1 = owns(v2, v0), own2 = owns(v0, v1);
  const float inv = 1.f / area;
  const float h = Mathf::Clamp01(cmd.highlight);
  for (int y = y0; y <= y1; ++y) {
    float py = float(y) + 0.5f;
    for (int x = x0; x <= x1; ++x) {
      float px = float(x) + 0.5f;
      // Each weight belongs to the vertex opposite its edge; the three sum to area, so after the
      // scaling by inv they sum to 1.
      float w0 = edge(v1->x, v1->y, v2->x, v2->y, px, py);
      float w1 = edge(v2->x, v2->y, v0->x, v0->y, px, py);
      float w2 = edge(v0->x, v0->y, v1->x, v1->y, px, py);
      if (w0 < 0.f || w1 < 0.f || w2 < 0.f) continue;
      if ((w0 == 0.f && !own0) || (w1 == 0.f && !own1) || (w2 == 0.f && !own2)) continue;
      w0 *= inv;
      w1 *= inv;
      w2 *= inv;
      float r = (w0 * v0->r + w1 * v1->r + w2 * v2->r) / 255.f;
      float g = (w0 * v0->g + w1 * v1->g + w2 * v2->g) / 255.f;
      float bl = (w0 * v0->b + w1 * v1->b + w2 * v2->b) / 255.f;
      float al = (w0 * v0->a + w1 * v1->a + w2 * v2->a) / 255.f;
      if (tex && tex->width > 0 && tex->height > 0) {
        float u = w0 * v0->u + w1 * v1->u + w2 * v2->u;
        float v = w0 * v0->v + w1 * v1->v + w2 * v2->v;
        // At width 4, u = 1 gives 4 and is clamped to 3; coordinates outside 0 to 1 repeat the
        // border texel and do not wrap.
        int tx = std::clamp(static_cast<int>(std::floor(u * float(tex->width))), 0, tex->width - 1);
        int ty = std::clamp(static_cast<int>(std::floor(v * float(tex->height))), 0, tex->height - 1);
        const uint8_t* t = tex->At(tx, ty);
        r *= t[0] / 255.f;
        g *= t[1] / 255.f;
        bl *= t[2] / 255.f;
        al *= t[3] / 255.f;
      }
      r += (1.f - r) * h;
      g += (1.f - g) * h;
      bl += (1.f - bl) * h;
      uint8_t* d = target.At(x, y);
      float dr = d[0] / 255.f, dg = d[1] / 255.f, db = d[2] / 255.f, da = d[3] / 255.f;
      if (cmd.blend == BlendMode::Additive) {
        // Additive drawing leaves the target's alpha as it was.
        dr += r * al;
        dg += g * al;
        db += bl * al;
      } else {
        dr = r * al + dr * (1.f - al);
        dg = g * al + dg * (1.f - al);
        db = bl * al + db * (1.f - al);
        da = al + da * (1.f - al);
      }
      d[0] = Color(dr, dg, db, da).R8();
      d[1] = Color(dr, dg, db, da).G8();
      d[2] = Color(dr, dg, db, da).B8();
      d[3] = Color(dr, dg, db, da).A8();
    }
  }
}

}  // namespace engine
