/*
 * Paints brush stamps into a colour canvas and a particle mask of the same size, and shows both on
 * a quad through one material. Init makes the textures, materials and quad; touches are ignored
 * until it has succeeded. The first Move of a stroke only records the position. Later ones draw
 * into the canvas through LerpDraw, which collects rectangles in rects, and LerpDrawOfMask replays
 * these into the mask. EndDraw ends the stroke. Stamps land on the surface chosen by Target,
 * between BeginCanvas and EndCanvas.
 */
#include "painting/TexturePainter.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture2D.h"
#include "painting/PainterShaders.h"

namespace SkeletonPainter {

using engine::Color;
using engine::Material;
using engine::Rect;
using engine::RenderTexture;
using engine::Texture;
using engine::Vector2;
using engine::Vector3;

// Red in the mask is what makes particles show. Opaque black takes them away again, and is also
// what ClearCanvas fills the mask with.
const Color TexturePainter::MaskC{1.f, 0.f, 0.f, 1.f};
const Color TexturePainter::DMaskC{0.f, 0.f, 0.f, 1.f};

namespace {

// More stamps than this in one move means a runaway position, not a stroke.
constexpr int kMaxStampsPerMove = 1 << 20;

}  // namespace

// Init looks shaders up by name, so they have to be registered before it runs.
TexturePainter::TexturePainter() { RegisterPainterShaders(); }

TexturePainter::~TexturePainter() = default;

// ---------------------------------------------------------------- properties

void TexturePainter::set_SortingLayerName(const std::string& value) {
  // The value is kept here too, because the renderer may not exist until CreateQuad, which then
  // applies it.
  m_sortingLayerName = value;
  if (auto* r = GetComponent<engine::MeshRenderer>()) r->sortingLayerName = value;
}

void TexturePainter::set_SortingOrder(int value) {
  m_sortingOrder = value;
  if (auto* r = GetComponent<engine::MeshRenderer>()) r->sortingOrder = value;
}

void TexturePainter::set_CanvasColor(const Color& value) {
  m_canvasColor = value;
  if (m_canvasMat) m_canvasMat->set_color(value);
}

void TexturePainter::set_PaintShader(std::shared_ptr<engine::Shader> value) {
  m_paintShader = std::move(value);
  Init();
}

void TexturePainter::set_CanvasShader(std::shared_ptr<engine::Shader> value) {
  m_canvasShader = std::move(value);
  Init();
}

void TexturePainter::set_SourceTex(std::shared_ptr<Texture> value) {
  m_sourceTex = std::move(value);
  if (m_penMat) m_penMat->SetTexture("_SourceTex", m_sourceTex);
}

void TexturePainter::set_MaskTex(std::shared_ptr<Texture> value) {
  m_maskTex = std::move(value);
  if (m_canvasMat) m_canvasMat->SetTexture("_MaskTex", m_maskTex);
}

void TexturePainter::set_Rt(std::shared_ptr<RenderTexture> value) {
  m_rt = std::move(value);
  if (m_canvasMat) m_canvasMat->SetTexture("_MainTex", m_rt);
}

void TexturePainter::set_PenColors(std::vector<Color> value) {
  m_penColors = std::move(value);
  // White leaves a brush texture's own colours unchanged, since the pen multiplies the two.
  m_penColor = m_penColors.empty() ? Color::white : m_penColors.front();
  if (m_penMat) m_penMat->set_color(m_penColor);
}

void TexturePainter::set_PenTexs(std::vector<std::shared_ptr<Texture>> value) {
  m_penTexs = std::move(value);
  // The old index could lie outside the new list.
  m_penTexIndex = 0;
}

void TexturePainter::set_BrushScale(float value) {
  // The negated test lets NaN in as well. NaN keeps the old scale, because std::clamp would pass
  // it through, while 0 and negatives end up at 0.01.
  if (!(value > 0.f)) {
    engine::Log::Warningf("TexturePainter: brush scale {} is not above 0; {}", value,
                          std::isnan(value) ? "kept at " + std::to_string(m_brushScale) : std::string("0.01 is used"));
    if (std::isnan(value)) return;
  }
  m_brushScale = std::clamp(value, 0.01f, 5.f);
}

void TexturePainter::set_DrawLerpDamp(float value) {
  if (std::isnan(value)) {
    engine::Log::Warning("TexturePainter: the stamp spacing is not a number; kept");
    return;
  }
  // The spacing is a fraction of the scaled brush's shorter side: 0.5 with a 40 x 20 brush puts a
  // stamp every 10 pixels.
  m_drawLerpDamp = std::clamp(value, 0.01f, 100.f);
}

// ---------------------------------------------------------------- set-up

void TexturePainter::Start() {
  if (m_isAutoInit) Init();
}

void TexturePainter::Init() {
  if (m_inited) return;
  const int w = static_cast<int>(m_canvasSize.x), h = static_cast<int>(m_canvasSize.y);
  // Negated so that a NaN size is refused too.
  if (!(m_canvasSize.x >= 1.f && m_canvasSize.y >= 1.f) || w > engine::kMaxTextureSize ||
      h > engine::kMaxTextureSize) {
    engine::Log::Errorf("TexturePainter: canvas size {} x {} must be 1 to {} pixels a side; not initialised",
                        m_canvasSize.x, m_canvasSize.y, engine::kMaxTextureSize);
    return;
  }
  bool isNew = false;
  // A render texture handed in through set_Rt is kept and not cleared below, so a picture already
  // in it survives.
  if (!m_rt) {
    m_rt = std::make_shared<RenderTexture>(w, h, 0, engine::RenderTextureFormat::ARGB32);
    m_rt->set_filterMode(engine::FilterMode::Point);
    m_rt->set_useMipMap(false);
    isNew = true;
  }
  if (!m_PMRt) {
    m_PMRt = std::make_shared<RenderTexture>(w, h, 0, engine::RenderTextureFormat::ARGB32);
    m_PMRt->set_filterMode(engine::FilterMode::Bilinear);
    m_PMRt->set_useMipMap(false);
  }
  // Both render textures must exist by now, because SetCurType binds them to the canvas material.
  SetCurType();
  if (isNew) ClearCanvas();
  // Set last, so a refused size leaves Init free to run again once the size is corrected.
  m_inited = true;
}

void TexturePainter::SetCurType() {
  shaders_.Clear();
  // Dropped so that the next MaskStamps looks the mask shader up by name again.
  maskShader_.reset();
  m_canvasShader = ShaderNamed(kCanvasParticleShader);
  InitMat(m_canvasMat, m_canvasShader, Color::white, 5, 10, 1, 0.02f);
  CreateQuad(m_canvasMat);
  m_canvasMat->SetTexture("_MainTex", m_rt);
  if (m_maskTex) {
    // This changes the caller's texture object itself, so its other users get point filtering too.
    m_maskTex->set_filterMode(engine::FilterMode::Point);
    m_canvasMat->SetTexture("_MaskTex", m_maskTex);
  }
  m_canvasMat->SetTexture("_ParticleMaskTex", m_PMRt);
  if (auto particles = engine::Resources::Load<engine::Texture2D>("ParticleTexture/Auto")) {
    m_canvasMat->SetTexture("_ParticleTex", particles);
    // The repeat count shows the particle texture at its own pixel size: a 1024 pixel canvas with
    // a 256 pixel texture gets 4. The test keeps an empty texture from dividing by zero.
    if (particles->width() > 0 && particles->height() > 0)
      m_canvasMat->SetVector("_ParticleTexScale", engine::Vector4(m_canvasSize.x / particles->width(),
                                                                  m_canvasSize.y / particles->height(), 0, 0));
  }
  if (m_particleSetting) {
    m_canvasMat->SetFloat("_ParticlePhase", m_particleSetting->pPhase);
    m_canvasMat->SetFloat("_ParticleFrequency", m_particleSetting->pFrequency);
    m_canvasMat->SetFloat("_ParticleLight", m_particleSetting->pLight);
  }
  // Overrides choose their pen shader and colour first and then call this method, as SprayPainter
  // does, because the pen material is built from both here.
  InitMat(m_penMat, m_paintShader, m_penColor, 5, 10, 1, 0.01f);
  m_penMat->SetFloat("_FactorA", 1);
}

void TexturePainter::InitMat(std::shared_ptr<Material>& mat, const std::shared_ptr<engine::Shader>& shader,
                             const Color& color, float src, float dst, float alpha, float cutoff) {
  // An existing material is changed in place, so whatever already holds it, such as the quad's
  // renderer, keeps working with the same object.
  if (!mat)
    mat = std::make_shared<Material>(shader);
  else
    mat->set_shader(shader);
  mat->SetFloat("_BlendSrc", src);
  mat->SetFloat("_BlendDst", dst);
  mat->set_color(color);
  mat->SetFloat("_Cutoff", cutoff);
  mat->SetFloat("_Alpha", alpha);
  mat->SetFloat("_CullMode", static_cast<float>(m_cullMode));
}

void TexturePainter::CreateQuad(const std::shared_ptr<Material>& mat) {
  // One world unit is 100 canvas pixels, and 0.005 is half of a hundredth: a 400 pixel wide canvas
  // gives x = 2, a quad 4 units wide centred on the origin. SpriteHitPoint2UV multiplies by the
  // same 100, so the two must change together.
  const float x = 0.005f * m_canvasSize.x, y = 0.005f * m_canvasSize.y;
  auto mesh = std::make_shared<engine::Mesh>();
  // The corners run from top right to bottom right, bottom left and top left; the uv list has to
  // follow the same order or the picture would be turned or mirrored.
  mesh->set_vertices({{x, y, 0}, {x, -y, 0}, {-x, -y, 0}, {-x, y, 0}});
  mesh->set_uv({{1, 1}, {1, 0}, {0, 0}, {0, 1}});
  mesh->set_triangles({0, 1, 2, 2, 3, 0});
  mesh->RecalculateBounds();
  mesh->set_normals({{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}});
  auto* go = gameObject();
  if (!go) return;
  // Components already there are reused, so repeating the set-up swaps the mesh and does not add a
  // second renderer.
  auto* filter = go->GetComponent<engine::MeshFilter>();
  if (!filter) filter = go->AddComponent<engine::MeshFilter>();
  filter->set_sharedMesh(mesh);
  auto* renderer = go->GetComponent<engine::MeshRenderer>();
  if (!renderer) renderer = go->AddComponent<engine::MeshRenderer>();
  renderer->set_sharedMaterial(mat);
  renderer->sortingLayerName = m_sortingLayerName;
  renderer->sortingOrder = m_sortingOrder;
}

// ---------------------------------------------------------------- geometry

Vector2 TexturePainter::SpriteHitPoint2UV(const Vector3& hitPoint) const {
  const engine::Transform* t = transform();
  // Local units become canvas pixels counted from the centre, then a fraction of the canvas. On a
  // 400 pixel wide canvas, local x 1 gives (100 + 200) / 400 = 0.75. Points beside the canvas fall
  // outside 0 to 1, which is left to the callers.
  const Vector3 local = (t ? t->InverseTransformPoint(hitPoint) : hitPoint) * 100.f;
  return {(local.x + m_canvasSize.x / 2) / m_canvasSize.x, (local.y + m_canvasSize.y / 2) / m_canvasSize.y};
}

bool TexturePainter::Intersect(const Rect& a, const Rect& b) {
  // The comparisons are strict, so rectangles that only share an edge do not intersect; a stamp
  // whose right edge is at 0 counts as off the canvas.
  return a.xMax() > b.xMin() && a.xMin() < b.xMax() && a.yMin() < b.yMax() && a.yMax() > b.yMin();
}

Rect TexturePainter::CanvasRect() const { return {0.f, 0.f, m_canvasSize.x, m_canvasSize.y}; }

bool TexturePainter::ScreenToCanvas(const Vector3& screenPos, engine::Camera* camera, Vector3& point, Vector2& uv) {
  if (!camera) camera = engine::Camera::main();
  if (!camera) {
    WarnOnce("camera", "TexturePainter: no camera given and no main camera; the touch is ignored");
    return false;
  }
  uv = SpriteHitPoint2UV(camera->ScreenToWorldPoint(screenPos));
  // uv.y grows upwards while canvas pixels count down from the top: uv.y 0.75 on a 400 pixel high
  // canvas gives y = 100.
  point = {uv.x * m_canvasSize.x, (1.f - uv.y) * m_canvasSize.y, 0.f};
  // An infinite or NaN position must not get through, since Move would store it as the start of
  // the next segment.
  return std::isfinite(point.x) && std::isfinite(point.y);
}

Rect TexturePainter::StampRect(const Vector2& centre, const Texture& tex, float scale) const {
  // A 64 pixel wide brush with a total scale of 0.5 is 32 pixels wide, so around centre 100 it
  // covers 84 to 116.
  const float w = scale * m_brushScale * static_cast<float>(tex.width());
  const float h = scale * m_brushScale * static_cast<float>(tex.height());
  return {centre.x - w / 2, centre.y - h / 2, w, h};
}

int TexturePainter::StampCount(float distance, float step) {
  // Covers a finger that has not moved and, through the negation, NaN in either value.
  if (!(distance > 0.f) || !(step > 0.f)) return 0;
  // Rounded up, so 25 pixels at a step of 10 take 3 stamps. The count stays a double until the
  // limit is checked, because a huge one would not fit an int.
  const double n = std::ceil(static_cast<double>(distance) / step);
  if (n > kMaxStampsPerMove) {
    engine::Log::Warningf("TexturePainter: a move of {} pixels would take {} stamps; skipped", distance, n);
    return 0;
  }
  return static_cast<int>(n);
}

// ---------------------------------------------------------------- checks

void TexturePainter::WarnOnce(const std::string& key, const std::string& message) {
  // Only the last key is remembered: a problem repeated on every move is logged once, but two
  // problems taking turns are logged each time.
  if (warned_ == key) return;
  warned_ = key;
  engine::Log::Warning(message);
}

// A null result has already been reported through WarnOnce, so callers just stop. Textures are
// checked on every call because one may be destroyed while it is still in the list.
Texture* TexturePainter::PenTex(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= m_penTexs.size()) {
    WarnOnce("brush " + std::to_string(index) + " of " + std::to_string(m_penTexs.size()),
             fmt::format("TexturePainter: no brush texture {} ({} set); nothing is drawn", index, m_penTexs.size()));
    return nullptr;
  }
  Texture* t = m_penTexs[static_cast<std::size_t>(index)].get();
  if (!t || !t->IsAlive()) {
    WarnOnce("brush missing " + std::to_string(index),
             fmt::format("TexturePainter: brush texture {} is missing; nothing is drawn", index));
    return nullptr;
  }
  if (t->width() <= 0 || t->height() <= 0) {
    WarnOnce("brush empty " + std::to_string(index),
             fmt::format("TexturePainter: brush texture {} has no pixels; nothing is drawn", index));
    return nullptr;
  }
  return t;
}

