/*
 * Lets a pointer paint on a mesh. A screen point becomes a ray, the hit on this object's mesh
 * collider gives a texture coordinate, and the brush is stamped there into the render texture that
 * the object's renderer shows. A grid of tiles remembers where stamps were centred, and
 * IsFinishDraw compares the touched share with a rate. Awake builds the texture, grid and brush
 * material, and Start clears them for use. RegisterDrawingBoardTypes supplies the cover shader
 * that clearing draws with, so it has to run before that.
 */
#include "painting/DrawingBoard.h"

#include <cmath>

#include "engine/assets/ComponentFactory.h"
#include "engine/assets/Resources.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/GL.h"
#include "engine/render/Graphics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/Texture2D.h"

using engine::Color;
using engine::Log;
using engine::Material;
using engine::Mathf;
using engine::RenderTexture;
using engine::Texture;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr const char* kDrawShader = "KPShader/Draw Texture";

// The grid is kept to a sane size whatever content puts in FillTileNum.
constexpr int kMaxTileSide = 1024;

bool Alive(const engine::Object* o) { return engine::IsAlive(o); }

// Sets up the pixel matrix of dest (y from the top) around draw, and puts the
// active render texture and the matrices back after.
template <typename Draw>
void WithTarget(RenderTexture* dest, Draw&& draw) {
  RenderTexture* previous = RenderTexture::active();
  RenderTexture::set_active(dest);
  engine::GL::PushMatrix();
  engine::GL::LoadPixelMatrix(0.f, static_cast<float>(dest->width()), static_cast<float>(dest->height()), 0.f);
  draw();
  engine::GL::PopMatrix();
  RenderTexture::set_active(previous);
}

// Centres the scaled brush on a pixel position: a 64 x 32 brush at scale 0.5 around (100, 100)
// covers 32 x 16 pixels from (84, 92).
void Stamp(Texture* src, Material* mat, const Vector2& centre, const Vector2& scale) {
  const float w = scale.x * static_cast<float>(src->width());
  const float h = scale.y * static_cast<float>(src->height());
  engine::Graphics::DrawTexture(engine::Rect(centre.x - w / 2.f, centre.y - h / 2.f, w, h), src, mat);
}

// A tile column or row: the coordinate over the tile size, floored, kept
// inside the grid (a coordinate of exactly 1, or mesh coordinates outside
// 0..1, would otherwise fall off it).
int TileOf(float coordinate, float tileSize, int side) {
  // With 4 tiles a side the tile size is 0.25, so 0.6 gives 2.4 and tile 2, while 1.0 gives 4 and
  // is held at 3. The range is settled on the float, because casting one that does not fit an int
  // is undefined; the negated test also sends NaN to 0.
  const float f = std::floor(coordinate / tileSize);
  if (!(f > 0.f)) return 0;
  if (f >= static_cast<float>(side - 1)) return side - 1;
  return static_cast<int>(f);
}

}  // namespace

// A step that fails logs it and lets the others run, so a board can be partly set up. CannotDraw
// checks for the missing pieces before a stamp is made.
void KPDrawingboard::Awake() {
  CreateNoneTexture();
  CreateBoard();
  CreateFilledSign();
  SetPaintBrushShader(PaintShader);
}

void KPDrawingboard::Start() { Clear(); }

void KPDrawingboard::OnDestroy() {
  if (mRenderTexture) {
    mRenderTexture->Release();
    engine::Destroy(mRenderTexture.get());
  }
  // The none texture was loaded through Resources, so only this reference to it is let go, while
  // the board made here is released and destroyed.
  mRenderTexture.reset();
  mNoneTexture.reset();
}

void KPDrawingboard::CreateNoneTexture() {
  mNoneTexture = engine::Resources::Load<Texture>(kNoneTexturePath);
  if (!mNoneTexture)
    Log::Error(std::string("KPDrawingboard: the built-in texture \"") + kNoneTexturePath + "\" is missing");
  // A brush that is already set is kept. If the load failed too, PaintBrush stays null and
  // DrawPoint reports it.
  if (!PaintBrush) PaintBrush = mNoneTexture;
}

void KPDrawingboard::CreateBoard() {
  if (TextureWith < 1 || TextureHeigth < 1 || TextureWith > engine::kMaxTextureSize ||
      TextureHeigth > engine::kMaxTextureSize) {
    Log::Errorf("KPDrawingboard \"{}\": board size {} x {} is outside 1..{}; there is no board", name(), TextureWith,
                TextureHeigth, engine::kMaxTextureSize);
    // mRenderTexture stays null here: Clear then resets only the grid, and DrawPoint refuses to
    // draw.
    return;
  }
  mRenderTexture = std::make_shared<RenderTexture>(TextureWith, TextureHeigth, 16, engine::RenderTextureFormat::ARGB32);
  mRenderTexture->set_name(name() + " board");
  mRenderTexture->Create();
  auto* renderer = GetComponent<engine::Renderer>();
  if (!renderer) {
    Log::Errorf("KPDrawingboard \"{}\": the object has no renderer; the board is not shown", name());
    // The board exists by now, so stamps still land in it although no renderer shows it.
    return;
  }
  renderer->material()->set_mainTexture(mRenderTexture);
}

