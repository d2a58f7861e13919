/*
 * Animates a liquid surface as one mesh whose vertex order is fixed in Start: surface centre,
 * rings from the inside out, bottom outline, bottom centre. ComputeSurface places the surface
 * inside the container and fits the touch collider, and StepSurface then rewrites the heights from
 * the running waves, ages them and drops finished ones. OnPress turns a touch on that collider
 * into a new wave. Start sizes the arrays from Precision and PrecisionCircle, so neither may
 * change afterwards.
 */
#include "toolkit/meshes/KPFluidWave.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFilter.h"

using engine::Vector2;
using engine::Vector3;

float KPWaveInfo::DepthAt(Vector2 p) const {
  const float d = (p - Position).magnitude();
  // The time since the front reached p, held at 0 until it does, so the surface ahead of the ring
  // stays still. With the default settings, a point 5 away is reached at Time 1; at Time 1.5, t is
  // 0.5, the height limit is 1 - 0.5 = 0.5 and the lift is 0.5 * sin(1.5), about 0.5.
  const float t = MoveSpeed != 0.f ? std::max(Time - d / MoveSpeed, 0.f) : 0.f;
  float a = MaxRange;
  // A negative Duration means the wave never fades; StepSurface never removes such a wave either.
  if (Duration >= 0.f && t > Duration) a -= (t - Duration) * DestoryDamping;
  // Without the floor at 0, a distant or faded wave would get a negative height and swing upside
  // down.
  a = std::max(0.f, a - d * Damping);
  return a * std::sin(t * Frequency);
}

void KPFluidWave::set_BaseHeight(float h) {
  mBaseHeight = h;
  // The rays are cast again in the next StepSurface, so several changes within a frame cost one
  // rebuild. Writing mBaseHeight directly skips this mark.
  mBaseHeightDirty = true;
}

void KPFluidWave::set_Color(const engine::Color& c) {
  mColor = c;
  // Before Start there is no material; the stored colour is applied when Start creates it.
  if (material_) material_->set_color(c);
}

void KPFluidWave::set_SmoothValue(float v) {
  mSmoothValue = v;
  if (material_) material_->SetFloat("_Smooth", v);
}

bool KPFluidWave::AddWaveInLocalPosition(Vector3 position, float moveSpeed, float maxRange, float frequency,
                                         float damping, float duration, float destoryDamping, float destoryDelay) {
  if (static_cast<int>(mWaves.size()) >= MaxWaveCount) return false;
  KPWaveInfo w;
  w.MoveSpeed = moveSpeed;
  w.MaxRange = maxRange;
  w.Frequency = frequency;
  w.Duration = duration;
  w.Damping = damping;
  w.DestoryDamping = destoryDamping;
  w.DestoryDelay = destoryDelay;
  w.Position = Vector2(position.x, position.z);
  mWaves.push_back(w);
  return true;
}

bool KPFluidWave::AddWaveInLocalPosition(Vector3 position) {
  // The settings are copied into the wave, so changing them later affects new waves and not
  // running ones.
  return AddWaveInLocalPosition(position, MoveSpeed, MaxRange, Frequency, Damping, Duration, DestoryDamping,
                                DestoryDelay);
}

bool KPFluidWave::AddWaveInWorldPosition(Vector3 point, float moveSpeed, float maxRange, float frequency,
                                         float damping, float duration, float destoryDamping, float destoryDelay) {
  // The wave lives in local space, so its speed, range and damping count in local units.
  return AddWaveInLocalPosition(transform()->InverseTransformPoint(point), moveSpeed, maxRange, frequency, damping,
                                duration, destoryDamping, destoryDelay);
}

bool KPFluidWave::AddWaveInWorldPosition(Vector3 point) {
  return AddWaveInWorldPosition(point, MoveSpeed, MaxRange, Frequency, Damping, Duration, DestoryDamping,
                                DestoryDelay);
}

