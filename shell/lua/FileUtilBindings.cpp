// The file, text, number and geometry utilities of ZNUtils for scripts.
#include "shell/lua/ShellBindingParts.h"

namespace shell_parts {

// Registers the functions of ZNLocalUtils under the name ZNUtils, so scripts see the one class
// that C++ callers use. Where a function has several forms, the same Lua name is registered once
// for each, and a lambda with exact parameter types picks the C++ overload, which a bare
// &ZNU::Name could not do. Functions with a single form are passed directly. Lambdas also stand in
// where arguments or results need converting: optional values, JSON wrappers, lists and out
// parameters.
void BindFileAndMathUtils() {
  using ZNU = ZNLocalUtils;
  // Bound on ZNUtils, though each function is taken from its base ZNLocalUtils.
  auto b = lua::Bind<ZNUtils>("ZNUtils");
  // Files and texts. The routine forms answer a host.engine.Routine to
  // start with CoroutineManager:DoAction or Coroutine_Runner:YieldAndCallback.
  b.StaticMethod("GetWritableFolderPath", &ZNU::GetWritableFolderPath)
      .StaticMethod("GetCachesFolderPath", &ZNU::GetCachesFolderPath)
      .StaticMethod("ReadFileAllText", [](const std::string& path) { return ZNU::ReadFileAllText(path); })
      .StaticMethod("ReadFileAllText",
                    [](const std::string& path, TAMSEL::Encoding e) { return ZNU::ReadFileAllText(path, e); })
      .StaticMethod("ReadFileAllText",
                    [](std::string path, ZNU::OnFinished done) {
                      // path and done are taken by value and moved on, because the routine can
                      // outlast this call and must own them.
                      return Started(ZNU::ReadFileAllText(std::move(path), std::move(done)));
                    })
      .StaticMethod("ReadFileAllText",
                    [](std::string path, TAMSEL::Encoding e, ZNU::OnFinished done) {
                      // The encoding sits between path and callback, so the four forms of
                      // ReadFileAllText differ in the number or the types of their arguments.
                      return Started(ZNU::ReadFileAllText(std::move(path), e, std::move(done)));
                    })
      .StaticMethod("ReadStreamingAssetsFileAllText",
                    [](const std::string& path) { return ZNU::ReadStreamingAssetsFileAllText(path); })
      .StaticMethod("ReadStreamingAssetsFileAllText",
                    [](std::string path, ZNU::OnFinished done) {
                      // Owns its arguments like the routine forms above; the streaming assets
                      // reader is bound without an encoding form.
                      return Started(ZNU::ReadStreamingAssetsFileAllText(std::move(path), std::move(done)));
                    })
      .StaticMethod("ReadStreamingAssetsPlist",
                    [](const std::string& path) { return lua::JsonValue{ZNU::ReadStreamingAssetsPlist(path)}; })
      .StaticMethod("ReadStreamingAssetsPlistArray",
                    [](const std::string& path) { return lua::JsonValue{ZNU::ReadStreamingAssetsPlistArray(path)}; })
      .StaticMethod("QueryAllFilePaths",
                    [](const std::string& root, std::optional<bool> needMeta,
                       std::optional<std::vector<std::string>> excludeDir) {
                      // A script may leave out both trailing arguments: needMeta then counts as
                      // false and no directory is excluded.
                      return ZNU::QueryAllFilePaths(root, needMeta.value_or(false),
                                                    excludeDir.value_or(std::vector<std::string>{}));
                    })
      .StaticMethod("CreateFileName", &ZNU::CreateFileName)
      // The pooled list reaches Lua as an array table of its items.
      .StaticMethod("CreateFileList",
                    [](const std::string& path, int count, const std::string& suffix, int startNo, int minDigits) {
                      // The list is held in a local until its items have been copied into the
                      // vector, so the result no longer depends on it.
                      auto list = ZNU::CreateFileList(path, count, suffix, startNo, minDigits);
                      return std::vector<std::string>(list.begin(), list.end());
                    })
      .StaticMethod("ParsePositionString", &ZNU::ParsePositionString)
      .StaticMethod("ParseVector2String", &ZNU::ParseVector2String)
      .StaticMethod("ParseVector3String", &ZNU::ParseVector3String)
      .StaticMethod("ReadDictObjectByKeys",
                    [](const lua::JsonValue& o, const std::vector<std::string>& keys) {
                      // Unwraps the JSON for the lookup and wraps the answer again. A path that
                      // doesn't exist gives a wrapper holding JSON null, not an error.
                      return lua::JsonValue{ZNU::ReadDictObjectByKeys(o.value, keys)};
                    })
      .StaticMethod("ReadDictStringByKeys",
                    [](const lua::JsonValue& o, const std::vector<std::string>& keys) {
                      // A missing or null value gives "" silently, while a number or object at the
                      // path gives "" and a log entry. A script that must tell these from real
                      // empty text has to use ReadDictObjectByKeys.
                      return ZNU::ReadDictStringByKeys(o.value, keys);
                    })
      .StaticMethod("ReadDictFloatByKeys",
                    [](const lua::JsonValue& o, const std::vector<std::string>& keys) {
                      // Accepts whole numbers as well as fractions; other types are logged and
                      // give 0.
                      return ZNU::ReadDictFloatByKeys(o.value, keys);
                    })
      .StaticMethod("ReadDictIntByKeys",
                    [](const lua::JsonValue& o, const std::vector<std::string>& keys) {
                      // Stricter than the float form: 2.5, or a whole number outside the int
                      // range, is logged and gives 0.
                      return ZNU::ReadDictIntByKeys(o.value, keys);
                    })
      .StaticMethod("CheckAvailableSpace", &ZNU::CheckAvailableSpace)

      // Small utilities.
      .StaticMethod("GetSystemYMDHMS", &ZNU::GetSystemYMDHMS)
      .StaticMethod("GetSystemYMD", &ZNU::GetSystemYMD)
      .StaticMethod("RandomInt", &ZNU::RandomInt)
      .StaticMethod("CanClick", [](const std::string& key, float t) { return ZNU::CanClick(key, t); })
      .StaticMethod("CanClick", [](float t) { return ZNU::CanClick(t); })
      .StaticMethod("Md5", &ZNU::Md5)
      // Vectors convert as 3D (a 2D table gets z = 0).
      .StaticMethod("Dp2Pixel", [](float dp) { return ZNU::Dp2Pixel(dp); })
      .StaticMethod("Dp2Pixel", [](const Vector3& dp) { return ZNU::Dp2Pixel(dp); })
      .StaticMethod("Pixel2Dp", [](float px) { return ZNU::Pixel2Dp(px); })
      .StaticMethod("Pixel2Dp", [](const Vector3& px) { return ZNU::Pixel2Dp(px); })

      // Geometry and colour.
      .StaticMethod("ClosestPointOnLine",
                    [](Vector2 a, Vector2 b, Vector2 p, Out<Vector2>& retPoint, Out<float>& d) {
                      // The Out wrappers own the storage that the function fills by reference
                      // through retPoint.value and d.value, next to what it returns.
                      return ZNU::ClosestPointOnLine(a, b, p, retPoint.value, d.value);
                    })
      .StaticMethod("IsPointInPoly", &ZNU::IsPointInPoly)
      .StaticMethod("IsPointOnLine", &ZNU::IsPointOnLine)
      .StaticMethod("CalcLineIntersection", &ZNU::CalcLineIntersection)
      .StaticMethod("OptimizePolygon",
                    [](const std::vector<Vector2>& in, Out<std::vector<Vector2>>& out, float optimization) {
                      // The resulting polygon comes back only through out; the input list is const
                      // and stays as it was.
                      ZNU::OptimizePolygon(in, out.value, optimization);
                    })
      // The 3D form ignores z, so one form serves both.
      .StaticMethod("CalcIncludedAngle", [](Vector2 from, Vector2 to) { return ZNU::CalcIncludedAngle(from, to); })
      .StaticMethod("Clamp", &ZNU::Clamp)
      .StaticMethod("HighPerformanceSin", &ZNU::HighPerformanceSin)
      .StaticMethod("HighPerformanceCos", &ZNU::HighPerformanceCos)
      .StaticMethod("Sqrt", &ZNU::Sqrt)
      .StaticMethod("Hue2RGB", [](float hue, std::optional<float> alpha) { return ZNU::Hue2RGB(hue, alpha.value_or(1.f)); })
      .StaticMethod("RGB2Hue", &ZNU::RGB2Hue);
}

}  // namespace shell_parts
