#pragma once
// The painter base: owns the colour canvas (Rt) and the particle mask (PMRt),
// the quad that shows them, the canvas and pen materials; turns screen
// positions into canvas pixels and stamps a brush texture along each move.
//
// Canvas space is W x H pixels ((W, H) = CanvasSize), x to the right, y
// downwards from the top; the quad is W/100 x H/100 local units centred on
// the object. Brush subclasses choose the pen shader (SetShader in their
// SetCurType) and set the pen material per stamp (UpdateDrawingSate).
//
// Taps, moves and clears before Init, without a camera, without a usable
// brush texture or with a pen shader that is not registered do nothing; the
// cause is logged once until it changes.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture.h"
#include "painting/CanvasSurface.h"
#include "painting/IPainter.h"
#include "painting/SkelvaParticleSetting.h"

namespace engine {
class Camera;
}

namespace SkeletonPainter {

class TexturePainter : public engine::Component, public ITexturePainter {
 public:
  // The particle-mask value of stamps that show particles, and of those that
  // do not (also the mask's clear value).
  static const engine::Color MaskC;
  static const engine::Color DMaskC;

  TexturePainter();
  ~TexturePainter() override;

  // ---- IPainter ----
  engine::Component* SelfComponent() override { return this; }
  std::string SortingLayerName() const override { return m_sortingLayerName; }
  void set_SortingLayerName(const std::string& value) override;
  int SortingOrder() const override { return m_sortingOrder; }
  void set_SortingOrder(int value) override;
  engine::Vector2 CanvasSize() const override { return m_canvasSize; }
  void set_CanvasSize(const engine::Vector2& value) override { m_canvasSize = value; }
  engine::Color CanvasColor() const override { return m_canvasColor; }
  void set_CanvasColor(const engine::Color& value) override;
  std::shared_ptr<engine::Shader> PaintShader() const override { return m_paintShader; }
  void set_PaintShader(std::shared_ptr<engine::Shader> value) override;
  std::shared_ptr<engine::Shader> CanvasShader() const override { return m_canvasShader; }
  void set_CanvasShader(std::shared_ptr<engine::Shader> value) override;
  SkeletonPainter::CullMode CullMode() const override { return m_cullMode; }
  void set_CullMode(SkeletonPainter::CullMode value) override { m_cullMode = value; }
  std::shared_ptr<engine::Texture> SourceTex() const override { return m_sourceTex; }
  void set_SourceTex(std::shared_ptr<engine::Texture> value) override;
  std::shared_ptr<engine::Texture> MaskTex() const override { return m_maskTex; }
  void set_MaskTex(std::shared_ptr<engine::Texture> value) override;
  std::vector<engine::Color> PenColors() const override { return m_penColors; }
  void set_PenColors(std::vector<engine::Color> value) override;
  std::vector<std::shared_ptr<engine::Texture>> PenTexs() const override { return m_penTexs; }
  void set_PenTexs(std::vector<std::shared_ptr<engine::Texture>> value) override;
  float BrushScale() const override { return m_brushScale; }
  // Kept within [0.01, 5]; zero, negative or NaN values are warned about.
  void set_BrushScale(float value) override;
  float DrawLerpDamp() const override { return m_drawLerpDamp; }
  // Kept within [0.01, 100].
  void set_DrawLerpDamp(float value) override;
  float ChangeRate() const override { return m_changeRate; }
  void set_ChangeRate(float value) override { m_changeRate = value; }
  engine::Vector2 Discrete() const override { return m_discrete; }
  void set_Discrete(const engine::Vector2& value) override { m_discrete = value; }
  bool IsAutoInit() const override { return m_isAutoInit; }
  void set_IsAutoInit(bool value) override { m_isAutoInit = value; }
  std::shared_ptr<engine::Material> CanvasMat() const override { return m_canvasMat; }
  void set_CanvasMat(std::shared_ptr<engine::Material> value) override { m_canvasMat = std::move(value); }
  std::shared_ptr<engine::RenderTexture> Rt() const override { return m_rt; }
  void set_Rt(std::shared_ptr<engine::RenderTexture> value) override;
  bool DrawParticle() const override { return m_drawParticle; }
  void set_DrawParticle(bool value) override { m_drawParticle = value; }
  std::shared_ptr<engine::RenderTexture> PMRt() const override { return m_PMRt; }
  void set_PMRt(std::shared_ptr<engine::RenderTexture> value) override { m_PMRt = std::move(value); }
  std::shared_ptr<SkelvaParticleSetting> ParticleSetting() const override { return m_particleSetting; }
  void set_ParticleSetting(std::shared_ptr<SkelvaParticleSetting> value) override {
    m_particleSetting = std::move(value);
  }

  // ---- ITexturePainter ----
  void Start() override;
  void Init() override;
  void ClickDraw(const engine::Vector3& screenPos, engine::Camera* camera) override;
  void Drawing(const engine::Vector3& screenPos, engine::Camera* camera = nullptr, bool drawOutside = false) override;
  void EndDraw() override;
  void ClearCanvas() override;