// Casts one ray per direction and returns the end points in local space; a ray that meets no wall
// ends at MaxRadius, a world length. The centre must lie on the local y axis, because the
// directions are built round x = 0 and z = 0.
std::vector<Vector3> KPFluidWave::Outline(Vector3 centre) const {
  std::vector<Vector3> out;
  engine::Transform* t = transform();
  const Vector3 origin = t->TransformPoint(centre);
  const float step = 6.28f / static_cast<float>(Precision);
  for (int i = 0; i < Precision; ++i) {
    const float a = step * static_cast<float>(i);
    const Vector3 dir = (t->TransformPoint(Vector3(std::cos(a), centre.y, std::sin(a))) - origin).normalized();
    Vector3 end = origin + dir * MaxRadius;
    // The puddle's own touch area is not a wall.
    for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(engine::Ray(origin, dir), MaxRadius, EdgeLayerMask)) {
      if (hit.collider && hit.collider->gameObject() == gameObject()) continue;
      end = hit.point;
      break;
    }
    out.push_back(t->InverseTransformPoint(end));
  }
  return out;
}

void KPFluidWave::ComputeSurface() {
  const Vector3 c(0.f, mBaseHeight, 0.f);
  mRayTests = Outline(c);
  const int P = Precision, R = PrecisionCircle;
  mVertices[0] = c;
  float minX = c.x, maxX = c.x, minZ = c.z, maxZ = c.z;
  // Ring r, point i sits at index (r - 1) * P + i + 1: with P = 12, ring 2 and point 3 give 16.
  // The last ring has a factor of 1 and lies on the outline itself.
  for (int r = 1; r <= R; ++r) {
    for (int i = 0; i < P; ++i) {
      const Vector3 p = Vector3::LerpUnclamped(c, mRayTests[static_cast<std::size_t>(i)],
                                               static_cast<float>(r) / static_cast<float>(R));
      mVertices[static_cast<std::size_t>((r - 1) * P + i + 1)] = p;
    }
  }
  for (const Vector3& p : mRayTests) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minZ = std::min(minZ, p.z);
    maxZ = std::max(maxZ, p.z);
  }
  mMesh->set_vertices(mVertices);
  mBaseHeightDirty = false;
  if (!mCollider) {
    mCollider = GetComponent<engine::BoxCollider>();
    if (!mCollider) mCollider = gameObject()->AddComponent<engine::BoxCollider>();
  }
  mCollider->size = Vector3(maxX - minX, 0.f, maxZ - minZ);
  mCollider->center = Vector3((minX + maxX) * 0.5f, mBaseHeight, (minZ + maxZ) * 0.5f);
}

