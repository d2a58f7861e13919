/*
 * Start prepares what Update needs: the rest positions of the vertices, a random phase for each
 * and one texture per tile. Update then advances a frame clock, gives the material another texture
 * when the tile changes, scrolls the texture offset and writes the moved vertices to the mesh. If
 * Start stops for lack of a renderer, material, filter or mesh, material_ stays null and Update
 * does nothing; without tiles, scrolling and waving still go on.
 */
#include "toolkit/meshes/KPSpriteSheet.h"

#include <cmath>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "shell/ZNMathUtils.h"

void KPSpriteSheet::Start() {
  mMeshRender = GetComponent<engine::MeshRenderer>();
  mMeshFilter = GetComponent<engine::MeshFilter>();
  if (!mMeshRender || !mMeshRender->sharedMaterial()) {
    engine::Log::Error("Need a MeshRender and material!!!!");
    return;
  }
  if (!mMeshFilter || !mMeshFilter->sharedMesh()) {
    engine::Log::Error("Need a mMeshFilter and mesh!!!!");
    return;
  }
  material_ = mMeshRender->material();
  auto mesh = mMeshFilter->mesh();
  mVertices = mesh->vertices();
  mVerticesTime.resize(mVertices.size());
  for (float& phase : mVerticesTime) phase = engine::Random::Range(0.f, 360.f);

  auto sheet = std::dynamic_pointer_cast<engine::Texture2D>(material_->mainTexture());
  if (!sheet || !sheet->isReadable() || TileX <= 0 || TileY <= 0) {
    engine::Log::Error("KPSpriteSheet on \"" + gameObject()->name() + "\": the material's texture must be a readable texture");
    return;
  }
  // Whole pixels only: a sheet 100 wide with TileX 8 gives tiles of 12, and the last 4 columns are
  // left out.
  const int tw = sheet->width() / TileX, th = sheet->height() / TileY;
  mSegmentTextures.clear();
  if (tw <= 0 || th <= 0) return;
  std::vector<engine::Color> pixels(static_cast<std::size_t>(tw) * static_cast<std::size_t>(th));
  for (int r = 0; r < TileY; ++r) {
    for (int c = 0; c < TileX; ++c) {
      // Pixel rows count from the bottom and tile rows from the top: with 8 rows of 16 pixels,
      // tile row 0 starts at y 112.
      const int x0 = c * tw, y0 = (TileY - 1 - r) * th;
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x)
          pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(x)] =
              sheet->GetPixel(x0 + x, y0 + y);
      auto tile = std::make_shared<engine::Texture2D>(tw, th);
      tile->set_name(sheet->name() + "_" + std::to_string(r * TileX + c));
      tile->SetPixels(pixels);
      tile->Apply();
      mSegmentTextures.push_back(std::move(tile));
    }
  }
  mSpriteSheetIndex = 0.f;
  frameClock_ = 0.0;
}

void KPSpriteSheet::Update() {
  if (!material_) return;
  const float dt = engine::Time::deltaTime();
  if (!mSegmentTextures.empty()) {
    if (static_cast<float>(frameClock_) != mSpriteSheetIndex) frameClock_ = mSpriteSheetIndex;  // set from outside
    frameClock_ += static_cast<double>(dt) * static_cast<double>(Frames);
    mSpriteSheetIndex = static_cast<float>(frameClock_);
    const int count = static_cast<int>(mSegmentTextures.size());
    int tile = static_cast<int>(std::fmod(std::floor(frameClock_), static_cast<double>(count)));
    // fmod keeps the sign of the clock: running backwards over 64 tiles, -1 stays -1 and becomes
    // 63 here.
    if (tile < 0) tile += count;
    if (tile != currentTile_) {
      material_->set_mainTexture(mSegmentTextures[static_cast<std::size_t>(tile)]);
      currentTile_ = tile;
    }
  }
  material_->set_mainTextureOffset(material_->mainTextureOffset() +
                                   engine::Vector2(RollingSpeedX, RollingSpeedY) * dt);
  if (WaveRange != 0.f && mMeshFilter && !mVertices.empty()) {
    // Offsets go onto a copy of the rest positions; added to the mesh's current vertices they
    // would pile up frame after frame.
    std::vector<engine::Vector3> moved = mVertices;
    for (std::size_t i = 0; i < moved.size(); ++i) {
      moved[i].y += WaveRange * ZNMathUtils::HighPerformanceSin(mVerticesTime[i]);
      mVerticesTime[i] += dt * WaveFrequency;
    }
    mMeshFilter->mesh()->set_vertices(std::move(moved));
  }
}
