/*
 * Exposes the uploader, the JSON check and the saved string list to Lua.
 * RegisterColoringUploadBindings is the way in: it returns at once when the registry already holds
 * UploadDataHelper, and otherwise binds the painting classes, registers the component names with
 * the factory, then binds the uploader and the list. The painting step comes first because
 * UploadTexture takes an engine::Texture2D, which is bound there. The Lua side can be built again
 * after a registry reset, whereas the factory names are registered once per process.
 */
#include "painting/coloring_server/lua/UploadBindings.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/ComponentFactory.h"
#include "engine/lua/EngineBindings.h"
#include "core/lua/CoreBindings.h"
#include "engine/lua/Lua.h"
#include "engine/render/Texture2D.h"
#include "painting/coloring_server/JsonSplit.h"
#include "painting/coloring_server/SaveDataManager.h"
#include "painting/coloring_server/UploadDataHelper.h"
#include "painting/lua/PaintingBindings.h"

namespace lua = engine::lua;
using Game::ColoringDraw::Data::JsonSplit;
using Game::ColoringDraw::Data::UploadDataHelper;
using Game::ColoringDraw::Data::UploadType;

namespace {

void BindUploader() {
  using U = UploadDataHelper;
  lua::Record<U::SJson>("Game.ColoringDraw.Data.UploadDataHelper.SJson")
      .Field("url", &U::SJson::url)
      .Field("jsonStr", &U::SJson::jsonStr);
  // Scripts pass these values to GetUrl, whose binding takes a plain int rather than the enum.
  lua::Enum<UploadType>("Game.ColoringDraw.Data.UploadType")
      .Value("Image", UploadType::Image)
      .Value("DrawMessage", UploadType::DrawMessage)
      .Value("InstallMessage", UploadType::InstallMessage)
      .Value("Time", UploadType::Time);
  // DOResent and Get return routines, which RoutineValue wraps, so a script receives the routine
  // and not a finished result. ResentIntervals is static: a script that sets it changes the one
  // value shared by the whole process.
  lua::Bind<U>("Game.ColoringDraw.Data.UploadDataHelper")
      .Base<engine::Component>()
      .StaticMethod("Init", [] { U::Init(); })
      .StaticMethod("GetInstance", [] { return U::GetInstance(); })
      .StaticMethod("GetBundleId", [] { return U::GetBundleId(); })
      .StaticMethod("GetConfVersion", [] { return U::GetConfVersion(); })
      .StaticMethod("GetUrl", [](int type) { return U::GetUrl(type); })
      // A text is sent only when it is a JSON object or array; a table (or
      // any other value) is sent serialised to JSON.
      .StaticMethod("UploadMessage", [](const std::string& url, const std::string& value) { U::UploadMessage(url, value); })
      .StaticMethod("UploadMessage", [](const std::string& url, const lua::JsonValue& value) {
        U::UploadMessage(url, value.value);
      })
      .StaticMethod("UploadTexture",
                    [](const std::string& patternCode, const std::string& themeCode, const std::string& endTime,
                       std::shared_ptr<engine::Texture2D> texture) {
                      U::UploadTexture(patternCode, themeCode, endTime, texture);
                    })
      .StaticMethod("GetDateTime",
                    [](std::function<void(std::string)> callback) {
                      // The script's function is moved into the closure, so it lives as long as
                      // the callback does, even after this call has returned.
                      U::GetDateTime([callback = std::move(callback)](const std::string& now) {
                        // Calling an empty std::function throws std::bad_function_call, hence the
                        // test.
                        if (callback) callback(now);
                      });
                    })
      .StaticMethod("CreateGetData",
                    [](const std::string& url, const std::map<std::string, std::string>& values) {
                      // A std::map holds unique, sorted keys, so the pairs are handed over in key
                      // order whatever the order in the script: {b = "2", a = "1"} gives a, then
                      // b.
                      return U::CreateGetData(url, {values.begin(), values.end()});
                    })
      .StaticProperty("ResentIntervals", [] { return U::ResentIntervals; }, [](float v) { U::ResentIntervals = v; })
      // The resend queue: messages wait here, front first, for DOResent.
      .Field("qJson", &U::qJson)
      .Method("AddJsonToQueue", &U::AddJsonToQueue)
      .Method("DOResent", [](U& u) { return lua::RoutineValue(u.DOResent()); })
      .Method("Get", [](U& u, std::string address) { return lua::RoutineValue(u.Get(std::move(address))); });
  lua::Bind<JsonSplit>("Game.ColoringDraw.Data.JsonSplit")
      // -> ok, errorIndex
      .StaticMethod("IsJson", [](const std::string& text, lua::Out<int>& errorIndex) {
        return JsonSplit::IsJson(text, errorIndex.value);
      });
}

// listData is bound as a plain field beside the methods, so a script can change the list without
// going through SaveListData.
void BindSavedList() {
  using S = SaveDataManager;
  // The binder is held in a variable so that BindManagerHooks can receive it before the chain goes
  // on with the class's own members.
  auto saved = lua::Bind<S>("SaveDataManager");
  BindManagerHooks(saved);
  saved.Base<engine::Component>()
      .StaticProperty("Instance", [] { return S::Instance(); })
      .Method("GetDataResourcePath", &S::GetDataResourcePath)
      .Method("SaveListData", &S::SaveListData)
      .Method("ReadListData", &S::ReadListData)
      .Method("DeleteAllListData", &S::DeleteAllListData)
      .Method("DeleteFirstListData", &S::DeleteFirstListData)
      .Method("DeleteLastListData", &S::DeleteLastListData)
      .Method("DeleteIndexListData", &S::DeleteIndexListData)
      .Field("listData", &S::listData);
}

}  // namespace

void RegisterColoringUploadTypes() {
  // A function-local static is initialised once, even with concurrent callers, so repeated calls
  // do not register the names again.
  static const bool done = [] {
    engine::ComponentFactory::Register<UploadDataHelper>("UploadDataHelper");
    engine::ComponentFactory::Register<SaveDataManager>("SaveDataManager");
    return true;
  }();
  (void)done;
}

void RegisterColoringUploadBindings() {
  // UploadDataHelper stands for the whole set: when it is found, an earlier call got at least as
  // far as BindUploader.
  if (lua::detail::Registry::Get().FindClass(typeid(UploadDataHelper))) return;
  RegisterPaintingBindings();
  RegisterColoringUploadTypes();
  BindUploader();
  BindSavedList();
}