bool TexturePainter::Ready() {
  if (!m_inited || !m_rt || !m_PMRt || !m_penMat) {
    WarnOnce("not inited", "TexturePainter: not initialised; the touch is ignored");
    return false;
  }
  // Asked at every touch, not just in Init, since a shader can be unregistered later.
  if (m_penMat->shader().empty() || !m_penMat->shaderObject()) {
    WarnOnce("pen shader " + m_penMat->shader(),
             "TexturePainter: the pen shader \"" + m_penMat->shader() + "\" is not registered; nothing is drawn");
    return false;
  }
  return true;
}

void TexturePainter::FixPalette() {
  if (m_penColors.empty()) m_penColors = {Color::white};
}

std::shared_ptr<engine::Shader> TexturePainter::ShaderNamed(const char* name) {
  auto shader = engine::Shader::Find(name);
  if (!shader) engine::Log::Errorf("TexturePainter: shader \"{}\" is not registered", name);
  return shader;
}

// ---------------------------------------------------------------- drawing helpers

void TexturePainter::BeginCanvas() {
  // Entry 0 gathers the touched area of the colour canvas and entry 1 that of the mask. They
  // outlast EndCanvas and are reset by the next BeginCanvas.
  changed_[0] = changed_[1] = {};
  surface_ = {};
}

