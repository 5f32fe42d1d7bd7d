#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/EngineLocal.h"
#include "engine/backend/Graphics.h"
#include "engine/core/GameObject.h"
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
  // Children by index: the list is not changed while the canvas is walked.
  const auto& kids = go->transform()->children();
  for (size_t i = 0; i < kids.size(); ++i) Visit(kids[i]->gameObject(), st, fn);
}

uint8_t Byte(float f) {
  f = f < 0.f ? 0.f : (f > 1.f ? 1.f : f);
  return static_cast<uint8_t>(f * 255.f + 0.5f);
}

// Triangles of `in` cut to local x in [x0, x1]; a cut triangle has at most
// five corners, kept on the stack.
void ClipX(const UIMesh& in, float x0, float x1, UIMesh& out) {
  struct Poly {
    UIVertex v[8];
    int n = 0;
  };
  auto lerp = [](const UIVertex& a, const UIVertex& b, float t) {
    return UIVertex{{a.position.x + (b.position.x - a.position.x) * t, a.position.y + (b.position.y - a.position.y) * t},
                    {a.uv.x + (b.uv.x - a.uv.x) * t, a.uv.y + (b.uv.y - a.uv.y) * t},
                    Color::LerpUnclamped(a.color, b.color, t)};
  };
  auto cut = [&](Poly& poly, float bound, bool keepAbove) {
    Poly res;
    for (int i = 0; i < poly.n; ++i) {
      const UIVertex& a = poly.v[i];
      const UIVertex& b = poly.v[(i + 1) % poly.n];
      bool ina = keepAbove ? a.position.x >= bound : a.position.x <= bound;
      bool inb = keepAbove ? b.position.x >= bound : b.position.x <= bound;
      if (ina && res.n < 8) res.v[res.n++] = a;
      if (ina != inb && res.n < 8) {
        float t = (bound - a.position.x) / (b.position.x - a.position.x);
        res.v[res.n++] = lerp(a, b, t);
      }
    }
    poly = res;
  };
  for (size_t i = 0; i + 2 < in.indices.size(); i += 3) {
    Poly poly;
    poly.v[0] = in.vertices[static_cast<size_t>(in.indices[i])];
    poly.v[1] = in.vertices[static_cast<size_t>(in.indices[i + 1])];
    poly.v[2] = in.vertices[static_cast<size_t>(in.indices[i + 2])];
    poly.n = 3;
    cut(poly, x0, true);
    if (poly.n >= 3) cut(poly, x1, false);
    for (int k = 1; k + 1 < poly.n; ++k) out.AddTriangle(poly.v[0], poly.v[k], poly.v[k + 1]);
  }
}

struct UiEngineState {
  UiSystem system;
  void Install(Engine& e) { system.Install(e); }
};

// Collects triangles that share a texture, blend and clip into one call.
// Its buffers live as long as the interface state, so a steady frame
// reuses them.
class Batcher {
 public:
  void Begin(RenderDevice& r) {
    r_ = &r;
    countOnly_ = !r.drawsPixels();
    tex_ = 0;
    blend_ = BlendMode::Alpha;
    hasClip_ = false;
    verts_.clear();
    indices_.clear();
  }
  // `camera` projects the world points of a world-space canvas to the screen.
  template <class Colour>
  void Add(const UIMesh& mesh, const Matrix4x4& m, const CanvasCamera* camera, TextureId tex, BlendMode blend,
           const IntRect* clip, const Colour& colour) {
    if (camera) {
      projected_.clear();
      for (const UIVertex& v : mesh.vertices) {
        Vector3 p = camera->WorldToScreenPoint(m.MultiplyPoint3x4({v.position.x, v.position.y, 0.f}));
        if (!(p.z > 0.f)) return;  // a graphic reaching behind the camera is left out
        projected_.push_back(p);
      }
    }
    bool sameClip = (clip == nullptr) == !hasClip_ && (!clip || *clip == clip_);
    if (tex != tex_ || blend != blend_ || !sameClip) {
      Flush();
      tex_ = tex;
      blend_ = blend;
      hasClip_ = clip != nullptr;
      if (clip) clip_ = *clip;
    }
    if (countOnly_) {
      // A renderer that keeps no pixels is told how much is drawn, not what.
      countedIndices_ += static_cast<int>(mesh.indices.size());
      return;
    }
    const float h = static_cast<float>(r_->height());
    int base = static_cast<int>(verts_.size());
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      const UIVertex& v = mesh.vertices[i];
      Vector3 p = camera ? projected_[i] : m.MultiplyPoint3x4({v.position.x, v.position.y, 0.f});
      Color c = colour(v.color);
      verts_.push_back(RenderVertex{p.x, h - p.y, Byte(c.r), Byte(c.g), Byte(c.b), Byte(c.a), v.uv.x, v.uv.y});
    }
    for (int i : mesh.indices) indices_.push_back(base + i);
  }
  void Flush() {
    if (countOnly_) {
      if (countedIndices_ > 0) r_->DrawTriangles(tex_, nullptr, 0, nullptr, countedIndices_, blend_);
      countedIndices_ = 0;
      return;
    }
    if (indices_.empty()) return;
    r_->SetClip(hasClip_ ? &clip_ : nullptr);
    r_->DrawTriangles(tex_, verts_.data(), static_cast<int>(verts_.size()), indices_.data(),
                      static_cast<int>(indices_.size()), blend_);
    verts_.clear();
    indices_.clear();
  }

 private:
  RenderDevice* r_ = nullptr;
  bool countOnly_ = false;
  int countedIndices_ = 0;
  TextureId tex_ = 0;
  BlendMode blend_ = BlendMode::Alpha;
  bool hasClip_ = false;
  IntRect clip_;
  std::vector<RenderVertex> verts_;
  std::vector<int> indices_;
  std::vector<Vector3> projected_;
};

}  // namespace