  // ---- Brush steps ----
  virtual void UpdateDrawingSate(engine::Material* mat, const engine::Rect& rect) = 0;
  virtual void SetShader(std::shared_ptr<engine::Shader> shader) { m_paintShader = std::move(shader); }
  virtual void SetCurType();
  virtual void LerpDraw(engine::Texture* penTex, const engine::Vector3& current, const engine::Vector3& prev,
                        bool drawOutside, engine::Material* mat);
  virtual void LerpDrawOfMask(engine::Texture* penTex, engine::Material* mat, bool drawPartcle);

  // Object-local hit point to texture coordinates of the canvas.
  engine::Vector2 SpriteHitPoint2UV(const engine::Vector3& hitPoint) const;
  // True when the interiors overlap; touching edges do not.
  static bool Intersect(const engine::Rect& a, const engine::Rect& b);
  // Creates mat when null (with the shader), else gives it the shader; then
  // the blend pair, colour, cut-off, alpha and cull mode.
  void InitMat(std::shared_ptr<engine::Material>& mat, const std::shared_ptr<engine::Shader>& shader,
               const engine::Color& color, float src, float dst, float alpha, float cutoff);
  void CreateQuad(const std::shared_ptr<engine::Material>& mat);

  // ---- State, for the painting front and tests ----
  bool inited() const { return m_inited; }
  bool isDrawing() const { return m_isDrawing; }
  int penTexIndex() const { return m_penTexIndex; }
  engine::Color penColor() const { return m_penColor; }
  const std::shared_ptr<engine::Material>& penMat() const { return m_penMat; }
  engine::Vector3 prevMousePosition() const { return m_prevMousePosition; }
  const std::vector<engine::Rect>& pendingRects() const { return rects; }
  // The pixels of the colour canvas and of the particle mask that the last
  // tap, move or clear wrote.
  const engine::PixelBounds& changedCanvas() const { return changed_[0]; }
  const engine::PixelBounds& changedMask() const { return changed_[1]; }

  template <typename T>
  static void DescribePainter(engine::Fields<T>& f) {
    f.Field("m_sortingLayerName", &TexturePainter::m_sortingLayerName)
        .Field("m_sortingOrder", &TexturePainter::m_sortingOrder)
        .Field("m_canvasSize", &TexturePainter::m_canvasSize)
        .Field("m_canvasColor", &TexturePainter::m_canvasColor)
        .Field("m_penTexs", &TexturePainter::m_penTexs)
        .Field("m_sourceTex", &TexturePainter::m_sourceTex)
        .Field("m_maskTex", &TexturePainter::m_maskTex)
        .Field("m_penColors", &TexturePainter::m_penColors)
        .Field("m_brushScale", &TexturePainter::m_brushScale)
        .Field("m_drawLerpDamp", &TexturePainter::m_drawLerpDamp)
        .Field("m_changeRate", &TexturePainter::m_changeRate)
        .Field("m_discrete", &TexturePainter::m_discrete)
        .Field("m_isAutoInit", &TexturePainter::m_isAutoInit)
        .Field("m_drawParticle", &TexturePainter::m_drawParticle)
        .Field("m_particleSetting", &TexturePainter::m_particleSetting);
  }

 protected:
  // The canvas rectangle in pixels: (0, 0, W, H).
  engine::Rect CanvasRect() const;
  // The canvas point of a screen position (false, logged once, without a
  // camera); uv receives the texture coordinates.
  bool ScreenToCanvas(const engine::Vector3& screenPos, engine::Camera* camera, engine::Vector3& point,
                      engine::Vector2& uv);
  // The rectangle of scale x the texture's size centred on the point.
  engine::Rect StampRect(const engine::Vector2& centre, const engine::Texture& tex, float scale = 1.f) const;
  // Brush entry i when present and drawable (logged once when not).
  engine::Texture* PenTex(int index);
  // The brush in use (entry m_penTexIndex).
  engine::Texture* BrushTexture() { return PenTex(m_penTexIndex); }
  // Init has run and the pen material has a registered shader (logged once when not).
  bool Ready();
  // The palette fix of moves: an empty palette becomes one white colour.
  void FixPalette();
  // A tap or move begins drawing (the changed bounds start empty) and ends
  // it; in between Target chooses the surface (the colour canvas or the
  // particle mask) that stamps go to.
  void BeginCanvas();
  void EndCanvas();
  void Target(const std::shared_ptr<engine::RenderTexture>& rt);
  // Draws tex into rect with mat on the current surface.
  void Stamp(const engine::Rect& rect, engine::Texture* tex, engine::Material* mat);
  // Fills the whole current surface with one colour.
  void FillSurface(const engine::Color& color);
  // The particle-mask pass: tex's alpha into each rectangle, in MaskC with
  // particles or DMaskC without, blended as mat says (its colour is restored after).
  void MaskStamps(const std::vector<engine::Rect>& at, engine::Texture* tex, engine::Material* mat, bool particles);
  // The stamp walk of a move from prev to current: each(centre) for
  // s = 0, step, 2 step, ... while s < distance at prev + (current - prev) *
  // s / distance; each answers false to stop. Answers the steps the distance
  // takes (0 for none, or for a runaway move, which is logged and skipped).
  template <typename Each>
  int StampWalk(const engine::Vector3& prev, const engine::Vector3& current, float distance, float step,
                Each&& each) const {
    const int n = StampCount(distance, step);
    const engine::Vector2 from{prev.x, prev.y}, delta{current.x - prev.x, current.y - prev.y};
    for (int k = 0; k < n; ++k) {
      const float s = static_cast<float>(k) * step;
      if (!(s < distance)) break;
      if (!each(from + delta * (s / distance))) break;
    }
    return n;
  }
  // The line of the base move: brush stamps spaced by min(w, h) x
  // DrawLerpDamp along the walk, each passing the canvas test (or
  // drawOutside) set by UpdateDrawingSate, drawn with mat and queued for the mask.
  void LineStamps(engine::Texture* penTex, const engine::Vector3& current, const engine::Vector3& prev,
                  float distance, bool drawOutside, engine::Material* mat);
  // One pen stamp of a line: when it meets the canvas (or drawOutside),
  // UpdateDrawingSate, drawn with mat and queued for the mask pass.
  void PenStamp(const engine::Rect& rect, engine::Texture* penTex, engine::Material* mat, bool drawOutside);
  static float Distance(const engine::Vector3& a, const engine::Vector3& b) {
    return engine::Vector2(b.x - a.x, b.y - a.y).magnitude();
  }