void TexturePainter::EndCanvas() { surface_ = {}; }

void TexturePainter::Target(const std::shared_ptr<RenderTexture>& rt) {
  surface_ = CanvasSurface(rt.get(), m_canvasSize);
  surfaceIndex_ = rt && rt != m_rt ? 1 : 0;
}

void TexturePainter::Stamp(const Rect& rect, Texture* tex, Material* mat) {
  if (!surface_.target() || !tex || !mat) return;
  if (!tex->IsAlive()) {
    WarnOnce("dead stamp texture", "TexturePainter: a stamp texture was destroyed; nothing is drawn with it");
    return;
  }
  if (!mat->IsAlive()) {
    WarnOnce("dead material", "TexturePainter: a pen material was destroyed; nothing is drawn with it");
    return;
  }
  // mat need not be the pen material that Ready has checked, so its shader is looked up here as
  // well.
  const engine::Shader* shader = shaders_.For(*mat);
  if (!shader) {
    WarnOnce("stamp shader " + mat->shader(),
             "TexturePainter: the shader \"" + mat->shader() + "\" is not registered; nothing is drawn with it");
    return;
  }
  changed_[surfaceIndex_] = Union(changed_[surfaceIndex_], surface_.Stamp(rect, tex, *mat, *shader));
}

void TexturePainter::FillSurface(const Color& color) {
  RenderTexture* target = surface_.target();
  if (!target) return;
  surface_.Fill(color);
  changed_[surfaceIndex_] = {0, 0, target->width(), target->height()};
}

