#pragma once
// Small services for the games' scripts: an A/B group stub, the marker of
// the app version first installed on the device, quadratic Bezier points,
// parenting, sprites from textures, world-to-local positions, the game UI's
// reference-to-screen pixel factor, text files, and screenshots of part of
// the screen saved as PNG.
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Math.h"

namespace engine {
class GameObject;
class Sprite;
class Texture2D;
}  // namespace engine

enum class ABConfVersionType { AType = 0, BType = 1, OldUserType = 2, NoneType = 3 };

class KestoCSUtils {
 public:
  static inline ABConfVersionType sABType = ABConfVersionType::NoneType;
  static KestoCSUtils& SharedInstance();

  // AType unless a script changed the group.
  static ABConfVersionType GetCurrentABType();
  static void InitABConfVersion();

  // The marker is an integer preference under the app's version string.
  static void SetInstallABConfVersion();
  static int GetInstallABConfVersion();
  // True when this version was not the one first installed (or nothing was marked).
  static bool IsOldUser() { return GetInstallABConfVersion() == 0; }

  // The quadratic Bezier (1 - t)^2 p0 + 2 (1 - t) t p1 + t^2 p2.
  static engine::Vector3 CalculateCubicBezierPoint(float t, engine::Vector3 p0, engine::Vector3 p1, engine::Vector3 p2);
  // pointCount points at t = i / pointCount, i = 1 .. pointCount: the start is
  // left out, the last is the end.
  static std::vector<engine::Vector3> GetBeizerList(int pointCount, engine::Vector3 start, engine::Vector3 control,
                                                    engine::Vector3 end);

  static engine::GameObject* AddChild(engine::GameObject* parent, engine::GameObject* child, bool layerFollowParent);
  // A sprite over the whole texture, pivot at the lower left; none (logged) without a texture.
  static std::shared_ptr<engine::Sprite> GetSpriteByTexture(const std::shared_ptr<engine::Texture2D>& texture);
  // The local position under parentGo of a world position (the world position without a parent).
  static engine::Vector3 GetLocalPosByWorldPos(engine::GameObject* parentGo, engine::Vector3 worldPos);
  // Reference pixels per screen pixel of the "GameUI" canvas scaler; 1 (with a warning) without it.
  static float GetPixelSizeAdjustment();

  // Writes info as UTF-8 to path + "//" + name + ".txt", whole. A name that
  // is not a plain file name (a separator, "..", empty) is refused; false then.
  static bool CreateTxtFile(const std::string& path, const std::string& name, const std::string& info);
  // The text of the text asset at the relative path (name is for the log only).
  static std::string GetStringByTxtPath(const std::string& path, const std::string& name);

  // Every pixel's red, green and blue divided by its alpha; a fully
  // transparent pixel stays as it is. Set, not uploaded.
  static std::shared_ptr<engine::Texture2D> RemoveTextureBlackEdged(const std::shared_ptr<engine::Texture2D>& texture);
  // The main camera drawn into a screen-sized target, the rectangle read back
  // and un-premultiplied; none without a main camera or with an empty rectangle.
  static std::shared_ptr<engine::Texture2D> GetTexture2DByPartScreen(int x, int y, int w, int h);
  static bool SavePartScreenshot(int x, int y, int w, int h, const std::string& savePath);
  // The screen area under the object's UI rectangle, whose parent is taken
  // to fill the screen with its centre at the screen's centre.
  static bool SavePartScreenByGo(engine::GameObject* go, const std::string& savePath);
  // The pixel rectangle (truncated) of a rectangle of size reference pixels
  // whose centre is centre reference pixels from the screen's centre.
  static engine::Rect PartScreenRect(engine::Vector2 centre, engine::Vector2 size, float adjustment, int screenWidth,
                                     int screenHeight);
};