void KPFluidWave::Start() {
  mBaseHeightDirty = true;
  // Fewer than three directions enclose no area, and zero would divide by zero in Outline. The
  // corrected counts are stored because ComputeSurface reads them again.
  Precision = std::max(Precision, 3);
  PrecisionCircle = std::max(PrecisionCircle, 1);
  const int P = Precision, R = PrecisionCircle;
  auto* filter = GetComponent<engine::MeshFilter>();
  if (!filter) filter = gameObject()->AddComponent<engine::MeshFilter>();
  mMeshRender = GetComponent<engine::MeshRenderer>();
  if (!mMeshRender) mMeshRender = gameObject()->AddComponent<engine::MeshRenderer>();
  mMesh = std::make_shared<engine::Mesh>();
  mMesh->set_name(gameObject()->name() + "_fluid");
  mMesh->MarkDynamic();
  filter->set_mesh(mMesh);
  material_ = std::make_shared<engine::Material>("KPShader/Fluid Wave");
  material_->set_color(mColor);
  material_->SetFloat("_Smooth", mSmoothValue);
  mMeshRender->set_sharedMaterial(material_);

  mWaveVerticeEndIndex = P * R;
  // With 12 and 15 the surface takes 0 to 180, the bottom outline 181 to 192 and the bottom centre
  // 193, so the count is 194.
  const std::size_t count = static_cast<std::size_t>(mWaveVerticeEndIndex) + 1 + static_cast<std::size_t>(P) + 1;
  mVertices.assign(count, Vector3::zero);
  mColors.assign(count, engine::Color::white);
  mNormals.assign(count, Vector3::up);
  // Needs the mesh and the sized arrays from above; it fills the surface vertices, and the bottom
  // follows here once.
  ComputeSurface();
  const std::vector<Vector3> bottom = Outline(Vector3::zero);
  for (int i = 0; i < P; ++i) {
    Vector3 p = bottom[static_cast<std::size_t>(i)];
    p.y = 0.f;
    mVertices[static_cast<std::size_t>(mWaveVerticeEndIndex + 1 + i)] = p;
  }
  mVertices.back() = Vector3::zero;

  mIndices.clear();
  // The modulo closes the ring: with P = 12, point 12 is point 0 again.
  auto ring = [P](int r, int i) { return (r - 1) * P + (i % P) + 1; };
  const int bottomStart = mWaveVerticeEndIndex + 1, bottomCentre = static_cast<int>(count) - 1;
  for (int i = 0; i < P; ++i) mIndices.insert(mIndices.end(), {0, ring(1, i + 1), ring(1, i)});
  for (int r = 1; r < R; ++r) {
    for (int i = 0; i < P; ++i) {
      const int a = ring(r, i), b = ring(r, i + 1), c = ring(r + 1, i), d = ring(r + 1, i + 1);
      mIndices.insert(mIndices.end(), {a, b, c, b, d, c});
    }
  }
  // The wall shares the last ring's vertices, so its upper edge follows the waves.
  for (int i = 0; i < P; ++i) {
    const int a = ring(R, i), b = ring(R, i + 1);
    const int c = bottomStart + i, d = bottomStart + (i + 1) % P;
    mIndices.insert(mIndices.end(), {a, b, c, b, d, c});
  }
  // Wound the other way round from the top fan, so the bottom faces down.
  for (int i = 0; i < P; ++i) mIndices.insert(mIndices.end(), {bottomCentre, bottomStart + i, bottomStart + (i + 1) % P});
  mMesh->set_vertices(mVertices);
  mMesh->set_colors(mColors);
  mMesh->set_normals(mNormals);
  mMesh->set_triangles(mIndices);
}

void KPFluidWave::Update() { StepSurface(engine::Time::deltaTime()); }

void KPFluidWave::StepSurface(float dt) {
  if (!mMesh) return;
  if (mBaseHeightDirty) ComputeSurface();
  for (int i = 0; i <= mWaveVerticeEndIndex; ++i) {
    Vector3& v = mVertices[static_cast<std::size_t>(i)];
    float y = mBaseHeight;
    for (const KPWaveInfo& w : mWaves) y += w.DepthAt(Vector2(v.x, v.z));
    // Heights start from mBaseHeight each frame, so no error builds up. The floor at 0 keeps
    // troughs above the bottom: base 1 with waves of -0.6 and -0.7 gives 0.
    v.y = std::max(0.f, y);
  }
  mMesh->set_vertices(mVertices);
  for (KPWaveInfo& w : mWaves) w.Time += dt;
  // Removes at most one finished wave per frame; others wait and still count towards MaxWaveCount.
  // With the defaults a wave goes once its Time reaches 1 + 6 = 7.
  for (std::size_t k = mWaves.size(); k-- > 0;) {
    const KPWaveInfo& w = mWaves[k];
    if (w.Duration >= 0.f && w.Time - w.Duration >= w.DestoryDelay) {
      mWaves.erase(mWaves.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    }
  }
  mMesh->RecalculateNormals();
  if (IsDebug) engine::Log::Info("Wave Count: " + std::to_string(mWaves.size()));
}

void KPFluidWave::OnPress(bool isPressed) {
  if (!isPressed || engine::Input::touchCount() == 0) return;
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return;
  const engine::Vector2 p = engine::Input::GetTouch(0).position;
  engine::RaycastHit hit;
  // The nearest hit has to be this object, so something in front of the liquid blocks the touch.
  if (!engine::Physics::Raycast(camera->ScreenPointToRay(Vector3(p.x, p.y, 0.f)), &hit)) return;
  if (!hit.collider || hit.collider->gameObject() != gameObject()) return;
  // OnTouch is raised for an added wave; a touch at the wave limit passes silently.
  if (AddWaveInWorldPosition(hit.point)) OnTouch.Raise(this);
}
