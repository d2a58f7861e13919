/*
 * Gathers the registrations of the whole app behind one call, in two stages. RegisterStartTypes
 * first registers the component types of the engine, content, painting, toolkit, panel and
 * promotion modules, and then the three start-up components. It then queues the Lua binding
 * functions as pointers, so nothing is bound to Lua by those lines themselves; that happens when
 * the Lua environments' starter runs the queue. RegisterStartBindings, this module's own entry in
 * the queue, binds GameLaunch and GameManager.
 */
#include "start/StartTypes.h"

#include <functional>
#include <memory>
#include <string>

#include "content/ContentTypes.h"
#include "content/lua/ContentBindings.h"
#include "content/lua/PackSceneBindings.h"
#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "engine/lua/PlayerModeBindings.h"
#include "engine/physics/PhysicsTypes.h"
#include "engine/render/RenderTypes.h"
#include "engine/ui/UiTypes.h"
#include "painting/DrawingBoard.h"
#include "painting/coloring_server/lua/DownloadBindings.h"
#include "painting/coloring_server/lua/UploadBindings.h"
#include "toolkit/bones/lua/BonesBindings.h"
#include "toolkit/effects/lua/EffectsBindings.h"
#include "toolkit/meshes/lua/MeshesBindings.h"
#include "toolkit/physics/lua/PhysicsToysBindings.h"
#include "toolkit/lua/ToolkitBindings.h"
#include "toolkit/camera/lua/CameraBindings.h"
#include "toolkit/ik/lua/IKBindings.h"
#include "toolkit/interaction/lua/InteractionBindings.h"
#include "toolkit/net/NetBindings.h"
#include "toolkit/screen/lua/ScreenBindings.h"
#include "toolkit/scroll/lua/ScrollBindings.h"
#include "toolkit/skins/lua/SkinsBindings.h"
#include "toolkit/textures/lua/TexturesBindings.h"
#include "toolkit/ui/lua/UiImageBindings.h"
#include "toolkit/utils/lua/UtilsBindings.h"
#include "painting/PaintTypes.h"
#include "painting/lua/PaintingBindings.h"
#include "shell/ShellTypes.h"
#include "shell/lua/LuaHostBindings.h"
#include "panels/PanelTypes.h"
#include "panels/lua/PanelBindings.h"
#include "panels/lua/PanelPagesBindings.h"
#include "promotion/PromotionTypes.h"
#include "promotion/lua/PromotionBindings.h"
#include "promotion/lua/PromotionUiBindings.h"
#include "promotion/lua/TrackingBindings.h"
#include "start/GameLaunch.h"
#include "start/GameLaunchEx.h"
#include "start/GameManager.h"

namespace lua = engine::lua;

namespace {

void RegisterStartBindings() {
  // GameManager stands for both classes here, since they are bound together. If GameManager were
  // bound somewhere else first, this return would leave GameLaunch unbound.
  if (lua::detail::Registry::Get().FindClass(typeid(GameManager))) return;
  lua::Bind<GameLaunch>("GameLaunch").Base<engine::Component>();
  auto games = lua::Bind<GameManager>("GameManager");
  BindManagerHooks(games);
  // Instance and SummaryInfo are read through functions, so the value is looked up when the getter
  // runs and not when the binding is made. The localGameStateInfo getter hands out the shared
  // pointer, so the state itself is not copied there.
  games.Base<engine::Component>()
      .StaticProperty("Instance", [] { return GameManager::Instance(); })
      .StaticProperty("SummaryInfo", [] { return GameManager::SummaryInfo(); })
      .Property(
          "localGameStateInfo", [](const GameManager& m) { return m.localGameStateInfo; },
          [](GameManager& m, std::shared_ptr<LocalGameStateInfo> state) { m.localGameStateInfo = std::move(state); })
      .Event("onStartGameCallback", &GameManager::onStartGameCallback)
      .Method("StartGame", &GameManager::StartGame)
      .Method("GetGameStateInfo", &GameManager::GetGameStateInfo)
      // A copy of the record: a catalogue replaced later cannot leave Lua a dangling one.
      .Method("GetAppResInfo", [](const GameManager& m, const std::string& game) { return AppResInfo(m.GetAppResInfo(game)); })
      .StaticMethod("CalcAssetBundleDownloadURLBySubGame", &GameManager::CalcAssetBundleDownloadURLBySubGame);
}

}  // namespace