struct UiSystem::DrawBuffers {
  Batcher batch;
  UIMesh mesh, band;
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

void UiSystem::Draw(RenderDevice& r) {
  UpdateLayout();
  if (!r.takesDraws()) return;
  if (!buffers_) buffers_ = std::make_shared<DrawBuffers>();
  std::shared_ptr<DrawBuffers> keep = buffers_;  // a visitor cannot free them mid-pass
  Batcher& batch = keep->batch;
  UIMesh& mesh = keep->mesh;
  UIMesh& band = keep->band;
  batch.Begin(r);
  const float H = static_cast<float>(r.height());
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
    mesh.Clear();
    g->PopulateMesh(mesh);
    if (mesh.indices.empty()) return;
    const Color tint = g->tint();
    const float alpha = v.alpha;
    auto plain = [&](const Color& c) { Color o = c * tint; o.a *= alpha; return o; };
    const Matrix4x4& m = g->transform()->localToWorldMatrix();
    Texture* tex = g->mainTexture();
    const Material* mat = g->material().get();
    MaterialEffect fx = mat ? mat->effect() : MaterialEffect::None;
    auto upload = [&](Texture::Variant var, int hue = 0) -> TextureId { return tex ? tex->Upload(r, var, hue) : 0; };
    if (tex && upload(Texture::Variant::Normal) == 0) return;  // an empty or refused texture draws nothing
    switch (fx) {
      case MaterialEffect::None:
        batch.Add(mesh, m, v.camera, upload(Texture::Variant::Normal), BlendMode::Alpha, clipPtr, plain);
        break;
      case MaterialEffect::Gray:
        batch.Add(mesh, m, v.camera, upload(Texture::Variant::Gray), BlendMode::Alpha, clipPtr, [&](const Color& c) {
          return Color{1.f, 1.f, 1.f, c.a * tint.a * alpha};
        });
        break;
      case MaterialEffect::Hue: {
        int hue = static_cast<int>(std::lround(mat->GetFloat("_Hue"))) % 360;
        if (hue < 0) hue += 360;
        batch.Add(mesh, m, v.camera, upload(Texture::Variant::Hue, hue), BlendMode::Alpha, clipPtr, plain);
        break;
      }
      case MaterialEffect::Solid:
        batch.Add(mesh, m, v.camera, upload(Texture::Variant::Solid), BlendMode::Alpha, clipPtr, plain);
        break;
      case MaterialEffect::Highlight: {
        // texture x colour x 2: up to 1 by the colour multiply, the rest added.
        batch.Add(mesh, m, v.camera, upload(Texture::Variant::Normal), BlendMode::Alpha, clipPtr, [&](const Color& c) {
          Color o = plain(c);
          return Color{std::min(1.f, o.r * 2.f), std::min(1.f, o.g * 2.f), std::min(1.f, o.b * 2.f), o.a};
        });
        bool over = false;
        for (const UIVertex& vx : mesh.vertices) {
          Color o = plain(vx.color);
          over = over || o.r > 0.5f || o.g > 0.5f || o.b > 0.5f;
        }
        if (over)
          batch.Add(mesh, m, v.camera, upload(Texture::Variant::Normal), BlendMode::Additive, clipPtr, [&](const Color& c) {
            Color o = plain(c);
            return Color{std::max(0.f, o.r * 2.f - 1.f), std::max(0.f, o.g * 2.f - 1.f), std::max(0.f, o.b * 2.f - 1.f), o.a};
          });
        break;
      }
      case MaterialEffect::MultiTex: {
        // The second texture drawn over the first with the fade as its
        // opacity: a cross-fade of opaque pictures.
        batch.Add(mesh, m, v.camera, upload(Texture::Variant::Normal), BlendMode::Alpha, clipPtr, plain);
        const float fade = Mathf::Clamp01(mat->GetFloat("_SecondTexFade", 0.f));
        const std::shared_ptr<Texture> second = mat->GetTexture("_SecondTex");
        if (fade <= 0.f || !second) break;
        const TextureId id = second->Upload(r, Texture::Variant::Normal);
        if (id == 0) break;
        batch.Add(mesh, m, v.camera, id, BlendMode::Alpha, clipPtr, [&](const Color& c) {
          Color o = plain(c);
          o.a *= fade;
          return o;
        });
        break;
      }
      case MaterialEffect::Fluxay: {
        batch.Add(mesh, m, v.camera, upload(Texture::Variant::Normal), BlendMode::Alpha, clipPtr, plain);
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
          batch.Add(band, m, v.camera, upload(Texture::Variant::Solid), BlendMode::Additive, clipPtr,
                    [](const Color& col) { return col; });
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
            batch.Add(band, m, v.camera, upload(Texture::Variant::Solid), BlendMode::Additive, clipPtr,
                      [](const Color& col) { return col; });
          }
        }
        break;
      }
    }
  };
  WalkWith(draw);
  batch.Flush();
}

}  // namespace engine
