/*
 * Awake builds the grid, sets the layer, asks the main camera for a depth texture, takes the
 * renderer's material and sends it the wave values. From then on LateUpdate calls
 * PrepareRefraction, which finds or makes the second camera, gives it a render texture and copies
 * the main camera's pose. BuildMesh and ResetWave read the public fields when called, so a changed
 * field needs another call to take effect.
 */
#include "toolkit/meshes/Water.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"

namespace TAMSEL {

using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

void Water::Awake() {
  BuildMesh();
  const int layer = engine::LayerMask::NameToLayer("Water");
  if (layer >= 0) gameObject()->layer = layer;
  if (engine::Camera* main = engine::Camera::main())
    main->depthTextureMode |= engine::DepthTextureMode::Depth;
  if (auto* renderer = GetComponent<engine::Renderer>()) mMaterial = renderer->sharedMaterial();
  ResetWave();
}

void Water::BuildMesh() {
  auto* filter = GetComponent<engine::MeshFilter>();
  if (!filter) filter = gameObject()->AddComponent<engine::MeshFilter>();
  mesh_ = filter->sharedMesh();
  if (!mesh_) {
    mesh_ = std::make_shared<engine::Mesh>();
    filter->set_mesh(mesh_);
  }
  mesh_->Clear();
  mesh_->set_name("_flat");
  // Counts below zero become 0. A 10 x 10 grid has 11 x 11 = 121 vertices, and subtracting half
  // centres it on the object: with TileScale 1, x and z run from -5 to 5.
  const int w = std::max(TileWidth, 0), h = std::max(TileHeight, 0);
  const Vector3 half = Vector3(static_cast<float>(w), 0.f, static_cast<float>(h)) * TileScale * 0.5f;
  std::vector<Vector3> vertices;
  std::vector<Vector2> uv;
  for (int i = 0; i < (w + 1) * (h + 1); ++i) {
    const int c = i % (w + 1), r = i / (w + 1);
    vertices.push_back(Vector3(c * TileScale, 0.f, r * TileScale) - half);
    uv.emplace_back(w > 0 ? static_cast<float>(c) / w : 0.f, h > 0 ? static_cast<float>(r) / h : 0.f);
  }
  std::vector<int> triangles;
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const int d = r * (w + 1) + c;
      // Two triangles per tile, wound so that their normals point to +y. With w = 10 the first
      // tile gives 0, 12, 1 and 0, 11, 12.
      triangles.insert(triangles.end(), {d, d + w + 2, d + 1, d, d + w + 1, d + w + 2});
    }
  }
  mesh_->set_vertices(std::move(vertices));
  mesh_->set_uv(std::move(uv));
  mesh_->set_triangles(std::move(triangles));
  mesh_->RecalculateNormals();
}

void Water::ResetWave() {
  if (!mMaterial) return;
  // Degrees to radians: 0 gives the direction (0, 0.1), 90 gives (0.1, 0). The vectors below fill
  // just their first component, so the other amplitudes are 0.
  const float theta = WaveDirection * 0.017453292f;
  mMaterial->SetVector("_GDirectionAB", Vector4(std::sin(theta) * 0.1f, std::cos(theta) * 0.1f, 0, 0));
  mMaterial->SetVector("_GDirectionCD", Vector4(0, 0, 0, 0));
  mMaterial->SetVector("_GAmplitude", Vector4(WaveAmplitude, 0, 0, 0));
  mMaterial->SetVector("_GFrequency", Vector4(WaveFrequency, 0, 0, 0));
  mMaterial->SetVector("_GSteepness", Vector4(WaveSteepness, 0, 0, 0));
  mMaterial->SetVector("_GSpeed", Vector4(WaveSpeed, 0, 0, 0));
}

void Water::PrepareRefraction() {
  engine::Camera* main = engine::Camera::main();
  if (!main || main == mRefractionCamera.get()) return;
  if (!mRefractionCamera) {
    const std::string name = gameObject()->name() + kRefractionSuffix;
    // An object of this name that already has a camera is taken over instead of making a second
    // one; without a camera it is destroyed and made anew.
    engine::GameObject* holder = engine::GameObject::Find(name);
    if (holder && !holder->GetComponent<engine::Camera>()) {
      engine::DestroyImmediate(holder);
      holder = nullptr;
    }
    if (holder) {
      mRefractionCamera = holder->GetComponent<engine::Camera>();
    } else {
      holder = engine::GameObject::Create(name);
      auto* camera = holder->AddComponent<engine::Camera>();
      camera->clearFlags = main->clearFlags;
      const int water = engine::LayerMask::NameToLayer("Water");
      // Clears the water layer's bit alone, so the water isn't drawn into the texture it reads.
      // For layer 4, 1 << 4 = 16 leaves the mask.
      camera->cullingMask = water >= 0 ? (main->cullingMask & ~(1 << water)) : main->cullingMask;
      camera->fieldOfView = main->fieldOfView;
      camera->nearClipPlane = main->nearClipPlane;
      camera->farClipPlane = main->farClipPlane;
      // Drawn before the main camera, so the water reads this frame's picture.
      camera->depth = main->depth - 1.f;
      mRefractionCamera = camera;
    }
  }
  engine::Camera* camera = mRefractionCamera.get();
  if (!camera->targetTexture) {
    // A precision of 0.5 on a 1920 x 1080 view gives 960 x 540; the lower limit of 1 avoids an
    // empty texture when the precision is tiny or zero.
    const int w = std::max(1, static_cast<int>(std::floor(RenderTexturePrecision * main->pixelWidth())));
    const int h = std::max(1, static_cast<int>(std::floor(RenderTexturePrecision * main->pixelHeight())));
    camera->targetTexture = std::make_shared<engine::RenderTexture>(w, h, 24);
    camera->targetTexture->set_name(gameObject()->name() + "_refraction");
    camera->Render();
  }
  camera->transform()->set_position(main->transform()->position());
  camera->transform()->set_rotation(main->transform()->rotation());
  if (mMaterial) mMaterial->SetTexture("_RefractionTex", camera->targetTexture);
}

void Water::LateUpdate() { PrepareRefraction(); }

void Water::OnDestroy() {
  if (mesh_) {
    mesh_->Clear();
    // The filter is emptied only while it still holds this mesh; another one set since then stays.
    if (auto* filter = GetComponent<engine::MeshFilter>(); filter && filter->sharedMesh() == mesh_)
      filter->set_sharedMesh(nullptr);
    mesh_.reset();
  }
}

}  // namespace TAMSEL
