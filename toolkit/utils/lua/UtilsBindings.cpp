/*
 * Exposes the KestoCSUtils helpers and the ABConfVersionType enum to Lua.
 * RegisterToolkitUtilsBindings checks the registry, makes sure the engine's own bindings are in
 * place, and then lets BindUtils add the enum and the class. Script calls go straight to the
 * static C++ functions, so both sides share the same state.
 */
#include "toolkit/utils/lua/UtilsBindings.h"

#include "engine/core/GameObject.h"
#include "engine/lua/EngineBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "toolkit/utils/KestoCSUtils.h"

namespace {

namespace lua = engine::lua;
using K = KestoCSUtils;

void BindUtils() {
  lua::Enum<ABConfVersionType>("ABConfVersionType")
      .Value("AType", ABConfVersionType::AType)
      .Value("BType", ABConfVersionType::BType)
      .Value("OldUserType", ABConfVersionType::OldUserType)
      .Value("NoneType", ABConfVersionType::NoneType);
  // The group is a plain static variable, so it needs a getter and a setter where the functions
  // are bound by address. A value written from Lua is what GetCurrentABType returns next, unless
  // it is NoneType.
  lua::Bind<K>("KestoCSUtils")
      .StaticProperty(
          "sABType", [] { return K::sABType; }, [](ABConfVersionType t) { K::sABType = t; })
      .StaticMethod("GetCurrentABType", &K::GetCurrentABType)
      .StaticMethod("InitABConfVersion", &K::InitABConfVersion)
      .StaticMethod("SetInstallABConfVersion", &K::SetInstallABConfVersion)
      .StaticMethod("GetInstallABConfVersion", &K::GetInstallABConfVersion)
      .StaticMethod("IsOldUser", &K::IsOldUser)
      .StaticMethod("CalculateCubicBezierPoint", &K::CalculateCubicBezierPoint)
      .StaticMethod("GetBeizerList", &K::GetBeizerList)
      .StaticMethod("AddChild", &K::AddChild)
      .StaticMethod("GetSpriteByTexture", &K::GetSpriteByTexture)
      .StaticMethod("GetLocalPosByWorldPos", &K::GetLocalPosByWorldPos)
      .StaticMethod("GetPixelSizeAdjustment", &K::GetPixelSizeAdjustment)
      .StaticMethod("CreateTxtFile", &K::CreateTxtFile)
      .StaticMethod("GetStringByTxtPath", &K::GetStringByTxtPath)
      .StaticMethod("RemoveTextureBlackEdged", &K::RemoveTextureBlackEdged)
      .StaticMethod("GetTexture2DByPartScreen", &K::GetTexture2DByPartScreen)
      .StaticMethod("SavePartScreenshot", &K::SavePartScreenshot)
      .StaticMethod("SavePartScreenByGo", &K::SavePartScreenByGo);
}

}  // namespace

void RegisterToolkitUtilsBindings() {
  // The registry itself is the guard, not a local flag, so the bindings can be added again once
  // the registry no longer holds the class.
  if (lua::detail::Registry::Get().FindClass(typeid(KestoCSUtils))) return;
  lua::RegisterEngineBindings();
  BindUtils();
}