void RegisterStartTypes() {
  // These registrations stand before the flag below and run again on each call of this function,
  // so one added here has to tolerate being repeated.
  RegisterShellTypes();
  RegisterContentTypes();
  // Scenes place cameras, renderers and colliders (the painting quad, the drawing board).
  engine::RegisterRenderTypes();
  engine::RegisterPhysicsTypes();
  engine::ui::RegisterUiTypes();
  SkeletonPainter::RegisterPainterTypes();
  RegisterDrawingBoardTypes();
  RegisterColoringDownloadTypes();
  RegisterColoringUploadTypes();
  RegisterToolkitTypes();
  RegisterToolkitNetTypes();
  RegisterToolkitBonesTypes();
  RegisterToolkitMeshesTypes();
  RegisterToolkitEffectsTypes();
  RegisterToolkitPhysicsToysTypes();
  RegisterToolkitScreenTypes();
  RegisterToolkitIKTypes();
  RegisterToolkitCameraTypes();
  RegisterToolkitTexturesTypes();
  RegisterToolkitInteractionTypes();
  RegisterToolkitUiTypes();
  RegisterToolkitScrollViewTypes();
  RegisterToolkitSkinsTypes();
  RegisterPanelTypes();
  RegisterPromotionTypes();
  // From here on the work is done once per process. The flag keeps a second call from registering
  // the three components again and from handing the same Lua registrars over twice.
  static bool done = false;
  if (done) return;
  // Set before the work, so a nested call coming from one of the registrations below would stop at
  // the check.
  done = true;
  engine::ComponentFactory::Register<GameLaunch>("GameLaunch");
  // GameLaunchEx is registered as a component but has no class binding in RegisterStartBindings,
  // unlike its two neighbours.
  engine::ComponentFactory::Register<GameLaunchEx>("GameLaunchEx");
  engine::ComponentFactory::Register<GameManager>("GameManager");
  // Every Lua binding above the shell, in registration order; the Lua
  // environments' starter runs them after the shell's own.
  AddLuaBindingRegistrar(&engine::lua::RegisterPlayerModeBindings);
  AddLuaBindingRegistrar(&RegisterContentBindings);
  AddLuaBindingRegistrar(&RegisterPackSceneBindings);
  // The function is local to this file; handing over its address is what lets the starter reach
  // it.
  AddLuaBindingRegistrar(&RegisterStartBindings);
  AddLuaBindingRegistrar(&RegisterPaintingBindings);
  AddLuaBindingRegistrar(&RegisterColoringDownloadBindings);
  AddLuaBindingRegistrar(&RegisterColoringUploadBindings);
  AddLuaBindingRegistrar(&RegisterToolkitBindings);
  AddLuaBindingRegistrar(&RegisterToolkitNetBindings);
  AddLuaBindingRegistrar(&RegisterToolkitBonesBindings);
  AddLuaBindingRegistrar(&RegisterToolkitMeshesBindings);
  AddLuaBindingRegistrar(&RegisterToolkitEffectsBindings);
  AddLuaBindingRegistrar(&RegisterToolkitPhysicsToysBindings);
  AddLuaBindingRegistrar(&RegisterToolkitScreenBindings);
  AddLuaBindingRegistrar(&RegisterToolkitIKBindings);
  AddLuaBindingRegistrar(&RegisterToolkitCameraBindings);
  AddLuaBindingRegistrar(&RegisterToolkitInteractionBindings);
  // The utils module has bindings but no type registration above, so the two lists do not match
  // one to one.
  AddLuaBindingRegistrar(&RegisterToolkitUtilsBindings);
  AddLuaBindingRegistrar(&RegisterPanelBindings);
  AddLuaBindingRegistrar(&RegisterPanelPagesBindings);
  // The order differs from the type list: textures, UI images, scroll views and skins are bound
  // after the panels, although their types are registered before them.
  AddLuaBindingRegistrar(&RegisterToolkitTexturesBindings);
  AddLuaBindingRegistrar(&RegisterToolkitUiImageBindings);
  AddLuaBindingRegistrar(&RegisterToolkitScrollViewBindings);
  AddLuaBindingRegistrar(&RegisterToolkitSkinsBindings);
  // Promotion has three binding functions for its single type registration, so a new promotion
  // class needs its binding in one of these.
  AddLuaBindingRegistrar(&RegisterPromotionBindings);
  AddLuaBindingRegistrar(&RegisterPromotionUiBindings);
  AddLuaBindingRegistrar(&RegisterTrackingBindings);
}
