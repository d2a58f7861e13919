/*
 * Cross-fades an icon between pictures from a caller's source, and loads pictures from the native
 * image cache on disk. Update runs two clocks: t counts towards the next change, and p drives the
 * fade in the material. ChangeTexture moves the old target to the start of the fade and takes the
 * new picture as target. NativeCachedFile stands apart and maps an address to a file name by its
 * MD5 hash.
 */
#include "promotion/ui/IconScript.h"

#include <filesystem>
#include <map>

#include "core/CryptUtils.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Time.h"

namespace MoreGame {

engine::ui::RawImage* IconScript::rawImage() {
  if (!_rawImage) _rawImage = GetComponent<engine::ui::RawImage>();
  return _rawImage.get();
}

void IconScript::SetAction(Source source, std::shared_ptr<engine::Texture> defaultIcon) {
  mGetTextureAction = std::move(source);
  _defaultIcon = std::move(defaultIcon);
  if (engine::ui::RawImage* image = rawImage()) image->set_texture(_defaultIcon);
}

void IconScript::OnClicked() {
  if (mGetTextureAction) (void)mGetTextureAction();
}

void IconScript::Update() {
  if (t > INTERVAL) {
    t = 0.f;
    ChangeTexture();
  }
  const float dt = engine::Time::deltaTime();
  // The material gets p before p advances, so the frame of a change is drawn at 0. p counts
  // seconds and is not capped here; it reaches 1 after one second and runs on until the next
  // change.
  if (mMat) mMat->SetFloat("_Progress", p);
  if (targetTex && !targetTex->name().empty()) p += dt;
  t += dt;
}

void IconScript::ChangeTexture() {
  if (!mGetTextureAction) return;
  std::shared_ptr<DisplayModel> m = mGetTextureAction();
  // Without a usable, named picture the current fade stays as it is. Update has already reset t,
  // so the next try comes a full interval later.
  if (!m || !m->icon || m->icon->name().empty()) return;
  engine::ui::RawImage* image = rawImage();
  // The old picture goes with the last reference to it (the default icon stays with its owner).
  mainTex.reset();
  p = 0.f;
  // The last target becomes the start of the new fade, so the picture does not jump. On the first
  // change there is no target yet and the image's own texture is used.
  mainTex = targetTex ? targetTex : (image ? image->texture() : nullptr);
  targetTex = m->icon;
  if (!mMat && image) {
    // The icon works on its own copy of the material; setting the progress on a shared one would
    // fade other images with it.
    mMat = image->material() ? std::make_shared<engine::Material>(*image->material()) : std::make_shared<engine::Material>();
    image->set_material(mMat);
  }
  if (image) image->set_texture(mainTex);
  if (mMat) {
    mMat->SetTexture("_MainTex", mainTex);
    mMat->SetTexture("_ToTex", targetTex);
  }
  if (engine::ui::Image* badge = newIcon.get()) badge->gameObject()->SetActive(m->isNew);
}

std::string NativeCachedFile::Root() {
  return (std::filesystem::path(engine::Paths::temporaryCachePath()) / kFolder).string() + "/";
}

std::shared_ptr<engine::Texture2D> NativeCachedFile::Load(const std::string& address) {
  if (address.empty()) return nullptr;
  static std::map<std::string, std::string> keys;
  auto it = keys.find(address);
  // The hash is computed once per address and then kept for the life of the process.
  if (it == keys.end()) it = keys.emplace(address, TAMSEL::CryptUtils::Md5(std::string_view(address))).first;
  const std::string file = Root() + it->second + ".1";
  std::error_code ec;
  // With the error code overload a file system error counts as "not a file" and does not throw.
  if (!std::filesystem::is_regular_file(file, ec)) {
    engine::Log::Info("Not in the native image cache: " + address);
    return nullptr;
  }
  auto bytes = engine::ReadFileBytes(file);
  auto texture = std::make_shared<engine::Texture2D>(2, 2, engine::TextureFormat::ARGB32, false);
  if (!bytes || !texture->LoadImage(std::span<const std::uint8_t>(*bytes))) {
    engine::Log::Warning("The native image cache's file of " + address + " is no picture");
    return nullptr;
  }
  // ChangeTexture ignores pictures without a name, so the instance id serves as one and lets this
  // texture be used there.
  texture->set_name(std::to_string(texture->GetInstanceID()));
  return texture;
}

}  // namespace MoreGame
