#pragma once
// The description of a packed picture in a pack: where its ".bytes" picture
// lies, how it was trimmed, and the named sprites cut out of it. Sprites are
// made from the cached texture on first use and kept by name.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/assets/Serialization.h"
#include "engine/math/Math.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

// Where the stored (trimmed) picture lies inside the untrimmed one, in pixels.
struct TrimInfo {
  int originWidth = 0;
  int originHeight = 0;
  engine::Rect trimRect;

  // How far the stored picture's centre lies from the untrimmed picture's centre.
  engine::Vector2 GetCenterOffset() const {
    return trimRect.center() - engine::Vector2(static_cast<float>(originWidth), static_cast<float>(originHeight)) * 0.5f;
  }

  static void Describe(engine::Fields<TrimInfo>& f) {
    f.Field("originWidth", &TrimInfo::originWidth)
        .Field("originHeight", &TrimInfo::originHeight)
        .Field("trimRect", &TrimInfo::trimRect);
  }
};

// One sprite of a packed picture; an empty name is the entry for the whole picture.
struct SpriteInfo {
  std::string name;
  engine::Rect rect;  // pixels; zero width or height: the whole texture
  engine::Vector4 border = engine::Vector4(0, 0, 0, 0);  // left, bottom, right, top
  engine::Vector2 pivot = engine::Vector2(0.5f, 0.5f);   // normalised
  std::string textureGUID;
  std::string originalName;
  int alignment = 0;
  std::shared_ptr<engine::Sprite> sprite;  // made from it at run time
  std::shared_ptr<engine::Texture2D> texture;
  bool isDirty = false;  // make the sprite again on next use

  // The sprite of this record over the texture (empty when it is not alive);
  // the one made before is kept while its texture lives.
  std::shared_ptr<engine::Sprite> CreateSprite(const std::shared_ptr<engine::Texture2D>& source, bool forceReload);

  static void Describe(engine::Fields<SpriteInfo>& f) {
    f.Field("name", &SpriteInfo::name)
        .Field("rect", &SpriteInfo::rect)
        .Field("border", &SpriteInfo::border)
        .Field("pivot", &SpriteInfo::pivot)
        .Field("textureGUID", &SpriteInfo::textureGUID)
        .Field("originalName", &SpriteInfo::originalName)
        .Field("alignment", &SpriteInfo::alignment);
  }
};

class DynamicAssetData : public engine::ScriptableObject {
 public:
  std::string path;  // asset path of the ".bytes" picture
  TrimInfo trimInfo;
  std::vector<SpriteInfo> sprites;
  std::map<std::string, std::shared_ptr<engine::Sprite>> mSpriteDict;  // sprites made so far, by name

  int Count() const { return static_cast<int>(sprites.size()); }
  bool IsTrimValid() const { return trimInfo.trimRect.width != 0.f && trimInfo.trimRect.height != 0.f; }
  bool Contains(const std::string& name) const;
  // The record of that name, else the whole-picture record, else null.
  SpriteInfo* GetSpriteInfo(const std::string& name);
  // Records whose lower-case name holds every blank-separated word of match
  // (lower-cased); every record for an empty match.
  std::vector<SpriteInfo> GetListOfSprites(const std::string& match) const;
  std::shared_ptr<engine::Sprite> GetSprite(const std::string& name, const std::shared_ptr<engine::Texture2D>& texture);
  std::shared_ptr<engine::Sprite> GetSprite(SpriteInfo& record, const std::shared_ptr<engine::Texture2D>& texture);
  SpriteInfo* RectAt(int index);
  // Records are named uniquely (Add keeps it so): removal is by name.
  void Remove(const SpriteInfo& record);
  void Remove(const std::vector<SpriteInfo>& records);
  void Add(const std::string& name, const engine::Rect& rect, const std::string& guid);

  static void Describe(engine::Fields<DynamicAssetData>& f) {
    f.Field("path", &DynamicAssetData::path)
        .Field("trimInfo", &DynamicAssetData::trimInfo)
        .Field("sprites", &DynamicAssetData::sprites);
  }
};