void KPDrawingboard::CreateFilledSign() {
  // Later code goes by tileSide_, not FillTileNum, so a change to FillTileNum has no effect on the
  // grid until this runs again. Flags, count and tile size are set together because MarkTile
  // relies on their agreement.
  tileSide_ = FillTileNum;
  if (tileSide_ < 1 || tileSide_ > kMaxTileSide) {
    tileSide_ = Mathf::Clamp(tileSide_, 1, kMaxTileSide);
    Log::Errorf("KPDrawingboard \"{}\": FillTileNum {} is outside 1..{}; the grid is {} tiles a side", name(),
                FillTileNum, kMaxTileSide, tileSide_);
  }
  mFillSign.assign(static_cast<std::size_t>(tileSide_) * static_cast<std::size_t>(tileSide_), false);
  mCurFillCount = 0;
  mTileLocationSize = Vector2(1.f / static_cast<float>(tileSide_), 1.f / static_cast<float>(tileSide_));
}

void KPDrawingboard::SetPaintBrushShader(const std::string& shaderName) {
  auto shader = engine::Shader::Find(shaderName);
  if (!shader) {
    Log::Errorf("KPDrawingboard \"{}\": shader \"{}\" is not registered; the brush material is unchanged", name(),
                shaderName);
    // An earlier brush material goes on working; if this was the first call there is none, and
    // drawing stays off.
    return;
  }
  mPaintMat = std::make_shared<Material>(shader);
}

void KPDrawingboard::Clear() {
  if (mRenderTexture) ClearTexture(mRenderTexture.get(), ClearColor);
  // The flags and their count are reset together, or IsFinishDraw would count tiles that are no
  // longer marked. The grid keeps its size.
  mFillSign.assign(mFillSign.size(), false);
  mCurFillCount = 0;
}

void KPDrawingboard::ClearTexture(RenderTexture* rtt, const Color& color) {
  if (!Alive(rtt)) {
    Log::Errorf("KPDrawingboard \"{}\": ClearTexture without a render texture", name());
    return;
  }
  // The cover shader paints its colour whatever it samples, so the white
  // texture can carry the draw when the none texture is missing.
  Texture* carrier = Alive(mNoneTexture.get()) ? mNoneTexture.get() : engine::Texture2D::whiteTexture().get();
  auto cover = std::make_shared<Material>(std::string(kCoverShader));
  cover->set_color(color);
  WithTarget(rtt, [&] {
    engine::Graphics::DrawTexture(
        engine::Rect(0.f, 0.f, static_cast<float>(rtt->width()), static_cast<float>(rtt->height())), carrier,
        cover.get());
  });
}

void KPDrawingboard::RenderToTexture(RenderTexture* dest, Texture* src, const Vector2& posInPixel, const Color& color,
                                     const Vector2& scale) {
  if (!Alive(dest) || !Alive(src) || !mPaintMat) {
    Log::Errorf("KPDrawingboard \"{}\": RenderToTexture needs a target, a brush texture and a brush material", name());
    return;
  }
  // The colour is set for each call, since one brush material serves all stamps.
  mPaintMat->set_color(color);
  WithTarget(dest, [&] { Stamp(src, mPaintMat.get(), posInPixel, scale); });
}

void KPDrawingboard::RenderToTexture(RenderTexture* dest, Texture* src, const Vector2& posInPixelStart,
                                     const Vector2& posInPixelEnd, const Color& color, const Vector2& scale) {
  if (!Alive(dest) || !Alive(src) || !mPaintMat) {
    Log::Errorf("KPDrawingboard \"{}\": RenderToTexture needs a target, a brush texture and a brush material", name());
    return;
  }
  // Stamps along the segment from its start, Linegap pixels apart. The end gets a stamp only when
  // the length is a multiple of the gap: a length of 10 with a gap of 4 stamps at 0, 4 and 8.
  const Vector2 d = posInPixelEnd - posInPixelStart;
  const float length = d.magnitude();
  // A NaN length leaves here as well. An infinite one passes this test and is stopped next,
  // because the loop below would find no end.
  if (!(length > 0.f)) return;  // no move, no direction: nothing to stamp
  if (!std::isfinite(length)) {
    Log::Errorf("KPDrawingboard \"{}\": RenderToTexture segment is not finite", name());
    return;
  }
  const Vector2 u = d / length;
  const float gap = static_cast<float>(Linegap < 1 ? 1 : Linegap);
  mPaintMat->set_color(color);
  WithTarget(dest, [&] {
    for (int k = 0;; ++k) {
      // Multiplied out from the start rather than added up, so rounding errors do not build up
      // along a long line.
      const float s = gap * static_cast<float>(k);
      if (!(s <= length)) break;
      Stamp(src, mPaintMat.get(), posInPixelStart + u * s, scale);
    }
  });
}