// Draws with the mask shader in place of the material's own, so the material contributes its
// colour and the texture its shape. Without particles the stamps are black, which removes
// particles from places that are painted over.
void TexturePainter::MaskStamps(const std::vector<Rect>& at, Texture* tex, Material* mat, bool particles) {
  if (!surface_.target() || !tex || !mat || at.empty()) return;
  if (!tex->IsAlive() || !mat->IsAlive()) return;
  if (!maskShader_) maskShader_ = engine::ShaderRegistry::Find(kMaskStampShader);
  if (!maskShader_) {
    WarnOnce("mask shader", std::string("TexturePainter: the shader \"") + kMaskStampShader +
                                "\" is not registered; the particle mask is not drawn");
    return;
  }
  // The colour is only borrowed: the material is often the pen itself, and unless it were put back
  // the next stamp on the canvas could come out in the mask's colour.
  const Color keep = mat->color();
  mat->set_color(particles ? MaskC : DMaskC);
  for (const Rect& r : at)
    changed_[surfaceIndex_] = Union(changed_[surfaceIndex_], surface_.Stamp(r, tex, *mat, *maskShader_));
  mat->set_color(keep);
}

void TexturePainter::LineStamps(Texture* penTex, const Vector3& current, const Vector3& prev, float distance,
                                bool drawOutside, Material* mat) {
  const float w = m_brushScale * static_cast<float>(penTex->width());
  const float h = m_brushScale * static_cast<float>(penTex->height());
  StampWalk(prev, current, distance, std::min(w, h) * m_drawLerpDamp, [&](const Vector2& c) {
    PenStamp({c.x - w / 2, c.y - h / 2, w, h}, penTex, mat, drawOutside);
    return true;
  });
}

