/*
 * Decodes packed pictures into shared textures and counts their users per path and writability.
 * GetTexture adds a reference and RemoveTexture takes one away without destroying anything; the
 * Sweep routine, started by Init, later destroys textures whose count is 0. A swept entry stays in
 * mCached with an empty texture, so the next GetTexture loads the picture into the same entry.
 */
#include "toolkit/textures/DynamicAssetManager.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "content/ResourcesManager.h"
#include "core/G.h"
#include "engine/assets/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Profiler.h"
#include "shell/lua/QualaManager.h"
#include "shell/lua/QualaManagerMain.h"

namespace {

constexpr double kMegabyte = 1024.0 * 1024.0;

double Megabytes(std::int64_t bytes) { return static_cast<double>(bytes) / kMegabyte; }

std::int64_t MemoryOf(const engine::Texture& texture) {
  return static_cast<std::int64_t>(texture.pixelData().size_bytes());
}

std::string PadRight(std::string text, std::size_t width) {
  // Longer text is left whole, so a long path pushes its report line out of column instead of
  // being cut.
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string OneDecimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

// Both tests are needed: a shared_ptr can still be set after engine::Destroy has ended the texture
// it points to.
bool Live(const std::shared_ptr<engine::Texture2D>& texture) { return texture && texture->IsAlive(); }

}  // namespace

void DynamicAssetManager::Init() {
  MonoSingleton<DynamicAssetManager>::Init();
  mInstance = this;
  StartRoutine(Sweep());
}

std::shared_ptr<engine::Texture2D> DynamicAssetManager::GetTexture(const std::string& path, bool textureWritable,
                                                                   const std::string& name) {
  const std::string key = KeyOf(path, textureWritable);
  auto found = mCached.find(key);
  // A new texture starts at 2 x 2 and stays so when its bytes cannot be decoded. A width of 2 or
  // less is therefore taken as not loaded, and the bytes are read again.
  if (found != mCached.end() && Live(found->second.texture) && found->second.texture->width() > 2) {
    found->second.set_count(found->second.count() + 1);
    return found->second.texture;
  }
  TextureInfo entry;
  if (found != mCached.end()) {
    // Work goes on in a copy that keeps the old count and is written back only after the bytes are
    // found. A failed load thus leaves the map unchanged and adds no reference, so a caller given
    // null has none to return.
    entry = found->second;
  } else {
    entry.path = path;
    entry.writeable = textureWritable;
    entry.gameObjectName = name;
  }
  auto bytes = ResourcesManager::Load<engine::TextAsset>(path, false);
  if (!bytes) {
    engine::Log::Error("Load Faild:" + path + "\n" + "no such picture asset in the packs or the built-in resources" +
                       "\n");
    return nullptr;
  }
  std::shared_ptr<engine::Texture2D> texture = entry.texture;
  // A texture still alive is filled again in place, so those already holding it see the new
  // pixels.
  if (!Live(texture)) texture = std::make_shared<engine::Texture2D>(2, 2, engine::TextureFormat::RGBA32, false);
  // "Assets/MainApp/Textures/Hat.bytes" gives the name "Hat.bytes".
  const std::size_t slash = path.rfind('/');
  texture->set_name(slash == std::string::npos ? path : path.substr(slash + 1));
  texture->set_wrapMode(engine::TextureWrapMode::Clamp);
  // Undecodable bytes leave the texture as it was: no error here.
  texture->LoadImage(bytes->text(), !textureWritable);
  entry.texture = texture;
  entry.set_count(entry.count() + 1);
  mCached[key] = std::move(entry);
  return texture;
}

void DynamicAssetManager::RemoveTexture(const std::string& path, bool textureWritable) {
  if (path.empty()) return;
  // The flag must be the one given to GetTexture, since it is part of the key: "Hat.bytes" with
  // false is counted under "Hat.bytes_False", apart from "Hat.bytes_True".
  const std::string key = KeyOf(path, textureWritable);
  auto found = mCached.find(key);
  if (found == mCached.end()) {
    engine::Log::Warning("not find: " + key);
    return;
  }
  // At 0 the texture lives on until the sweep reaches it, so a request before then reuses it
  // without decoding.
  found->second.set_count(found->second.count() - 1);
}

void DynamicAssetManager::DisposeDynamicAsset() {
  engine::Resources::UnloadUnusedAssets();
  // Either Lua host may be absent or have no luaEnv, so each is checked separately.
  if (auto* main = engine::FindObjectOfType<QualaManagerMain>(); main && main->luaEnv) main->luaEnv->state().FullGC();
  if (auto* game = engine::FindObjectOfType<QualaManager>(); game && game->luaEnv) game->luaEnv->state().FullGC();
}

std::string DynamicAssetManager::LogStatusInfo() const {
  int live = 0;
  std::int64_t bytes = 0;
  std::string lines;
  for (const auto& [key, entry] : mCached) {
    // Swept entries are left out of both the lines and the totals. A live one of 2097152 bytes
    // shows as "2.0MB".
    if (!Live(entry.texture)) continue;
    ++live;
    const std::int64_t size = MemoryOf(*entry.texture);
    bytes += size;
    lines += "References: " + std::to_string(entry.count()) + " <-- <color=green>" + OneDecimal(Megabytes(size)) +
             "MB " + PadRight(entry.path, 60) + "</color> writable: " +
             PadRight(entry.writeable ? "True" : "False", 10) + "   GO: <color=green>" + entry.gameObjectName +
             "</color>\n";
  }
  std::string report = "Total Textures: " + std::to_string(live) + "  <color=red>Memories: " +
                       OneDecimal(Megabytes(bytes)) + "MB/" +
                       OneDecimal(Megabytes(engine::Profiler::GetTotalAllocatedMemoryLong())) + "MB</color>\n" + lines;
  std::replace(report.begin(), report.end(), '\\', '/');
  return report;
}

std::shared_ptr<engine::Sprite> DynamicAssetManager::transparentSprite() {
  static std::shared_ptr<engine::Sprite> sprite;
  // Made again when a script has destroyed the shared one.
  if (sprite && sprite->IsAlive() && sprite->texture() && sprite->texture()->IsAlive()) return sprite;
  sprite = [] {
    auto texture = std::make_shared<engine::Texture2D>(2, 2, engine::TextureFormat::RGBA32, false);
    // Four pixels fill the 2 x 2 texture; alpha 0 makes them invisible.
    std::vector<engine::Color32> clear(4, engine::Color32{255, 255, 255, 0});
    texture->SetPixels32(clear);
    texture->Apply();
    auto made = engine::Sprite::Create(texture, engine::Rect(0, 0, 2, 2), engine::Vector2(0, 0), 100.f, 0,
                                       engine::SpriteMeshType::FullRect);
    made->set_name("transparentSprite");
    return made;
  }();
  return sprite;
}

engine::Routine DynamicAssetManager::Sweep() {
  for (;;) {
    // Tested once a round. A disabled component or inactive object ends the routine instead of
    // pausing it.
    if (!enabled() || !gameObject()->activeInHierarchy()) co_return;
    if (logDetails) engine::Log::Info(LogStatusInfo());
    co_await G::OneSecond;
    // The keys are copied because other code can change mCached during the waits below; no
    // iterator is held across a wait.
    std::vector<std::string> keys;
    keys.reserve(mCached.size());
    for (const auto& entry : mCached) keys.push_back(entry.first);
    for (const std::string& key : keys) {
      // One frame passes for every key, kept or not, so 300 entries spread a round over 300
      // frames.
      co_await engine::NextFrame{};
      auto found = mCached.find(key);
      // The count is read after the wait, so a texture requested again in the meantime survives.
      if (found == mCached.end() || found->second.count() != 0 || !found->second.texture) continue;
      // Destroy comes before reset because it needs the pointer that reset clears.
      engine::Destroy(found->second.texture.get());
      found->second.texture.reset();
    }
    co_await G::OneSecond;
    if (isAutoCallOrvaneReleaseEnabled) DisposeDynamicAsset();
  }
}