// An empty answer means that drawing can go ahead; otherwise the first missing piece is named.
std::string KPDrawingboard::CannotDraw() const {
  if (!Alive(mRenderTexture.get())) return "there is no board";
  if (!Alive(PaintBrush.get())) return "there is no brush texture";
  if (!mPaintMat) return "there is no brush material (shader \"" + PaintShader + "\")";
  return {};
}

// The flag belongs to the caller's check, not to the text: once it is set, a different message
// under the same flag is dropped too. This keeps a drag from logging at every move.
void KPDrawingboard::LogOnce(bool& done, const std::string& message) const {
  if (done) return;
  done = true;
  Log::Error(message);
}

Vector2 KPDrawingboard::Limit(Vector2 uv) const {
  if (IsCircleLimit) {
    const Vector2 centre(0.5f, 0.5f);
    const Vector2 offset = uv - centre;
    // A point outside the circle is pulled back along its own direction: with radius 0.3, (1.0,
    // 0.5) becomes (0.8, 0.5).
    if (offset.magnitude() > CircleLimitRadius) uv = centre + offset.normalized() * CircleLimitRadius;
    return uv;
  }
  // LimitRange is the share of the board left open, centred, with a further 0.01 off each side. A
  // range of 0.8 gives a margin of 0.1 and limits of 0.11 and 0.89.
  const Vector2 margin((1.f - LimitRange.x) / 2.f, (1.f - LimitRange.y) / 2.f);
  uv.x = Mathf::Clamp(uv.x, margin.x + 0.01f, 0.99f - margin.x);
  uv.y = Mathf::Clamp(uv.y, margin.y + 0.01f, 0.99f - margin.y);
  return uv;
}

void KPDrawingboard::MarkTile(const Vector2& uv) {
  if (tileSide_ < 1 || mFillSign.size() != static_cast<std::size_t>(tileSide_) * static_cast<std::size_t>(tileSide_))
    return;
  const int column = TileOf(uv.x, mTileLocationSize.x, tileSide_);
  const int row = TileOf(uv.y, mTileLocationSize.y, tileSide_);
  // Tiles are stored row by row: with 4 a side, column 2 of row 1 is tile 6. Rows follow uv.y, so
  // row 0 is the bottom of the board, unlike the pixel rows.
  const std::size_t tile = static_cast<std::size_t>(column) + static_cast<std::size_t>(tileSide_) * row;
  // Counting only the first touch keeps mCurFillCount equal to the number of marked tiles, however
  // often a spot is painted.
  if (!mFillSign[tile]) {
    mFillSign[tile] = true;
    ++mCurFillCount;
  }
}

bool KPDrawingboard::DrawPoint(const Vector3& screenPos, const Color& color, const Vector2& scale) {
  engine::Camera* camera = engine::Camera::main();
  if (!camera) {
    LogOnce(loggedNoCamera_, "KPDrawingboard \"" + name() + "\": there is no main camera; nothing is drawn");
    return false;
  }
  // The ray runs from the camera's position through the screen point on the near plane; the z of
  // screenPos is not used.
  const Vector3 origin = camera->transform()->position();
  const Vector3 through = camera->ScreenToWorldPoint(Vector3(screenPos.x, screenPos.y, camera->nearClipPlane));
  return DrawPoint(engine::Ray(origin, through - origin), color, scale);
}