void TexturePainter::PenStamp(const Rect& rect, Texture* penTex, Material* mat, bool drawOutside) {
  if (!drawOutside && !Intersect(rect, CanvasRect())) return;
  // Runs before every stamp, so a subclass can change the colour along a stroke. It receives
  // m_penMat even when mat is another material.
  UpdateDrawingSate(m_penMat.get(), rect);
  Stamp(rect, penTex, mat);
  // Recorded only for stamps that passed the test above, so the mask gets the same places as the
  // canvas.
  rects.push_back(rect);
}

bool TexturePainter::TapRect(const Vector3& screenPos, engine::Camera* camera, Texture*& brush, Rect& rect,
                             int stampIndex) {
  // The current brush has to be usable even when stampIndex picks another texture; a negative
  // stampIndex means the current brush itself. Both outputs count only when the result is true.
  if (!BrushTexture()) return false;
  brush = stampIndex < 0 ? BrushTexture() : PenTex(stampIndex);
  if (!brush || !Ready()) return false;
  Vector3 point;
  Vector2 uv;
  if (!ScreenToCanvas(screenPos, camera, point, uv) || !m_uv.Contains(uv)) return false;
  rect = StampRect({point.x, point.y}, *brush);
  return Intersect(rect, CanvasRect());
}

void TexturePainter::TapStamp(Texture* brush, const Rect& rect, Material* maskPen) {
  BeginCanvas();
  UpdateDrawingSate(m_penMat.get(), rect);
  Target(m_rt);
  Stamp(rect, brush, m_penMat.get());
  Target(m_PMRt);
  // A tap passes its one rectangle directly and leaves rects and the stroke state alone.
  MaskStamps({rect}, brush, maskPen ? maskPen : m_penMat.get(), m_drawParticle);
  EndCanvas();
}