  // The tap up to drawing: brush (entry m_penTexIndex), texture coordinates
  // inside the unit rectangle, stamp meeting the canvas. brush receives the
  // texture the stamp is made with (entry stampIndex, by default the one in use).
  bool TapRect(const engine::Vector3& screenPos, engine::Camera* camera, engine::Texture*& brush,
               engine::Rect& rect, int stampIndex = -1);
  // Stamps the brush into the colour canvas with the pen, then into the
  // particle mask: with maskPen coloured MaskC or DMaskC, or, without one,
  // with the pen as it is (DrawParticle) or coloured DMaskC.
  void TapStamp(engine::Texture* brush, const engine::Rect& rect, engine::Material* maskPen);
  // The move: during a stroke LerpDraw of brush into the colour canvas, then
  // LerpDrawOfMask with maskMat (the brush then in use) into the particle mask.
  void Move(const engine::Vector3& screenPos, engine::Camera* camera, bool drawOutside, engine::Texture* brush,
            engine::Material* maskMat);
  // Linear glide of the pen colour through the palette, per stamp.
  void GlidePenColor(int& index, float& time);
  // Pen colour := palette[index]; index moves on; the pen material takes it.
  void NextPaletteColor(int& index);
  // Stamps along a line: for s = 0, step, ... while s < distance.
  static int StampCount(float distance, float step);
  // Shader of the name (logged when not registered).
  static std::shared_ptr<engine::Shader> ShaderNamed(const char* name);
  // Logs the message once until the key changes.
  void WarnOnce(const std::string& key, const std::string& message);

  std::string m_sortingLayerName = "Default";
  int m_sortingOrder = 0;
  engine::Vector2 m_canvasSize{512.f, 512.f};
  engine::Color m_canvasColor = engine::Color::white;
  std::vector<std::shared_ptr<engine::Texture>> m_penTexs;
  int m_penTexIndex = 0;
  std::shared_ptr<engine::Texture> m_sourceTex;
  std::shared_ptr<engine::Texture> m_maskTex;
  std::shared_ptr<engine::Shader> m_paintShader;
  std::shared_ptr<engine::Shader> m_canvasShader;
  SkeletonPainter::CullMode m_cullMode = SkeletonPainter::CullMode::Back;
  engine::Color m_penColor = engine::Color::white;
  std::vector<engine::Color> m_penColors;
  float m_brushScale = 1.f;
  float m_drawLerpDamp = 0.02f;
  float m_changeRate = 1.f;
  engine::Vector2 m_discrete{0.f, 0.f};
  bool m_isAutoInit = false;
  engine::Vector3 m_prevMousePosition;
  std::shared_ptr<engine::RenderTexture> m_rt;
  std::shared_ptr<engine::RenderTexture> m_PMRt;
  bool m_drawParticle = false;
  bool m_inited = false;
  std::shared_ptr<engine::Material> m_penMat;
  std::shared_ptr<engine::Material> m_canvasMat;
  bool m_isDrawing = false;
  engine::Rect m_uv{0.f, 0.f, 1.f, 1.f};
  std::vector<engine::Rect> rects;
  std::shared_ptr<SkelvaParticleSetting> m_particleSetting;

 private:
  std::string warned_;
  CanvasSurface surface_;
  int surfaceIndex_ = 0;  // 0 the colour canvas, 1 the particle mask
  engine::PixelBounds changed_[2];
  PenShaders shaders_;
  std::shared_ptr<engine::Shader> maskShader_;
};

}  // namespace SkeletonPainter