bool KPDrawingboard::DrawPoint(const engine::Ray& ray, const Color& color, const Vector2& scale) {
  if (const std::string why = CannotDraw(); !why.empty()) {
    LogOnce(loggedCannotDraw_, "KPDrawingboard \"" + name() + "\": nothing is drawn: " + why);
    return false;
  }
  const float w = static_cast<float>(mRenderTexture->width());
  const float h = static_cast<float>(mRenderTexture->height());
  bool onBoard = false;
  // All hits are walked, not just the nearest, so an object in front of the board does not block
  // the brush. Only a mesh collider on this same object counts.
  for (const engine::RaycastHit& hit :
       engine::Physics::RaycastAll(ray, Mathf::Infinity, engine::Physics::DefaultRaycastLayers)) {
    // Engine mesh colliders are always triangle meshes, never convex hulls.
    auto* collider = dynamic_cast<engine::MeshCollider*>(hit.collider);
    if (!collider || collider->gameObject() != gameObject()) continue;
    if (!std::isfinite(hit.textureCoord.x) || !std::isfinite(hit.textureCoord.y)) continue;
    const Vector2 uv = Limit(hit.textureCoord);
    if (IsSeamless) {
      // A stamp that crosses an edge shows again at the opposite edge.
      const Vector2 base(uv.x * w - w, (1.f - uv.y) * h - h);
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
          RenderToTexture(mRenderTexture.get(), PaintBrush.get(),
                          base + Vector2(static_cast<float>(j) * w, static_cast<float>(k) * h), color, scale);
    } else {
      // Texture coordinates rise from the bottom and pixel rows from the top, hence 1 - uv.y: on a
      // height of 512, 0.25 becomes row 384.
      RenderToTexture(mRenderTexture.get(), PaintBrush.get(), Vector2(uv.x * w, (1.f - uv.y) * h), color, scale);
    }
    // Marks the limited point, once per hit: tiles that only the brush's edge or a seamless copy
    // reaches are not counted.
    MarkTile(uv);
    onBoard = true;
  }
  return onBoard;
}

void KPDrawingboard::DrawLine(const Vector3& screenStartPos, const Vector3& screenEndPos, const Color& color,
                              const Vector2& scale) {
  // Only x and y place a stamp; a move that keeps them draws nothing.
  if (screenStartPos.x == screenEndPos.x && screenStartPos.y == screenEndPos.y) return;
  if (Linegap < 1) {
    DrawPoint(screenEndPos, color, scale);
    return;
  }
  // Linegap is the number of stamps here, not a distance: with 4, a move from x = 0 to 100 draws
  // at 25, 50, 75 and 100. The start is left out, so a new stroke needs a DrawPoint first. The
  // last stamp uses the end itself, free of rounding.
  const Vector3 step = (screenEndPos - screenStartPos) / static_cast<float>(Linegap);
  for (int k = 1; k <= Linegap; ++k)
    DrawPoint(k == Linegap ? screenEndPos : screenStartPos + step * static_cast<float>(k), color, scale);
}

bool KPDrawingboard::IsFinishDraw(float passingRate) const {
  // Without a grid there is nothing to divide by, and the board counts as unfinished. The rate is
  // inclusive: 12 of 16 tiles meet 0.75.
  if (mFillSign.empty()) return false;
  return passingRate <= static_cast<float>(mCurFillCount) / static_cast<float>(mFillSign.size());
}

void RegisterDrawingBoardTypes() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    engine::ComponentFactory::Register<KPDrawingboard>("KPDrawingboard");
  }
  // Shaders are looked up at each call, apart from the one-time component registration, so a
  // shader already registered under the name is kept.
  if (!engine::ShaderRegistry::Find(kDrawShader)) {
    engine::ShaderDesc draw;
    draw.span = [](const engine::ShaderSpan& span) {
      span.SampleMain(span.out);
      engine::Tint(span.out, span.count, engine::ColorProperty(span.material, "_Color", Color::white));
    };
    draw.blend = [](const Material& m) {
      engine::BlendState state =
          engine::MaterialBlendState(m, engine::BlendFactor::SrcAlpha, engine::BlendFactor::OneMinusSrcAlpha);
      // Alpha composites "over", so a stamp on the transparent board keeps its own alpha.
      if (!m.HasProperty("_BlendSrcAlpha") && !m.HasProperty("_BlendDstAlpha")) {
        // With One, a stamp of alpha 0.5 on an empty board leaves 0.5; SrcAlpha would multiply it
        // by itself and leave 0.25. A material that sets either alpha factor keeps its own choice.
        state.srcAlpha = engine::BlendFactor::One;
        state.dstAlpha = engine::BlendFactor::OneMinusSrcAlpha;
      }
      return state;
    };
    engine::ShaderRegistry::Register(kDrawShader, draw);
  }
  if (!engine::ShaderRegistry::Find(KPDrawingboard::kCoverShader)) {
    engine::ShaderDesc cover;
    cover.span = [](const engine::ShaderSpan& span) {
      const engine::Color32 c(engine::ColorProperty(span.material, "_Color", Color::white));
      for (int i = 0; i < span.count; ++i) span.out[i] = c;
    };
    // One and Zero replace the old pixel, alpha included, so clearing to a transparent colour
    // really erases the paint.
    cover.defaultSrc = engine::BlendFactor::One;
    cover.defaultDst = engine::BlendFactor::Zero;
    engine::ShaderRegistry::Register(KPDrawingboard::kCoverShader, cover);
  }
}
