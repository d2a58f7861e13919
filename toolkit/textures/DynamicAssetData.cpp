/*
 * Looks up, edits and filters the named records of a packed picture, and cuts a sprite from its
 * texture for each record when asked. GetSprite tries mSpriteDict first and hands a miss to
 * SpriteInfo::CreateSprite, which keeps its result in the record as well. GetSpriteInfo and RectAt
 * return pointers into the sprites vector, so a pointer must not be kept across Add or Remove.
 */
#include "toolkit/textures/DynamicAssetData.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
  // plain char above 127 can give.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::shared_ptr<engine::Sprite> SpriteInfo::CreateSprite(const std::shared_ptr<engine::Texture2D>& source,
                                                         bool forceReload) {
  if (!source || !source->IsAlive()) return nullptr;
  if (sprite && sprite->texture() && sprite->texture()->IsAlive() && !isDirty && !forceReload) return sprite;
  isDirty = false;
  const float w = static_cast<float>(source->width()), h = static_cast<float>(source->height());
  engine::Rect r = rect;
  if (r.width == 0.f || r.height == 0.f) r = engine::Rect(0, 0, w, h);
  // Clamped to the texture, so a stale rectangle never reaches past its pixels.
  const float x0 = std::max(0.f, r.x), y0 = std::max(0.f, r.y);
  // On a texture 100 wide, x = 90 with width 20 ends at 100 and leaves 10 pixels. A rectangle
  // starting at 120 would give -20, which the max below turns into 0.
  const float x1 = std::min(r.x + r.width, w), y1 = std::min(r.y + r.height, h);
  r = engine::Rect(x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0));
  sprite = engine::Sprite::Create(source, r, pivot, 100.f, 1, engine::SpriteMeshType::FullRect, border);
  if (sprite) sprite->set_name(name.empty() ? source->name() : name);
  texture = source;
  return sprite;
}

bool DynamicAssetData::Contains(const std::string& name) const {
  return std::any_of(sprites.begin(), sprites.end(), [&](const SpriteInfo& s) { return s.name == name; });
}

SpriteInfo* DynamicAssetData::GetSpriteInfo(const std::string& name) {
  for (SpriteInfo& s : sprites)
    if (s.name == name) return &s;
  // A second pass, so an exact name late in the list still wins over an unnamed record before it.
  for (SpriteInfo& s : sprites)
    if (s.name.empty()) return &s;
  return nullptr;
}

std::vector<SpriteInfo> DynamicAssetData::GetListOfSprites(const std::string& match) const {
  // An empty match also returns the unnamed record, which the loop below skips.
  if (match.empty()) return sprites;
  std::vector<std::string> words;
  std::istringstream in(Lower(match));
  for (std::string word; in >> word;) words.push_back(word);
  std::vector<SpriteInfo> found;
  for (const SpriteInfo& s : sprites) {
    if (s.name.empty()) continue;
    const std::string name = Lower(s.name);
    // Words may stand in any order: "red hat" finds "Hat_Red_01". A match of blanks alone yields
    // no words and so accepts every named record.
    if (std::all_of(words.begin(), words.end(), [&](const std::string& w) { return name.find(w) != std::string::npos; }))
      found.push_back(s);
  }
  return found;
}

std::shared_ptr<engine::Sprite> DynamicAssetData::GetSprite(const std::string& name,
                                                            const std::shared_ptr<engine::Texture2D>& texture) {
  // Needs an exact name; unlike GetSpriteInfo there is no fallback to the whole picture.
  for (SpriteInfo& s : sprites)
    if (s.name == name) return GetSprite(s, texture);
  return nullptr;
}

std::shared_ptr<engine::Sprite> DynamicAssetData::GetSprite(SpriteInfo& record,
                                                            const std::shared_ptr<engine::Texture2D>& texture) {
  auto made = mSpriteDict.find(record.name);
  // A sprite of a texture the cache has since destroyed is made again.
  if (made != mSpriteDict.end() && made->second && made->second->texture() && made->second->texture()->IsAlive())
    return made->second;
  auto sprite = record.CreateSprite(texture, false);
  // A null result is stored too, but the test above rejects it, so the next call tries again.
  mSpriteDict[record.name] = sprite;
  return sprite;
}

SpriteInfo* DynamicAssetData::RectAt(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return &sprites[static_cast<std::size_t>(index)];
}

void DynamicAssetData::Remove(const SpriteInfo& record) {
  auto at = std::find_if(sprites.begin(), sprites.end(), [&](const SpriteInfo& s) { return s.name == record.name; });
  if (at != sprites.end()) sprites.erase(at);
}

void DynamicAssetData::Remove(const std::vector<SpriteInfo>& records) {
  // The list must not be the sprites vector itself, because each removal erases from that vector
  // during the walk.
  for (const SpriteInfo& r : records) Remove(r);
}

void DynamicAssetData::Add(const std::string& name, const engine::Rect& rect, const std::string& guid) {
  for (SpriteInfo& s : sprites)
    if (s.name == name) {
      // A known name keeps its place, border and pivot; just the rectangle and GUID change.
      s.rect = rect;
      s.textureGUID = guid;
      return;
    }
  SpriteInfo added;
  added.name = name;
  added.rect = rect;
  added.textureGUID = guid;
  sprites.push_back(std::move(added));
}
