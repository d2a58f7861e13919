/*
 * Describes the toolkit's mesh classes to Lua and makes the components among them creatable by
 * name. RegisterToolkitMeshesBindings is the way in: it sets up the engine's own bindings,
 * registers the component types, then has BindCutting and BindSurfaces list the classes member by
 * member. Lambdas stand in where the C++ signature doesn't suit a script, for example where a
 * method takes a plane.
 */
#include "toolkit/meshes/lua/MeshesBindings.h"

#include <memory>
#include <optional>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/DynamicsBindings.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "toolkit/meshes/KPCuttingTool.h"
#include "toolkit/meshes/KPFluidWave.h"
#include "toolkit/meshes/KPMeshCutter.h"
#include "toolkit/meshes/KPSpriteSheet.h"
#include "toolkit/meshes/Water.h"

namespace {

namespace lua = engine::lua;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

void BindCutting() {
  lua::Bind<KPCuttingTool>("KPCuttingTool")
      .Base<engine::Component>()
      .Field("CutForce", &KPCuttingTool::CutForce)
      .Field("IsAutoDiscard", &KPCuttingTool::IsAutoDiscard)
      .Field("DiscardMinMass", &KPCuttingTool::DiscardMinMass)
      .Field("DiscardForceDir", &KPCuttingTool::DiscardForceDir)
      .Field("DiscardForceScale", &KPCuttingTool::DiscardForceScale)
      .Field("DiscardDelay", &KPCuttingTool::DiscardDelay)
      .Field("IsCollision", &KPCuttingTool::IsCollision)
      .Field("SectionUvOffset", &KPCuttingTool::SectionUvOffset)
      .Field("SectionUvSize", &KPCuttingTool::SectionUvSize)
      .Field("IsQuad", &KPCuttingTool::IsQuad)
      .Field("IsCenter", &KPCuttingTool::IsCenter)
      .Field("IsDebug", &KPCuttingTool::IsDebug)
      .Field("mCutForceDir", &KPCuttingTool::mCutForceDir)
      .Field("mIsLocked", &KPCuttingTool::mIsLocked)
      .Field("mVolume", &KPCuttingTool::mVolume)
      .Method("QueryVolume", &KPCuttingTool::QueryVolume)
      // The world plane by its normal and a point on it; true when it cut.
      .Method("Cut", [](KPCuttingTool& t, Vector3 normal, Vector3 point, lua::Out<GameObject*>& a,
                        lua::Out<GameObject*>& b) {
        // The plane comes from the script's normal and point: normal (1, 0, 0) with point (0, 0,
        // 0) is the plane x = 0. The two Out values reach the script as extra results after the
        // bool, which is read off the first of them.
        t.Cut(engine::Plane(normal, point), a.value, b.value);
        return a.value != nullptr;
      });
  // No Base here: the cutter is a plain object and not a component, so a script makes one with New
  // instead of getting it from a game object.
  lua::Bind<KPMeshCutter>("KPMeshCutter")
      .Method("CutMesh",
              [](KPMeshCutter& c, const std::shared_ptr<engine::Mesh>& mesh, Vector3 normal, Vector3 point,
                 Vector2 uvOffset, Vector2 uvSize, bool isQuad, bool isCenter,
                 lua::Out<std::shared_ptr<engine::Mesh>>& a, lua::Out<std::shared_ptr<engine::Mesh>>& b) {
                // False says that no mesh was given, and leaves a and b as they were. True doesn't
                // promise two filled halves, since a plane that misses the mesh leaves one of them
                // empty.
                if (!mesh) return false;
                c.CutMesh(*mesh, engine::Plane(normal, point), uvOffset, uvSize, isQuad, isCenter, a.value, b.value);
                return true;
              })
      .StaticMethod("New", [] { return KPMeshCutter(); });
}

void BindSurfaces() {
  // TileCount is 0 until Start has cut the sheet, then 64 with the default 8 x 8; changing TileX
  // or TileY later doesn't cut it again. mSpriteSheetIndex may be written: Update notices the
  // change and plays on from that frame.
  lua::Bind<KPSpriteSheet>("KPSpriteSheet")
      .Base<engine::Component>()
      .Field("TileX", &KPSpriteSheet::TileX)
      .Field("TileY", &KPSpriteSheet::TileY)
      .Field("RollingSpeedX", &KPSpriteSheet::RollingSpeedX)
      .Field("RollingSpeedY", &KPSpriteSheet::RollingSpeedY)
      .Field("WaveRange", &KPSpriteSheet::WaveRange)
      .Field("WaveFrequency", &KPSpriteSheet::WaveFrequency)
      .Field("Frames", &KPSpriteSheet::Frames)
      .Field("mSpriteSheetIndex", &KPSpriteSheet::mSpriteSheetIndex)
      .Property("TileCount", [](const KPSpriteSheet& s) { return static_cast<int>(s.mSegmentTextures.size()); })
      .Property("CurrentTile", &KPSpriteSheet::CurrentTile);
  using TAMSEL::Water;
  // Writing a field changes the number alone. Wave values reach the material through ResetWave,
  // tile counts and scale reach the mesh through BuildMesh, and RenderTexturePrecision counts when
  // the refraction camera has no texture yet.
  lua::Bind<Water>("TAMSEL.Water")
      .Base<engine::Component>()
      .Field("TileWidth", &Water::TileWidth)
      .Field("TileHeight", &Water::TileHeight)
      .Field("TileScale", &Water::TileScale)
      .Field("WaveAmplitude", &Water::WaveAmplitude)
      .Field("WaveFrequency", &Water::WaveFrequency)
      .Field("WaveSteepness", &Water::WaveSteepness)
      .Field("WaveSpeed", &Water::WaveSpeed)
      .Field("WaveDirection", &Water::WaveDirection)
      .Field("RenderTexturePrecision", &Water::RenderTexturePrecision)
      .Field("mRefractionCamera", &Water::mRefractionCamera)
      .Field("mMaterial", &Water::mMaterial)
      .Method("ResetWave", &Water::ResetWave)
      .Method("BuildMesh", &Water::BuildMesh);
  lua::Record<KPWaveInfo>("KPWaveInfo")
      .Field("Time", &KPWaveInfo::Time)
      .Field("MoveSpeed", &KPWaveInfo::MoveSpeed)
      .Field("MaxRange", &KPWaveInfo::MaxRange)
      .Field("Frequency", &KPWaveInfo::Frequency)
      .Field("Duration", &KPWaveInfo::Duration)
      .Field("Damping", &KPWaveInfo::Damping)
      .Field("DestoryDamping", &KPWaveInfo::DestoryDamping)
      .Field("DestoryDelay", &KPWaveInfo::DestoryDelay)
      .Field("Position", &KPWaveInfo::Position);
  using F = KPFluidWave;
  // Each AddWave method is bound twice under one name: with the position alone, or with all eight
  // arguments. Mind the order in the long form: damping comes before duration, while the fields
  // list Duration first. BaseHeight, Color and SmoothValue are properties, so a write runs their
  // setter instead of storing a value directly.
  lua::Bind<F>("KPFluidWave")
      .Base<engine::Component>()
      .Event("OnTouch", &F::OnTouch)
      .Field("MoveSpeed", &F::MoveSpeed)
      .Field("MaxRange", &F::MaxRange)
      .Field("Frequency", &F::Frequency)
      .Field("Duration", &F::Duration)
      .Field("Damping", &F::Damping)
      .Field("DestoryDamping", &F::DestoryDamping)
      .Field("DestoryDelay", &F::DestoryDelay)
      .Field("MaxRadius", &F::MaxRadius)
      .Field("Precision", &F::Precision)
      .Field("PrecisionCircle", &F::PrecisionCircle)
      .Field("IsDebug", &F::IsDebug)
      .Field("MaxWaveCount", &F::MaxWaveCount)
      .Field("EdgeLayerMask", &F::EdgeLayerMask)
      .Field("mWaves", &F::mWaves)
      .Field("mMesh", &F::mMesh)
      .Property("BaseHeight", &F::BaseHeight, &F::set_BaseHeight)
      .Property("Color", &F::Color, &F::set_Color)
      .Property("SmoothValue", &F::SmoothValue, &F::set_SmoothValue)
      .Method("AddWaveInLocalPosition", [](F& f, Vector3 p) { return f.AddWaveInLocalPosition(p); })
      .Method("AddWaveInLocalPosition",
              [](F& f, Vector3 p, float speed, float range, float freq, float damping, float duration, float dd,
                 float delay) { return f.AddWaveInLocalPosition(p, speed, range, freq, damping, duration, dd, delay); })
      .Method("AddWaveInWorldPosition", [](F& f, Vector3 p) { return f.AddWaveInWorldPosition(p); })
      .Method("AddWaveInWorldPosition",
              [](F& f, Vector3 p, float speed, float range, float freq, float damping, float duration, float dd,
                 float delay) { return f.AddWaveInWorldPosition(p, speed, range, freq, damping, duration, dd, delay); })
      .Method("OnPress", &F::OnPress)
      .Method("OnDragStart", &F::OnDragStart)
      .Method("OnDrag", &F::OnDrag)
      .Method("OnDragEnd", &F::OnDragEnd);
}

}  // namespace

// The static's initialiser runs on the first call and is skipped afterwards, so repeated calls
// don't register the types again. It doesn't touch the Lua registry.
void RegisterToolkitMeshesTypes() {
  static const bool done = [] {
    engine::ComponentFactory::Register<KPCuttingTool>("KPCuttingTool");
    engine::ComponentFactory::Register<KPSpriteSheet>("KPSpriteSheet");
    // The factory's name for this type is "Water", while Lua knows the class as "TAMSEL.Water".
    engine::ComponentFactory::Register<TAMSEL::Water>("Water");
    engine::ComponentFactory::Register<KPFluidWave>("KPFluidWave");
    return true;
  }();
  (void)done;
}

void RegisterToolkitMeshesBindings() {
  // KPCuttingTool stands for the whole set: once it is bound, the rest counts as bound too. If
  // BindCutting stopped binding it, this check would no longer stop a second run.
  if (lua::detail::Registry::Get().FindClass(typeid(KPCuttingTool))) return;
  // The engine's bindings come first because the component classes below name engine::Component as
  // their base.
  lua::RegisterEngineBindings();
  lua::RegisterDynamicsBindings();
  RegisterToolkitMeshesTypes();
  BindCutting();
  BindSurfaces();
}
