#pragma once
// The half of ZNUtils that needs no native part: ray hit tests against scene
// objects, object search and creation, file and folder reading, text
// parsing, click-rate and time helpers, and small 2D geometry, colour and
// fast trigonometry functions. All members are static; callers and scripts
// use them as ZNUtils::X.
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/BetterList.h"
#include "core/CryptUtils.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Routine.h"
#include "engine/math/Math.h"
#include "engine/physics/Physics.h"

namespace engine {
class Camera;
class GameObject;
class MeshCollider;
}  // namespace engine

class ZNLocalUtils {
 public:
  using Encoding = TAMSEL::Encoding;
  // Receives the text a routine read.
  using OnFinished = std::function<void(const std::string& text)>;

  // A ring node of OptimizePolygon.
  struct Vector2Node {
    engine::Vector2 point;
    Vector2Node* next = nullptr;
  };

  // sin(k degrees) for k = 0..359, rounded to 5 decimal places.
  static const std::array<float, 360> s_sin_values;
  // Real time (seconds since start-up) of the last accepted click per key.
  static inline std::map<std::string, double> s_canClickLastTimeMap;

  // ---- Hit tests ----
  // The camera's ray through the screen point (pixels, bottom-left origin)
  // against the colliders of the default ray-cast layers. With rayCastAll
  // the hits are tried nearest first and the first one on `go` is taken;
  // without it only the nearest hit counts. No camera (and no main camera)
  // answers false. hitInfo receives the hit looked at.
  static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, const engine::GameObject* go,
                                         bool rayCastAll = false);
  static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, const engine::GameObject* go,
                                         engine::Camera* camera, bool rayCastAll = false);
  static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, const engine::GameObject* go,
                                         engine::RaycastHit& hitInfo, bool rayCastAll = false);
  static bool IsScreenPointHitGameObject(const engine::Vector3& screenPt, const engine::GameObject* go,
                                         engine::Camera* camera, engine::RaycastHit& hitInfo, bool rayCastAll = false);
  // The same with the ray from the camera's position towards a world point.
  static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, const engine::GameObject* go,
                                        bool rayCastAll = false);
  static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, const engine::GameObject* go,
                                        engine::Camera* camera, bool rayCastAll = false);
  static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, const engine::GameObject* go,
                                        engine::RaycastHit& hitInfo, bool rayCastAll = false);
  static bool IsWorldPointHitGameObject(const engine::Vector3& worldPoint, const engine::GameObject* go,
                                        engine::Camera* camera, engine::RaycastHit& hitInfo, bool rayCastAll = false);
  // The nearest hit of the camera ray within `distance` on `layerMask`.
  static bool ScreenPointRaycastClosestPoint(const engine::Vector3& screenPt, engine::RaycastHit& hitInfo,
                                             int layerMask = engine::Physics::DefaultRaycastLayers,
                                             float distance = engine::Mathf::Infinity,
                                             engine::Camera* camera = nullptr);
  // The object's position in screen pixels with z = 0 (zero without an object or camera).
  static engine::Vector3 QueryPositionInScreen(const engine::GameObject* go, engine::Camera* camera = nullptr);
  // Screen distance in pixels between two objects, seen by the main camera.
  static float QueryDistanceInScreen(const engine::GameObject* start, const engine::GameObject* end);

  // ---- Objects ----
  // The first direct child with that name; null also for a null parent.
  static engine::GameObject* FindGameObjectByName(const engine::GameObject* parent, const std::string& name);
  // The direct children first, then the same search below each child in
  // order, depth first; the first hit wins.
  static engine::GameObject* FindGameObjectByNameInAllChildren(const engine::GameObject* parent,
                                                               const std::string& name);
  // A copy of the built-in object template at that resource path (null and
  // logged when there is none), under parent when given.
  static engine::GameObject* InstantiatePrefab(const std::string& prefabFullpath);
  static engine::GameObject* InstantiatePrefab(const std::string& prefabFullpath, engine::GameObject* parent);
  static engine::GameObject* InstantiatePrefab(const std::string& prefabFullpath, const engine::Vector3& pos,
                                               const engine::Quaternion& rotation, engine::GameObject* parent);
  // Puts child under parent (at the top level for null), optionally on the
  // parent's layer, with local position 0, rotation identity and scale 1.
  static engine::GameObject* AddChild(engine::GameObject* parent, engine::GameObject* child,
                                      bool layerFollowParent = true);
  // Bit n set for each layer name's number n; unknown names are logged and add nothing.
  static int CalcLayer(const std::vector<std::string>& layers);
  // Puts the object of every renderer in the tree (inactive ones too) on that layer.
  static void SetAllRenderersLayer(engine::GameObject* go, const std::string& layerName);
  // Every renderer in the tree that has a material gets the shader on its own copy of it.
  static void SetShader(engine::GameObject* go, const std::string& shader);
  // Merges the mesh colliders of the target's active tree into one mesh in
  // the target's local space, destroys them (and, when asked, the rigid body
  // of each one's object) and adds a mesh collider with the merged mesh.
  static engine::MeshCollider* CombineMeshCollidersToTarget(engine::GameObject* target, bool destroyRigidbody);
  // World box around the meshes of the active tree (skinned meshes by their
  // local bounds); zero bounds when nothing contributes.
  static engine::Bounds CalcGamaObjectBoundsInWorld(const engine::GameObject* go);

  // ---- Files and texts ----
  // The persistent data folder + "/" + folder, created when missing. The
  // folder must be a relative path inside it ("" and "a/b" are fine; an
  // absolute path or ".." is refused with "" and an error).
  static std::string GetWritableFolderPath(const std::string& folder);
  static std::string GetCachesFolderPath(const std::string& folder);
  // A path with "://" is fetched with a web request, waiting on this thread
  // at most 10 s (real time; "" after that); any other path is read from the
  // disk, or "File not exist at: " + path is logged and "" returned. A byte
  // order mark picks UTF-8 or UTF-16 over the given encoding.
  static std::string ReadFileAllText(const std::string& fullPath);
  static std::string ReadFileAllText(const std::string& fullPath, Encoding encoding);
  // The same read as a routine (the web fetch waits as long as it takes);
  // onFinished gets the text. A missing file is logged and not called back.
  static engine::Routine ReadFileAllText(std::string fullPath, OnFinished onFinished);
  static engine::Routine ReadFileAllText(std::string fullPath, Encoding encoding, OnFinished onFinished);
  // A file of the packaged read-only data folder by its relative path.
  static std::string ReadStreamingAssetsFileAllText(const std::string& path);
  static engine::Routine ReadStreamingAssetsFileAllText(std::string path, OnFinished onFinished);
  // A packaged XML or binary plist as JSON: dictionaries become objects,
  // arrays arrays, integers and reals numbers, dates ISO 8601 texts ("Z"),
  // data binary values. An empty object (array) when the file is missing,
  // does not parse or has another root.
  static engine::Json ReadStreamingAssetsPlist(const std::string& path);
  static engine::Json ReadStreamingAssetsPlistArray(const std::string& path);
  // Every file below rootDir, the folder's own files first, then its
  // sub-folders in name order. ".meta" files only with needMeta, and then
  // not those that describe a folder. Folders whose path ends with one of
  // excludeDir are skipped with their tree; linked folders are not entered.
  // Each call returns a new list.
  static std::vector<std::string> QueryAllFilePaths(const std::string& rootDir, bool needMeta = false,
                                                    const std::vector<std::string>& excludeDir = {});
  // path + no written with at least minDigits digits + suffix. The parts are
  // joined into the composite format pattern path + "{0:D<minDigits>}" +
  // suffix, so "{{" and "}}" in them stand for single braces and "{0}" for
  // the number; any other brace use is logged and gives "".
  static std::string CreateFileName(const std::string& path, int no, const std::string& suffix, int minDigits);
  // CreateFileName for every number from startNo up to and including count.
  static KPFramework::BetterList<std::string> CreateFileList(const std::string& path, int count,
                                                             const std::string& suffix, int startNo, int minDigits);
  // "(x,y)" as the native part writes it: x between the first character and
  // the first ",", y after it without the last character. No "," (or one at
  // the start) gives (0, 0); an unreadable number gives 0.
  static engine::Vector2 ParsePositionString(const std::string& str);
  // The engine's vector text "(1.0, 2.0)" / "(1.0, 2.0, 3.0)"; unreadable or
  // missing numbers give 0.
  static engine::Vector2 ParseVector2String(const std::string& str);
  static engine::Vector3 ParseVector3String(const std::string& str);
  // Follows the keys through nested objects; null when one is missing. The
  // typed forms give "" or 0 for a missing value and log a value of another type.
  static engine::Json ReadDictObjectByKeys(const engine::Json& o, const std::vector<std::string>& keys);
  static std::string ReadDictStringByKeys(const engine::Json& o, const std::vector<std::string>& keys);
  static float ReadDictFloatByKeys(const engine::Json& o, const std::vector<std::string>& keys);
  static int ReadDictIntByKeys(const engine::Json& o, const std::vector<std::string>& keys);
  // A NUL-terminated copy of the text's bytes for native code; free it with ReleaseAnsi.
  static char* CreateAnsi(const std::string& text);
  static void ReleaseAnsi(char* buffer);
  // "" for null.
  static std::string AnsiToStr(const char* buffer);
  // Free space of the persistent data folder's disk in MiB; -1 (logged) when unknown.
  static int CheckAvailableSpace();

  // ---- Small utilities ----
  // Local time as "yyyyMMddHHmmss" and "yyyyMMdd".
  static std::string GetSystemYMDHMS();
  static std::string GetSystemYMD();
  // 0 .. count - 1 (0 for count <= 0).
  static int RandomInt(int count);
  // True (and the time recorded) when the key has no record or more than t
  // seconds of real time have passed since its last accepted click.
  static bool CanClick(const std::string& key, float t);
  static bool CanClick(float t) { return CanClick("_default_", t); }
  // MD5 of the text's ASCII bytes (other characters count as "?"), 32 upper-case hex digits.
  static std::string Md5(const std::string& input);
  // dp x dpi / 160 and back; unchanged while the screen reports a dpi of 0.
  static float Dp2Pixel(float dp);
  static engine::Vector2 Dp2Pixel(const engine::Vector2& dp);
  static engine::Vector3 Dp2Pixel(const engine::Vector3& dp);
  static float Pixel2Dp(float pixel);
  static engine::Vector2 Pixel2Dp(const engine::Vector2& pixel);
  static engine::Vector3 Pixel2Dp(const engine::Vector3& pixel);

  // ---- Geometry and colour ----
  // The point of the segment nearest to `point` and its distance; true when
  // the point projects onto the segment, false when an end is nearest.
  static bool ClosestPointOnLine(engine::Vector2 linePt1, engine::Vector2 linePt2, engine::Vector2 point,
                                 engine::Vector2& retPoint, float& d);
  // Even-odd rule; false for an empty polygon.
  static bool IsPointInPoly(engine::Vector2 testPoint, const std::vector<engine::Vector2>& poly);
  // 0 when the three points are collinear; the sign tells the side.
  static float IsPointOnLine(engine::Vector2 p, engine::Vector2 start, engine::Vector2 end);
  // Where the infinite lines p1p2 and p3p4 cross; non-finite when parallel.
  static engine::Vector2 CalcLineIntersection(engine::Vector2 p1, engine::Vector2 p2, engine::Vector2 p3,
                                              engine::Vector2 p4);
  // Drops ring vertices whose triangle with their neighbours has twice its
  // area below `optimization`; empty when nothing is left.
  static void OptimizePolygon(const std::vector<engine::Vector2>& inpoints, std::vector<engine::Vector2>& outpoints,
                              float optimization);
  // Degrees from `from` to `to`: positive for a counter-clockwise turn,
  // negative otherwise. The 3D form ignores z.
  static float CalcIncludedAngle(engine::Vector2 from, engine::Vector2 to);
  static float CalcIncludedAngle(engine::Vector3 from, engine::Vector3 to);
  // value clamped to [min, max] with an elastic overshoot of at most
  // |bufferFactor| x |max - min| that grows with the excess over damping x |max - min|.
  static float Clamp(float value, float min, float max, float bufferFactor, float damping);
  // Table sine and cosine of whole degrees (the angle truncated towards zero).
  static float HighPerformanceSin(float angle);
  static float HighPerformanceCos(float angle) { return HighPerformanceSin(angle + 90.f); }
  // Fast square root (one Newton step of the inverse square root); 0 for 0.
  static float Sqrt(float number);
  // Fully saturated colour of a hue in whole degrees, and back.
  static engine::Color Hue2RGB(float hue, float alpha = 1.f);
  static float RGB2Hue(const engine::Color& color);

  // Forgets the click records (also run by World::Reset).
  static void ResetLocalUtils();
};
