#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/core/EngineLocal.h"
#include "engine/backend/Graphics.h"
#include "engine/core/GameObject.h"
#include "engine/gfx/ScreenPolygon.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/UiWalkTag.h"

namespace engine {
namespace {

Rect Intersect(const Rect& a, const Rect& b) {
  float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  float x1 = std::min(a.xMax(), b.xMax()), y1 = std::min(a.yMax(), b.yMax());
  return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// Walks a canvas subtree in drawing order. Components are told apart by
// their walk tag, so a node costs a pass over its component list and no cast.
template <class Fn>
void Visit(GameObject* go, GraphicVisit st, Fn& fn) {
  if (!go->activeInHierarchy() || go->isDestroying()) return;
  Graphic* graphics[8];
  int ng = 0;
  for (const auto& c : go->components()) {
    Component* comp = c.get();
    const uint8_t tag = comp->walkTag();
    if (tag == 0 || !comp->enabled() || comp->retired()) continue;
    if (tag == kUiWalkGroup) {
      auto* g = static_cast<CanvasGroup*>(comp);
      if (g->ignoreParentGroups) {
        st.alpha = g->alpha();
        st.blocksRaycasts = g->blocksRaycasts;
      } else {
        st.alpha *= g->alpha();
        st.blocksRaycasts = st.blocksRaycasts && g->blocksRaycasts;
      }
    } else if (tag == kUiWalkMask) {
      Rect r = static_cast<RectMask*>(comp)->ScreenRect(st.camera);
      st.clip = st.clipped ? Intersect(st.clip, r) : r;
      st.clipped = true;
    } else if (tag == kUiWalkGraphic) {
      if (ng < 8) graphics[ng++] = static_cast<Graphic*>(comp);
    }
  }
  for (int i = 0; i < ng; ++i) {
    GraphicVisit v = st;
    v.graphic = graphics[i];
    fn(v);
  }
  // Children by index: the list is not changed while the canvas is walked
  // (debug builds check it after every child).
  const auto& kids = go->transform()->children();
#ifndef NDEBUG
  const size_t count = kids.size();
  const auto* const first = kids.data();
#endif
  for (size_t i = 0; i < kids.size(); ++i) {
    Visit(kids[i]->gameObject(), st, fn);
    assert(kids.size() == count && kids.data() == first && "an object's children changed while its canvas was walked");
  }
}

// Triangles of `in` cut to local x in [x0, x1]; a cut triangle has at most
// five corners, kept on the stack.
void ClipX(const UIMesh& in, float x0, float x1, UIMesh& out) {
  auto lerp = [](const UIVertex& a, const UIVertex& b, float t) {
    return UIVertex{{a.position.x + (b.position.x - a.position.x) * t, a.position.y + (b.position.y - a.position.y) * t},
                    {a.uv.x + (b.uv.x - a.uv.x) * t, a.uv.y + (b.uv.y - a.uv.y) * t},
                    Color::LerpUnclamped(a.color, b.color, t)};
  };
  auto crossAt = [&](float bound) {
    return [&lerp, bound](const UIVertex& a, const UIVertex& b) {
      return lerp(a, b, (bound - a.position.x) / (b.position.x - a.position.x));
    };
  };
  constexpr int kCap = 8;
  for (size_t i = 0; i + 2 < in.indices.size(); i += 3) {
    const UIVertex triangle[3] = {in.vertices[static_cast<size_t>(in.indices[i])],
                                  in.vertices[static_cast<size_t>(in.indices[i + 1])],
                                  in.vertices[static_cast<size_t>(in.indices[i + 2])]};
    UIVertex right[kCap], cut[kCap];
    int n = ClipPolygon(triangle, 3, right, kCap, [x0](const UIVertex& v) { return v.position.x >= x0; }, crossAt(x0));
    if (n >= 3) n = ClipPolygon(right, n, cut, kCap, [x1](const UIVertex& v) { return v.position.x <= x1; }, crossAt(x1));
    else n = 0;
    FanTriangles(n, [&](int a, int b, int c) { out.AddTriangle(cut[a], cut[b], cut[c]); });
  }
}

struct UiEngineState {
  UiSystem system;
  void Install(Engine& e) { system.Install(e); }
};

// Collects the parts of the graphics' kept meshes into runs that share a
// texture, blend and clip, one draw call each. The runs of the last frame
// are kept with a record of each part they hold: while this frame brings
// the same parts in the same order, nothing is copied; a part made again
// (or projected anew, on a world-space canvas) that keeps its size and
// state is written over in place; from the first part that differs in
// size, texture, blend or clip on, the runs are made again. Its buffers
// live as long as the interface state, so a steady frame allocates nothing.
class Batcher {
 public:
  void Begin(RenderDevice& r) {
    r_ = &r;
    if (r.serial() != serial_) {
      serial_ = r.serial();
      Rewind(0);
    }
    matched_ = 0;
    same_ = true;
  }
  // One part of a kept mesh; `camera` (with the graphic's world matrix `m`)
  // projects rectangle-space vertices to the screen.
  void Add(uint64_t stamp, uint32_t part, const RenderVertex* vertices, uint32_t vertexCount, const int* indices,
           uint32_t indexCount, const CanvasCamera* camera, const Matrix4x4& m, TextureId tex, BlendMode blend,
           const IntRect* clip) {
    if (camera) {
      const float h = static_cast<float>(r_->height());
      projected_.resize(vertexCount);
      for (uint32_t i = 0; i < vertexCount; ++i) {
        const RenderVertex& v = vertices[i];
        Vector3 p = camera->WorldToScreenPoint(m.MultiplyPoint3x4({v.x, v.y, 0.f}));
        if (!(p.z > 0.f)) return;  // a graphic reaching behind the camera is left out
        RenderVertex& o = projected_[i];
        o = v;
        o.x = p.x;
        o.y = h - p.y;
      }
      vertices = projected_.data();
    }
    Record rec;
    rec.stamp = stamp;
    rec.part = part;
    rec.tex = tex;
    rec.blend = blend;
    rec.hasClip = clip != nullptr;
    if (clip) rec.clip = *clip;
    rec.vertexCount = vertexCount;
    rec.indexCount = indexCount;
    if (same_) {
      if (matched_ < records_.size() && records_[matched_].SameShape(rec)) {
        // Where the last frame had a part of the same size and state: kept
        // as it is, or written over in place when it was made again or
        // projected anew.
        Record& old = records_[matched_];
        if (camera || old.stamp != stamp || old.part != part) {
          std::copy(vertices, vertices + vertexCount, verts_.begin() + old.firstVertex);
          const int base = static_cast<int>(old.firstVertex - batches_[old.batch].firstVertex);
          for (uint32_t i = 0; i < indexCount; ++i) indices_[old.firstIndex + i] = base + indices[i];
          old.stamp = stamp;
          old.part = part;
        }
        ++matched_;
        return;
      }
      same_ = false;
      ++rebuilds_;
      Rewind(matched_);
    }
    if (batches_.empty() || !batches_.back().Takes(rec)) {
      Batch b;
      b.tex = tex;
      b.blend = blend;
      b.hasClip = rec.hasClip;
      b.clip = rec.clip;
      b.firstVertex = static_cast<uint32_t>(verts_.size());
      b.firstIndex = static_cast<uint32_t>(indices_.size());
      batches_.push_back(b);
      rec.opens = true;
    }
    Batch& b = batches_.back();
    rec.batch = static_cast<uint32_t>(batches_.size() - 1);
    rec.firstVertex = static_cast<uint32_t>(verts_.size());
    rec.firstIndex = static_cast<uint32_t>(indices_.size());
    const int base = static_cast<int>(rec.firstVertex - b.firstVertex);
    verts_.insert(verts_.end(), vertices, vertices + vertexCount);
    for (uint32_t i = 0; i < indexCount; ++i) indices_.push_back(base + indices[i]);
    b.vertexCount += vertexCount;
    b.indexCount += indexCount;
    records_.push_back(rec);
  }
  // Draws the runs: those kept from the last frame when nothing differed.
  void Finish() {
    if (same_ && matched_ < records_.size()) {
      ++rebuilds_;
      Rewind(matched_);
    }
    const bool counts = !r_->drawsPixels();
    for (const Batch& b : batches_) {
      if (b.indexCount == 0) continue;
      if (counts) {
        // A renderer that keeps no pixels is told how much is drawn, not what.
        r_->DrawTriangles(b.tex, nullptr, 0, nullptr, static_cast<int>(b.indexCount), b.blend);
        continue;
      }
      r_->SetClip(b.hasClip ? &b.clip : nullptr);
      r_->DrawTriangles(b.tex, verts_.data() + b.firstVertex, static_cast<int>(b.vertexCount),
                        indices_.data() + b.firstIndex, static_cast<int>(b.indexCount), b.blend);
    }
  }
  // Frames whose runs were made again from some part on.
  uint64_t rebuilds() const { return rebuilds_; }

 private:
  struct Record {
    uint64_t stamp = 0;
    uint32_t part = 0;
    TextureId tex = 0;
    BlendMode blend = BlendMode::Alpha;
    bool hasClip = false;
    IntRect clip;
    uint32_t vertexCount = 0, indexCount = 0;
    // Where it went.
    uint32_t batch = 0, firstVertex = 0, firstIndex = 0;
    bool opens = false;  // it began its run
    // Takes the same room in the same run.
    bool SameShape(const Record& o) const {
      return tex == o.tex && blend == o.blend && hasClip == o.hasClip && (!hasClip || clip == o.clip) &&
             vertexCount == o.vertexCount && indexCount == o.indexCount;
    }
  };
  struct Batch {
    TextureId tex = 0;
    BlendMode blend = BlendMode::Alpha;
    bool hasClip = false;
    IntRect clip;
    uint32_t firstVertex = 0, vertexCount = 0, firstIndex = 0, indexCount = 0;
    bool Takes(const Record& r) const {
      return tex == r.tex && blend == r.blend && hasClip == r.hasClip && (!hasClip || clip == r.clip);
    }
  };
  // Forgets record k and everything after it.
  void Rewind(size_t k) {
    if (k >= records_.size()) return;
    const Record& r = records_[k];
    verts_.resize(r.firstVertex);
    indices_.resize(r.firstIndex);
    if (r.opens) {
      batches_.resize(r.batch);
    } else {
      batches_.resize(r.batch + 1);
      Batch& b = batches_.back();
      b.vertexCount = r.firstVertex - b.firstVertex;
      b.indexCount = r.firstIndex - b.firstIndex;
    }
    records_.resize(k);
  }

  RenderDevice* r_ = nullptr;
  uint32_t serial_ = 0;
  bool same_ = true;
  size_t matched_ = 0;
  uint64_t rebuilds_ = 0;
  std::vector<Record> records_;
  std::vector<Batch> batches_;
  std::vector<RenderVertex> verts_;
  std::vector<int> indices_;
  std::vector<RenderVertex> projected_;
};

// Process-wide: a build stamp is never given twice, so a record of a mesh
// that was made again, or of a graphic since destroyed, never matches.
uint64_t gNextStamp = 1;

// Appends one part to a graphic's kept mesh: rectangle-space triangles
// placed by `m` on the screen (or kept in rectangle space for a camera to
// project), each vertex's colour from `colour`.
template <class Colour>
void AddPart(GraphicMesh& out, const UIMesh& mesh, const Matrix4x4& m, bool projected, float screenHeight,
             Texture* tex, Texture::Variant variant, int hue, BlendMode blend, bool needsTexture,
             const Colour& colour) {
  if (mesh.indices.empty()) return;
  GraphicMeshPart part;
  part.texture = tex;
  part.variant = variant;
  part.hue = hue;
  part.blend = blend;
  part.needsTexture = needsTexture;
  part.firstVertex = static_cast<uint32_t>(out.vertices.size());
  part.vertexCount = static_cast<uint32_t>(mesh.vertices.size());
  part.firstIndex = static_cast<uint32_t>(out.indices.size());
  part.indexCount = static_cast<uint32_t>(mesh.indices.size());
  for (const UIVertex& v : mesh.vertices) {
    float x = v.position.x, y = v.position.y;
    if (!projected) {
      Vector3 p = m.MultiplyPoint3x4({v.position.x, v.position.y, 0.f});
      x = p.x;
      y = screenHeight - p.y;
    }
    out.vertices.push_back(MakeVertex(x, y, colour(v.color), v.uv.x, v.uv.y));
  }
  out.indices.insert(out.indices.end(), mesh.indices.begin(), mesh.indices.end());
  out.parts.push_back(part);
}

}  // namespace

struct UiSystem::DrawBuffers {
  Batcher batch;
  UIMesh mesh, band;  // scratch of the builds
};

UiSystem* UiSystem::Get() {
  auto* s = EngineLocal<UiEngineState>::Get();
  return s ? &s->system : nullptr;
}
UiSystem* UiSystem::Find() {
  auto* s = EngineLocal<UiEngineState>::Find();
  return s ? &s->system : nullptr;
}

void UiSystem::Install(Engine& e) {
  EventSystem::current();  // pointer events from the next Input phase on
  e.AddSystem(Engine::Phase::LateUpdate, [] {
    if (UiSystem* s = UiSystem::Find()) s->UpdateLayout();
  });
  Graphics::AddLayer(Graphics::kInterfaceOrder, [](RenderDevice& r) {
    if (UiSystem* s = UiSystem::Find()) s->Draw(r);
  });
}

void UiSystem::AddCanvas(Canvas* c) {
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}
void UiSystem::RemoveCanvas(Canvas* c) { std::erase(canvases_, c); }
void UiSystem::AddLayout(GridLayoutGroup* g) {
  if (std::find(layouts_.begin(), layouts_.end(), g) == layouts_.end()) layouts_.push_back(g);
}
void UiSystem::RemoveLayout(GridLayoutGroup* g) { std::erase(layouts_, g); }

void UiSystem::UpdateLayout() {
  // By index: fitting a canvas or placing a grid may enable or disable
  // others, which then join or leave the lists.
  for (size_t i = 0; i < canvases_.size(); ++i) canvases_[i]->UpdateScale();
  for (size_t i = 0; i < layouts_.size(); ++i)
    if (layouts_[i]->isActiveAndEnabled()) layouts_[i]->SetLayout();
}

const std::vector<Canvas*>& UiSystem::RootCanvases() {
  roots_.clear();
  for (Canvas* c : canvases_)
    if (c->isActiveAndEnabled() && c->isRootCanvas()) roots_.push_back(c);
  // A stable insertion sort: few canvases, and std::stable_sort takes a buffer.
  for (size_t i = 1; i < roots_.size(); ++i) {
    Canvas* c = roots_[i];
    size_t j = i;
    for (; j > 0 && roots_[j - 1]->sortingOrder > c->sortingOrder; --j) roots_[j] = roots_[j - 1];
    roots_[j] = c;
  }
  return roots_;
}

template <class Fn>
void UiSystem::WalkWith(Fn& fn) {
  const std::vector<Canvas*>& roots = RootCanvases();
  // By index: a visitor may make or remove canvases (the list is then
  // rebuilt by the next walk).
  for (size_t i = 0; i < roots.size(); ++i) {
    Canvas* c = roots[i];
    GraphicVisit st;
    st.scale = c->scaleFactor();
    if (c->renderMode == Canvas::RenderMode::WorldSpace) {
      st.camera = c->projection();
      if (!st.camera) continue;  // nothing to see it through
    }
    Visit(c->gameObject(), st, fn);
  }
}

void UiSystem::Walk(const std::function<void(const GraphicVisit&)>& fn) {
  auto call = [&fn](const GraphicVisit& v) { fn(v); };
  WalkWith(call);
}

namespace {

// What a graphic's mesh is made from, as it stands now.
GraphicMeshKey KeyOf(Graphic* g, const GraphicVisit& v, int screenHeight) {
  GraphicMeshKey k;
  k.graphicVersion = g->meshVersion();
  k.transformChanges = g->transform()->changeCount();
  const Material* mat = g->material().get();
  k.material = mat;
  k.materialVersion = mat ? mat->version() : 0;
  const Texture* tex = g->mainTexture();
  k.texture = tex;
  k.textureWidth = tex ? tex->width() : 0;
  k.textureHeight = tex ? tex->height() : 0;
  k.alpha = v.alpha;
  k.scale = v.scale;
  k.camera = v.camera;
  k.screenHeight = screenHeight;
  k.rasterizer = &Backend::text();
  return k;
}

// Makes a graphic's kept mesh: its own triangles once or more, as its
// material's effect draws them.
void BuildMesh(Graphic* g, const GraphicVisit& v, float H, GraphicMesh& out, UIMesh& mesh, UIMesh& band) {
  out.Clear();
  mesh.Clear();
  g->PopulateMesh(mesh);
  if (mesh.indices.empty()) return;
  const Color tint = g->tint();
  const float alpha = v.alpha;
  auto plain = [&](const Color& c) { Color o = c * tint; o.a *= alpha; return o; };
  auto asIs = [](const Color& col) { return col; };
  const Matrix4x4& m = g->transform()->localToWorldMatrix();
  const bool projected = v.camera != nullptr;
  Texture* tex = g->mainTexture();
  const Material* mat = g->material().get();
  MaterialEffect fx = mat ? mat->effect() : MaterialEffect::None;
  using V = Texture::Variant;
  auto part = [&](const UIMesh& from, V variant, int hue, BlendMode blend, const auto& colour) {
    AddPart(out, from, m, projected, H, tex, variant, hue, blend, false, colour);
  };
  switch (fx) {
    case MaterialEffect::None:
      part(mesh, V::Normal, 0, BlendMode::Alpha, plain);
      break;
    case MaterialEffect::Gray:
      part(mesh, V::Gray, 0, BlendMode::Alpha, [&](const Color& c) { return Color{1.f, 1.f, 1.f, c.a * tint.a * alpha}; });
      break;
    case MaterialEffect::Hue: {
      int hue = static_cast<int>(std::lround(mat->GetFloat("_Hue"))) % 360;
      if (hue < 0) hue += 360;
      part(mesh, V::Hue, hue, BlendMode::Alpha, plain);
      break;
    }
    case MaterialEffect::Solid:
      part(mesh, V::Solid, 0, BlendMode::Alpha, plain);
      break;
    case MaterialEffect::Highlight: {
      // texture x colour x 2: up to 1 by the colour multiply, the rest added.
      part(mesh, V::Normal, 0, BlendMode::Alpha, [&](const Color& c) {
        Color o = plain(c);
        return Color{std::min(1.f, o.r * 2.f), std::min(1.f, o.g * 2.f), std::min(1.f, o.b * 2.f), o.a};
      });
      bool over = false;
      for (const UIVertex& vx : mesh.vertices) {
        Color o = plain(vx.color);
        over = over || o.r > 0.5f || o.g > 0.5f || o.b > 0.5f;
      }
      if (over)
        part(mesh, V::Normal, 0, BlendMode::Additive, [&](const Color& c) {
          Color o = plain(c);
          return Color{std::max(0.f, o.r * 2.f - 1.f), std::max(0.f, o.g * 2.f - 1.f), std::max(0.f, o.b * 2.f - 1.f), o.a};
        });
      break;
    }
    case MaterialEffect::MultiTex: {
      // The second texture drawn over the first with the fade as its
      // opacity: a cross-fade of opaque pictures.
      part(mesh, V::Normal, 0, BlendMode::Alpha, plain);
      const float fade = Mathf::Clamp01(mat->GetFloat("_SecondTexFade", 0.f));
      const std::shared_ptr<Texture> second = mat->GetTexture("_SecondTex");
      if (fade <= 0.f || !second) break;
      // The material keeps the second texture alive while this mesh is current.
      AddPart(out, mesh, m, projected, H, second.get(), V::Normal, 0, BlendMode::Alpha, true, [&](const Color& c) {
        Color o = plain(c);
        o.a *= fade;
        return o;
      });
      break;
    }
    case MaterialEffect::Fluxay: {
      part(mesh, V::Normal, 0, BlendMode::Alpha, plain);
      RectTransform* rt = g->rectTransform();
      if (!rt) break;
      Rect rr = rt->rect();
      if (rr.width <= 0.f) break;
      float off = mat->GetFloat("_FluxayOffset", 1.f);
      float w = std::max(0.01f, mat->GetFloat("_FluxayWidth", 0.25f));
      Color light = mat->GetColor("_FluxayColor", Color{1.f, 1.f, 1.f, 0.8f});
      float c = (1.f - off) / 2.f - 0.25f;  // 1 puts the band before the left edge, -2 past the right
      float cx = rr.x + c * rr.width, hw = w * rr.width;
      for (int side = 0; side < 2; ++side) {
        band.Clear();
        float a = side == 0 ? cx - hw : cx, b = side == 0 ? cx : cx + hw;
        ClipX(mesh, std::max(a, rr.x), std::min(b, rr.xMax()), band);
        if (band.indices.empty()) continue;
        for (UIVertex& vx : band.vertices) {
          float k = 1.f - std::fabs(vx.position.x - cx) / hw;
          Color o = plain(vx.color);
          vx.color = Color{light.r, light.g, light.b, light.a * o.a * Mathf::Clamp01(k)};
        }
        part(band, V::Solid, 0, BlendMode::Additive, asIs);
      }
      // A ribbon of light stripes while "_RibbonOffset" runs: 0 to -2 moves
      // it by one stripe period, so a looping tween runs it seamlessly.
      const float ribbon = mat->GetFloat("_RibbonOffset", 0.f);
      if (ribbon != 0.f && std::isfinite(ribbon)) {
        const Color rc = mat->GetColor("_RibbonColor", Color{1.f, 1.f, 1.f, 0.3f});
        const float period = std::max(8.f, rr.height * 1.5f);
        float phase = std::fmod(-ribbon * 0.5f, 1.f);
        if (phase < 0.f) phase += 1.f;
        for (float x0 = rr.x - period + phase * period; x0 < rr.xMax(); x0 += period) {
          band.Clear();
          ClipX(mesh, std::max(x0, rr.x), std::min(x0 + period * 0.5f, rr.xMax()), band);
          if (band.indices.empty()) continue;
          for (UIVertex& vx : band.vertices) {
            Color o = plain(vx.color);
            vx.color = Color{rc.r, rc.g, rc.b, rc.a * o.a};
          }
          part(band, V::Solid, 0, BlendMode::Additive, asIs);
        }
      }
      break;
    }
  }
}

}  // namespace

void UiSystem::Draw(RenderDevice& r) {
  UpdateLayout();
  if (!r.takesDraws()) return;
  if (!buffers_) buffers_ = std::make_shared<DrawBuffers>();
  std::shared_ptr<DrawBuffers> keep = buffers_;  // a visitor cannot free them mid-pass
  Batcher& batch = keep->batch;
  UIMesh& mesh = keep->mesh;
  UIMesh& band = keep->band;
  batch.Begin(r);
  const int height = r.height();
  const float H = static_cast<float>(height);
  auto draw = [&](const GraphicVisit& v) {
    Graphic* g = v.graphic;
    g->SetCanvasScale(v.scale);
    IntRect clip;
    if (v.clipped) {
      int x0 = static_cast<int>(std::lround(v.clip.x)), x1 = static_cast<int>(std::lround(v.clip.xMax()));
      int y0 = static_cast<int>(std::lround(H - v.clip.yMax())), y1 = static_cast<int>(std::lround(H - v.clip.y));
      clip = {x0, y0, x1 - x0, y1 - y0};
      if (clip.w <= 0 || clip.h <= 0) return;
    }
    const IntRect* clipPtr = v.clipped ? &clip : nullptr;
    GraphicMesh& gm = g->drawnMesh();
    const bool animated = g->meshAnimated();
    if (!gm.valid || animated || gm.animated || !(KeyOf(g, v, height) == gm.key)) {
      BuildMesh(g, v, H, gm, mesh, band);
      // Read after the build: a text makes its texture while it builds.
      gm.key = KeyOf(g, v, height);
      gm.valid = true;
      gm.animated = animated;
      gm.stamp = gNextStamp++;
      g->CountMeshBuild();
      ++stats_.meshBuilds;
    }
    if (gm.parts.empty()) return;
    Texture* tex = g->mainTexture();
    if (tex && tex->Upload(r, Texture::Variant::Normal) == 0) return;  // an empty or refused texture draws nothing
    const Matrix4x4& m = g->transform()->localToWorldMatrix();
    for (size_t i = 0; i < gm.parts.size(); ++i) {
      const GraphicMeshPart& p = gm.parts[i];
      const TextureId id = p.texture ? p.texture->Upload(r, p.variant, p.hue) : 0;
      if (id == 0 && p.needsTexture) continue;
      batch.Add(gm.stamp, static_cast<uint32_t>(i), gm.vertices.data() + p.firstVertex, p.vertexCount,
                gm.indices.data() + p.firstIndex, p.indexCount, v.camera, m, id, p.blend, clipPtr);
    }
  };
  WalkWith(draw);
  batch.Finish();
  stats_.batchRebuilds = batch.rebuilds();
}

}  // namespace engine
