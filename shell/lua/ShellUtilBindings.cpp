// Native messages and the scene utilities of ZNUtils for scripts.
#include "shell/lua/ShellBindingParts.h"

namespace shell_parts {

// Adds the native-message side of ZNUtils: shared state as static fields, events that scripts join
// with Add and leave with Remove, and the calls through which messages and broadcasts enter. Each
// event is named as a template argument of EventOf, so the event is fixed at compile time and a
// misspelt one fails to build; the string beside it is not checked against it, so the two have to
// be kept in step by hand.
void BindNativeMessages() {
  auto b = lua::Bind<ZNUtils>("ZNUtils");
  // The fields are bound by address, so scripts see the same variables as the C++ code and not
  // copies. Broadcast has six overloads: no parameter, string, int, float, bool and table. Each
  // puts its argument into a std::any of exactly that type, and a handler must ask for that same
  // type: a 3 sent through the int overload is not readable as a float, since any_cast does no
  // conversion. The table is moved into the std::any, the other values are copied.
  b.StaticField("ACTION_MESSAGE_SEPARATOR", &ZNUtils::ACTION_MESSAGE_SEPARATOR)
      .StaticField("adClickSource", &ZNUtils::adClickSource)
      .StaticField("interstitialSource", &ZNUtils::interstitialSource)
      .StaticField("rewardedVideoSource", &ZNUtils::rewardedVideoSource)
      .StaticField("s_getFreeUnlockedMap", &ZNUtils::s_getFreeUnlockedMap)
      .StaticField("s_lastWatchGetFreeLockKey", &ZNUtils::s_lastWatchGetFreeLockKey)
      // Lua: local id = host.ZNUtils.OnGetFreeRewardVideoClose:Add(function(key, rewarded) ... end)
      //      host.ZNUtils.OnGetFreeRewardVideoClose:Remove(id)
      .StaticEvent("OnGetFreeRewardVideoStart", EventOf<&ZNUtils::OnGetFreeRewardVideoStart>())
      .StaticEvent("OnGetFreeRewardVideoCallback", EventOf<&ZNUtils::OnGetFreeRewardVideoCallback>())
      .StaticEvent("OnGetFreeRewardVideoClose", EventOf<&ZNUtils::OnGetFreeRewardVideoClose>())
      .StaticEvent("OnInterstitialStart", EventOf<&ZNUtils::OnInterstitialStart>())
      .StaticEvent("OnInterstitialStop", EventOf<&ZNUtils::OnInterstitialStop>())
      .StaticEvent("OnInterstitialFail", EventOf<&ZNUtils::OnInterstitialFail>())
      .StaticEvent("OnAdsClick", EventOf<&ZNUtils::OnAdsClick>())
      .StaticEvent("OnFeedListShow", EventOf<&ZNUtils::OnFeedListShow>())
      .StaticEvent("OnFeedListHide", EventOf<&ZNUtils::OnFeedListHide>())
      .StaticEvent("OnBannerShow", EventOf<&ZNUtils::OnBannerShow>())
      .StaticEvent("OnBannerHide", EventOf<&ZNUtils::OnBannerHide>())
      .StaticEvent("OnMoreGameShow", EventOf<&ZNUtils::OnMoreGameShow>())
      .StaticEvent("OnMoreGameHide", EventOf<&ZNUtils::OnMoreGameHide>())
      .StaticEvent("OnMoreGameButtonClickedCallback", EventOf<&ZNUtils::OnMoreGameButtonClickedCallback>())
      .StaticEvent("OnChartboostParentControlCallback", EventOf<&ZNUtils::OnChartboostParentControlCallback>())
      .StaticEvent("OnMoreGameDialogClickedCallback", EventOf<&ZNUtils::OnMoreGameDialogClickedCallback>())
      .StaticEvent("OnRateClickedCallback", EventOf<&ZNUtils::OnRateClickedCallback>())
      .StaticEvent("OnOfferwallCallback", EventOf<&ZNUtils::OnOfferwallCallback>())
      .StaticEvent("OnShowGDPRDialog", EventOf<&ZNUtils::OnShowGDPRDialog>())
      .StaticEvent("OnShareResultCallback", EventOf<&ZNUtils::OnShareResultCallback>())
      .StaticEvent("OnRequestCameraPermissionCallback", EventOf<&ZNUtils::OnRequestCameraPermissionCallback>())
      .StaticMethod("GetOnOfferwallCallbackInvokeListCount", &ZNUtils::GetOnOfferwallCallbackInvokeListCount)

      .StaticMethod("Native_Callback", &ZNUtils::Native_Callback)
      .StaticMethod("HandleActionCallback", &ZNUtils::HandleActionCallback)
      // The parameter reaches the handlers as a std::any of std::string, int, float, bool or a Lua table.
      .StaticMethod("Broadcast", [](const std::string& f) { ZNUtils::Broadcast(f); })
      .StaticMethod("Broadcast", [](const std::string& f, const std::string& p) { ZNUtils::Broadcast(f, std::any(p)); })
      .StaticMethod("Broadcast", [](const std::string& f, int p) { ZNUtils::Broadcast(f, std::any(p)); })
      .StaticMethod("Broadcast", [](const std::string& f, float p) { ZNUtils::Broadcast(f, std::any(p)); })
      .StaticMethod("Broadcast", [](const std::string& f, bool p) { ZNUtils::Broadcast(f, std::any(p)); })
      .StaticMethod("Broadcast", [](const std::string& f, lua::Table p) { ZNUtils::Broadcast(f, std::any(std::move(p))); })
      .StaticMethod("InvokeMoreGameEvent", &ZNUtils::InvokeMoreGameEvent)

      .StaticMethod("IsGetFreeRewardVideoReady", &ZNUtils::IsGetFreeRewardVideoReady)
      .StaticMethod("PlayGetFreeRewardVideo", &ZNUtils::PlayGetFreeRewardVideo)
      .StaticMethod("IsGetFreeUnlocked", &ZNUtils::IsGetFreeUnlocked)
      .StaticMethod("SetGetFreeUnlocked", &ZNUtils::SetGetFreeUnlocked)
      .StaticMethod("ClearGetFreeUnlocked", &ZNUtils::ClearGetFreeUnlocked)
      .StaticMethod("GetLastRewardVideoLockKey", &ZNUtils::GetLastRewardVideoLockKey);
}

// The hit tests answer (hit?, hitInfo); a nil camera means the main camera.
void BindLocalUtils() {
  // The hit tests with an optional camera are split into overloads, because the camera and the
  // flag compete for the third place. The Out parameter carries the second answer: the C++ call
  // writes hit.value, and the function's own result is the first.
  auto b = lua::Bind<ZNUtils>("ZNUtils");
  using ZNU = ZNLocalUtils;
  // The sine values are copied into a vector, so a script that changes its list leaves the table
  // used by C++ alone. The click map is returned by value as well, since a lambda with a deduced
  // return type drops the reference. Neither has a setter.
  b.StaticProperty("s_sin_values",
                   [] { return std::vector<float>(ZNU::s_sin_values.begin(), ZNU::s_sin_values.end()); })
      .StaticProperty("s_canClickLastTimeMap", [] { return ZNU::s_canClickLastTimeMap; })

      // Hit tests.
      .StaticMethod("IsScreenPointHitGameObject",
                    [](const Vector3& pt, const GameObject* go, std::optional<bool> all, Out<RaycastHit>& hit) {
                      // The flag changes place on the way: it is third here but last in C++, after
                      // the hit. A point, an object and true become the call (pt, go, nullptr,
                      // hit, true); without the flag the last value is false.
                      return ZNU::IsScreenPointHitGameObject(pt, go, nullptr, hit.value, all.value_or(false));
                    })
      .StaticMethod("IsScreenPointHitGameObject",
                    [](const Vector3& pt, const GameObject* go, Camera* cam, std::optional<bool> all,
                       Out<RaycastHit>& hit) {
                      // With a camera the flag moves to fourth place. A nil camera is still passed
                      // on as null and so has the same effect as the shorter form.
                      return ZNU::IsScreenPointHitGameObject(pt, go, cam, hit.value, all.value_or(false));
                    })
      .StaticMethod("IsWorldPointHitGameObject",
                    [](const Vector3& pt, const GameObject* go, std::optional<bool> all, Out<RaycastHit>& hit) {
                      // Here the point is a world position, yet a camera is still part of the
                      // call, and null again selects the main one.
                      return ZNU::IsWorldPointHitGameObject(pt, go, nullptr, hit.value, all.value_or(false));
                    })
      .StaticMethod("IsWorldPointHitGameObject",
                    [](const Vector3& pt, const GameObject* go, Camera* cam, std::optional<bool> all,
                       Out<RaycastHit>& hit) {
                      // The arguments have the same order as in the screen form with a camera, so
                      // only the name and the space of the point differ.
                      return ZNU::IsWorldPointHitGameObject(pt, go, cam, hit.value, all.value_or(false));
                    })
      .StaticMethod("ScreenPointRaycastClosestPoint",
                    [](const Vector3& pt, Out<RaycastHit>& hit, std::optional<int> layerMask,
                       std::optional<float> distance, std::optional<Camera*> cam) {
                      // With the point alone, the ray uses the default raycast layers, an infinite
                      // distance and the main camera. The optionals are positional, so the mask
                      // and the distance come before a camera. An optional pointer can be empty or
                      // can hold null, and value_or turns both into the same null.
                      return ZNU::ScreenPointRaycastClosestPoint(
                          pt, hit.value, layerMask.value_or(engine::Physics::DefaultRaycastLayers),
                          distance.value_or(engine::Mathf::Infinity), cam.value_or(nullptr));
                    })
      .StaticMethod("QueryPositionInScreen",
                    [](const GameObject* go, std::optional<Camera*> cam) {
                      // Gives only the function's own result, without a second value as in the hit
                      // tests; an omitted camera is passed on as null.
                      return ZNU::QueryPositionInScreen(go, cam.value_or(nullptr));
                    })
      .StaticMethod("QueryDistanceInScreen", &ZNU::QueryDistanceInScreen)

      // Objects.
      .StaticMethod("FindGameObjectByName", &ZNU::FindGameObjectByName)
      .StaticMethod("FindGameObjectByNameInAllChildren", &ZNU::FindGameObjectByNameInAllChildren)
      .StaticMethod("InstantiatePrefab", [](const std::string& path) { return ZNU::InstantiatePrefab(path); })
      .StaticMethod("InstantiatePrefab",
                    [](const std::string& path, GameObject* parent) { return ZNU::InstantiatePrefab(path, parent); })
      .StaticMethod("InstantiatePrefab",
                    [](const std::string& path, const Vector3& pos, const Quaternion& rot,
                       std::optional<GameObject*> parent) {
                      // Position and rotation are required together in this form, and only the
                      // parent may be left out, which passes null. The shorter forms above never
                      // mention a rotation, so a script that wants a position has to give both.
                      return ZNU::InstantiatePrefab(path, pos, rot, parent.value_or(nullptr));
                    })
      .StaticMethod("AddChild",
                    [](GameObject* parent, GameObject* child, std::optional<bool> layerFollowParent) {
                      // Only an empty optional becomes true; an explicit false from the script
                      // stays false. Leaving the argument out is therefore the same as passing
                      // true, unlike the other flags in this part, which fall back to false.
                      return ZNU::AddChild(parent, child, layerFollowParent.value_or(true));
                    })
      .StaticMethod("CalcLayer", &ZNU::CalcLayer)
      .StaticMethod("SetAllRenderersLayer", &ZNU::SetAllRenderersLayer)
      .StaticMethod("SetShader", &ZNU::SetShader)
      .StaticMethod("CombineMeshCollidersToTarget", &ZNU::CombineMeshCollidersToTarget)
      .StaticMethod("CalcGamaObjectBoundsInWorld", &ZNU::CalcGamaObjectBoundsInWorld);
}

}  // namespace shell_parts
