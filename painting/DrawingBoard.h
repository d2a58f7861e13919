#pragma once
// KPDrawingboard: a drawing surface of its own, apart from the painters. It
// sits on a scene object with a renderer and a mesh collider, keeps a render
// texture shown as the main texture of the object's material, and stamps a
// brush into it where a ray from the main camera meets the mesh (at the hit's
// texture coordinates). A grid of tiles over the texture coordinates records
// which parts were painted, so that a script can ask whether enough of the
// board is covered: a tile counts once any stamp centre falls in it.
//
// Set the public fields before the component wakes (content documents do;
// code adds it to an inactive object first): the board, the tile grid and
// the brush material are made once, in Awake. Main thread only.
//
// A ray that misses draws nothing and returns false, without a log line. A
// board that cannot draw at all (no board texture, no brush texture, no brush
// shader, no main camera) logs that once and returns false.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/math/Math.h"
#include "engine/physics/Ray.h"
#include "engine/render/Material.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture.h"

class KPDrawingboard : public engine::Component {
 public:
  // The built-in texture used as the default brush and for clears.
  static constexpr const char* kNoneTexturePath = "Textures/none_texture";
  // Draws the clear colour over every pixel of the target.
  static constexpr const char* kCoverShader = "KPShader/CoverDest";

  // Keep stamps within a circle of CircleLimitRadius (texture coordinates)
  // around the centre.
  bool IsCircleLimit = false;
  float CircleLimitRadius = 1.f;
  // Without the circle: the central share of the width and height that
  // stamps stay in.
  engine::Vector2 LimitRange = engine::Vector2(0.9f, 0.9f);
  // Steps of DrawLine, and the spacing in pixels of the segment stamping.
  int Linegap = 8;
  // The board's size in pixels.
  int TextureWith = 256;
  int TextureHeigth = 256;
  // The brush; the none texture when not set.
  std::shared_ptr<engine::Texture> PaintBrush;
  // Tiles per side of the coverage grid.
  int FillTileNum = 10;
  // Stamps wrap around the board's edges.
  bool IsSeamless = false;
  std::string PaintShader = "KPShader/Draw Texture";
  engine::Color ClearColor = engine::Color(1.f, 1.f, 1.f, 0.f);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The brush material := a new material of the shader of that name. An
  // unknown name is logged and the brush material stays as it was.
  void SetPaintBrushShader(const std::string& name);

  // Linegap points from the start (not stamped) to the end (stamped last),
  // screen positions in pixels. A move of zero length draws nothing; a
  // Linegap under 1 draws the end point alone.
  void DrawLine(const engine::Vector3& screenStartPos, const engine::Vector3& screenEndPos, const engine::Color& color,
                const engine::Vector2& scale);
  // Stamps where the main camera's ray through the screen position meets
  // the board; scale multiplies the brush's width and height.
  bool DrawPoint(const engine::Vector3& screenPos, const engine::Color& color, const engine::Vector2& scale);
  bool DrawPoint(const engine::Ray& ray, const engine::Color& color, const engine::Vector2& scale);

  // True when at least passingRate of the tiles are painted.
  bool IsFinishDraw(float passingRate) const;

  // Fills the board with ClearColor and marks every tile unpainted.
  void Clear();

  static void Describe(engine::Fields<KPDrawingboard>& f) {
    f.Field("IsCircleLimit", &KPDrawingboard::IsCircleLimit)
        .Field("CircleLimitRadius", &KPDrawingboard::CircleLimitRadius)
        .Field("LimitRange", &KPDrawingboard::LimitRange)
        .Field("Linegap", &KPDrawingboard::Linegap)
        .Field("TextureWith", &KPDrawingboard::TextureWith)
        .Field("TextureHeigth", &KPDrawingboard::TextureHeigth)
        .Field("PaintBrush", &KPDrawingboard::PaintBrush)
        .Field("FillTileNum", &KPDrawingboard::FillTileNum)
        .Field("IsSeamless", &KPDrawingboard::IsSeamless)
        .Field("PaintShader", &KPDrawingboard::PaintShader)
        .Field("ClearColor", &KPDrawingboard::ClearColor);
  }

 protected:
  void CreateFilledSign();
  void CreateNoneTexture();
  void CreateBoard();
  void ClearTexture(engine::RenderTexture* rtt, const engine::Color& color);
  // One stamp of src centred on posInPixel (x from the left, y from the top).
  void RenderToTexture(engine::RenderTexture* dest, engine::Texture* src, const engine::Vector2& posInPixel,
                       const engine::Color& color, const engine::Vector2& scale);
  // Stamps every Linegap pixels (at least 1) from start up to end; nothing
  // for a segment of zero length.
  void RenderToTexture(engine::RenderTexture* dest, engine::Texture* src, const engine::Vector2& posInPixelStart,
                       const engine::Vector2& posInPixelEnd, const engine::Color& color,
                       const engine::Vector2& scale);

  std::shared_ptr<engine::RenderTexture> mRenderTexture;
  std::shared_ptr<engine::Texture> mNoneTexture;
  std::shared_ptr<engine::Material> mPaintMat;
  // Row after row, row 0 at v = 0.
  std::vector<bool> mFillSign;
  int mCurFillCount = 0;
  engine::Vector2 mTileLocationSize;

 private:
  // Why the board cannot draw right now; empty when it can.
  std::string CannotDraw() const;
  void LogOnce(bool& done, const std::string& message) const;
  // The texture coordinate kept within the circle or the central range.
  engine::Vector2 Limit(engine::Vector2 uv) const;
  void MarkTile(const engine::Vector2& uv);

  int tileSide_ = 0;  // the grid's side as made (FillTileNum may change later)
  mutable bool loggedCannotDraw_ = false;
  mutable bool loggedNoCamera_ = false;
};

// Registers KPDrawingboard with the component factory and, where content has
// not registered them, the board's two shaders (idempotent):
//   "KPShader/Draw Texture"  the brush texture times "_Color", blended over
//                            the board (alpha composited "over");
//   "KPShader/CoverDest"     "_Color" over every pixel, replacing it.
void RegisterDrawingBoardTypes();