void TexturePainter::Move(const Vector3& screenPos, engine::Camera* camera, bool drawOutside, Texture* brush,
                          Material* maskMat) {
  if (!Ready()) return;
  FixPalette();
  Vector3 p;
  Vector2 uv;
  if (!ScreenToCanvas(screenPos, camera, p, uv)) return;
  // Without an earlier position there is no segment to draw, so the first call of a stroke only
  // empties rects and stores its point.
  if (m_isDrawing) {
    BeginCanvas();
    Target(m_rt);
    LerpDraw(brush, p, m_prevMousePosition, drawOutside, m_penMat.get());
    Target(m_PMRt);
    // A brush that placed another picture during the move masks with that one.
    Texture* now = m_penTexIndex >= 0 && static_cast<std::size_t>(m_penTexIndex) < m_penTexs.size() &&
                           m_penTexs[static_cast<std::size_t>(m_penTexIndex)]
                       ? m_penTexs[static_cast<std::size_t>(m_penTexIndex)].get()
                       : brush;
    LerpDrawOfMask(now, maskMat, m_drawParticle);
    EndCanvas();
  } else {
    rects.clear();
    m_isDrawing = true;
  }
  // Reached only with a usable position, so after an ignored touch the line goes on from the last
  // good point.
  m_prevMousePosition = p;
}

// Moves the colour a fraction t towards the current palette entry per call and picks the next
// entry once the fractions add up to more than 1. With a rate of 3 and frames of 0.1 s, t is 0.3:
// the fourth call reaches 1.2 and moves on, with the colour about 76 % of the way there.
void TexturePainter::GlidePenColor(int& index, float& time) {
  const int n = static_cast<int>(m_penColors.size());
  if (n <= 1) return;
  // The index belongs to the caller and may lie past the end of a palette that has since become
  // shorter.
  if (index < 0 || index >= n) index = 0;
  const float t = engine::Time::deltaTime() * m_changeRate;
  m_penColor = Color::Lerp(m_penColor, m_penColors[static_cast<std::size_t>(index)], std::min(t, 1.f));
  time += t;
  if (time > 1.f) {
    time = 0.f;
    index = index + 1 >= n ? 0 : index + 1;
  }
}

// Uses the entry at index and then advances it, so three colours come in the order 0, 1, 2, 0. The
// index is left pointing at the colour for the next call.
void TexturePainter::NextPaletteColor(int& index) {
  if (m_penColors.empty()) {
    m_penColor = Color::white;
    index = 0;
  } else {
    const int n = static_cast<int>(m_penColors.size());
    if (index < 0 || index >= n) index = 0;
    m_penColor = m_penColors[static_cast<std::size_t>(index)];
    index = index + 1 >= n ? 0 : index + 1;
  }
  if (m_penMat) m_penMat->set_color(m_penColor);
}

// ---------------------------------------------------------------- actions

void TexturePainter::ClickDraw(const Vector3& screenPos, engine::Camera* camera) {
  Texture* brush = nullptr;
  Rect rect;
  if (!TapRect(screenPos, camera, brush, rect)) return;
  TapStamp(brush, rect, nullptr);
}

void TexturePainter::Drawing(const Vector3& screenPos, engine::Camera* camera, bool drawOutside) {
  Texture* brush = BrushTexture();
  if (!brush) return;
  Move(screenPos, camera, drawOutside, brush, m_penMat.get());
}

void TexturePainter::LerpDraw(Texture* penTex, const Vector3& current, const Vector3& prev, bool drawOutside,
                              Material* mat) {
  LineStamps(penTex, current, prev, Distance(prev, current), drawOutside, mat);
}

// rects is emptied even when MaskStamps draws nothing, so old places do not turn up in the mask of
// a later move.
void TexturePainter::LerpDrawOfMask(Texture* penTex, Material* mat, bool drawPartcle) {
  MaskStamps(rects, penTex, mat, drawPartcle);
  rects.clear();
}

// Dropping the flag is enough: the next Move stores its own position first, so no line joins the
// two strokes.
void TexturePainter::EndDraw() { m_isDrawing = false; }

// Each texture is tested on its own, as this can be called before Init has made them.
void TexturePainter::ClearCanvas() {
  BeginCanvas();
  if (m_rt) {
    Target(m_rt);
    FillSurface(m_canvasColor);
  }
  if (m_PMRt) {
    Target(m_PMRt);
    FillSurface(DMaskC);
  }
  EndCanvas();
}

}  // namespace SkeletonPainter
