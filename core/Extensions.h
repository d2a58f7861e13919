#pragma once
// Helpers used across the host: empty tests and random picks for collections,
// text-to-number lists, a compact date text, folder deletion and moving,
// component and scene-path helpers, the press button, pictures and the
// screen visibility of UI rectangles.
#include <chrono>
#include <climits>
#include <concepts>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <iterator>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/math/Rect.h"
#include "engine/render/Texture2D.h"

namespace engine {
class Camera;
}
namespace engine::ui {
class PointerEventData;
class RectTransform;
}  // namespace engine::ui

namespace TollbrookMain {

class Extensions {
 public:
  Extensions() = delete;

  // ---- Collections ----

  // A collection with no element; a pointer to a collection also when null.
  template <typename C>
    requires requires(const C& c) { std::ranges::empty(c); }
  static bool IsEmpty(const C& collection) {
    return std::ranges::empty(collection);
  }
  template <typename P>
    requires(!requires(const P& p) { std::ranges::empty(p); }) &&
            requires(const P& p) {
              p == nullptr;
              std::ranges::empty(*p);
            }
  static bool IsEmpty(const P& collection) {
    return collection == nullptr || std::ranges::empty(*collection);
  }
  template <typename C>
  static bool IsNotEmpty(const C& collection)
    requires requires { IsEmpty(collection); }
  {
    return !IsEmpty(collection);
  }

  // An element at a uniformly drawn index (engine random numbers); T{} when empty.
  template <typename T>
  static T GetRandom(const std::vector<T>& list) {
    if (list.empty()) return T{};
    const int count = list.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(list.size());
    return list[static_cast<std::size_t>(engine::Random::Range(0, count))];
  }

  // The elements whose key was not seen before, in source order.
  template <std::ranges::input_range R, typename KeySelector>
  static auto DistinctBy(R&& source, KeySelector keySelector) {
    using Item = std::ranges::range_value_t<R>;
    using Key = std::remove_cvref_t<std::invoke_result_t<KeySelector&, const Item&>>;
    using Seen = std::conditional_t<requires(const Key& k) { std::hash<Key>{}(k); }, std::unordered_set<Key>,
                                    std::set<Key>>;
    Seen seen;
    std::vector<Item> result;
    for (auto&& item : source) {
      const Item& element = item;
      if (seen.insert(std::invoke(keySelector, element)).second) result.push_back(element);
    }
    return result;
  }

  // ---- Components and scene paths ----

  // The T on the component's object, added when missing.
  template <typename T>
  static T* GetOrAddComponent(const engine::Component* component) {
    if (!component || !component->gameObject()) return nullptr;
    engine::GameObject* go = component->gameObject();
    if (T* existing = go->GetComponent<T>()) return existing;
    return go->AddComponent<T>();
  }

  // Names from the root down joined by "/": "a/b/c" for the object form,
  // "/a/b/c" for the transform form.
  static std::string GetHierarchyPath(const engine::GameObject* go);
  static std::string GetHierarchyPath(const engine::Transform* transform);
  // The first root of the active scene named like the first part, then down
  // by name; null for an empty path, a leading "/" or a missing part.
  static engine::Transform* FindByHierarchyPath(const std::string& path);

  // ---- Buttons ----

  // Makes go a press button through its pointer-event hub (replacing its
  // down and up callbacks): the press shrinks it to 0.8 in 0.1 s (in-back)
  // when doScale; the release grows it back to 1 in 0.1 s (out-back) after
  // 0.1 s and then calls onClick with go and a copy of the release's pointer
  // data, also when the pointer left go before the release. Both tweens carry
  // the id kButtonTweenId. A go destroyed meanwhile gets no click.
  static constexpr const char* kButtonTweenId = "common_button_rotate";
  static void OnUpClick(engine::GameObject* go,
                        std::function<void(engine::GameObject*, engine::ui::PointerEventData*)> onClick,
                        bool doScale);

  // ---- Pictures and rectangles ----

  // The texture's rectangle fitted into a width x height box and centred in
  // it: a is the texture's width over its height (height over width when
  // isRotate); fit by height (h = height x scale, w = h x a) when width /
  // height >= a, else by width (w = width x scale, h = w / a). A missing
  // texture, a texture or box without size, or sizes that are not numbers
  // give the empty rectangle (0, 0, 0, 0).
  static engine::Rect BestFit(const engine::Texture* tex, float width, float height, float scale, bool isRotate);

  // The part rect of the texture's pixel array, read as rows of fullWidth
  // pixels (bottom row first, as GetPixels32 gives them): x and y (truncated)
  // clamp to [0, fullWidth] and [0, fullHeight], the size the same way, and
  // each target pixel (i, j) copies row min(y0 + i, min(y0 + h, fullHeight - 1)),
  // column min(x0 + j, min(x0 + w, fullWidth - 1)). ARGB32, no mip chain, not
  // applied. Null for an empty part, a missing texture, or a full size the
  // texture's pixels cannot hold (logged).
  static std::shared_ptr<engine::Texture2D> CreateTextureFromAtlas(const engine::Texture2D* mainTexture,
                                                                   const engine::Rect& rect, int fullWidth,
                                                                   int fullHeight);

  // The overlap: the larger minimum corner and the smaller maximum corner
  // (a negative size when the two do not overlap).
  static engine::Rect IntersectionWith(const engine::Rect& rect, const engine::Rect& other);

  // Every element that is a live texture, null for the others; same length.
  template <typename T>
    requires std::derived_from<T, engine::Object>
  static std::vector<std::shared_ptr<engine::Texture>> ToTextureArray(const std::vector<std::shared_ptr<T>>& list) {
    std::vector<std::shared_ptr<engine::Texture>> out;
    out.reserve(list.size());
    for (const auto& item : list) {
      auto texture = std::dynamic_pointer_cast<engine::Texture>(item);
      out.push_back(texture && texture->IsAlive() ? std::move(texture) : nullptr);
    }
    return out;
  }
  static std::vector<engine::Texture*> ToTextureArray(const std::vector<engine::Object*>& list);

  // How many of the rectangle's four world corners the camera (null: a
  // screen-overlay rectangle) shows on the screen, its edges included.
  static int CountCornersVisibleFrom(const engine::ui::RectTransform* rectTransform, const engine::Camera* camera);
  static bool IsFullyVisibleFrom(const engine::ui::RectTransform* rectTransform, const engine::Camera* camera);
  static bool IsVisibleFrom(const engine::ui::RectTransform* rectTransform, const engine::Camera* camera);

  // ---- Texts and numbers ----

  // Splits on the delimiter (a text delimiter splits on its first character)
  // and parses every part as the invariant-culture number parsers do: blanks
  // around a part are allowed, the rest must be one number. A part that is not
  // a number throws std::invalid_argument, an int part out of the int range
  // std::out_of_range; the whole call fails either way. An empty text is one
  // empty part, so it fails too; so does an empty delimiter text.
  static std::vector<float> ToFloatArray(std::string_view str, char delimiter);
  static std::vector<float> ToFloatArray(std::string_view str, std::string_view delimiter);
  // Also logs "===>" + part + "    with " + delimiter for every part.
  static std::vector<int> ToIntArray(std::string_view str, char delimiter);
  static std::vector<int> ToIntArray(std::string_view str, std::string_view delimiter);

  // Year as is, then month, day, hour, minute and second as two digits each:
  // 20240305070809. The time point form uses local time.
  static std::string GetTamselDateString(const std::tm& time);
  static std::string GetTamselDateString(std::chrono::system_clock::time_point time);

  // ---- Folders ----
  // Failures (missing folder, no permission, ...) throw std::filesystem errors.

  // Deletes the folder's files, then its sub-folders the same way, then the
  // folder. Symbolic links are removed as links: what they point to is untouched.
  static void DeleteDirectory(const std::filesystem::path& targetDir);

  // Moves every file of the source tree into the same place under the target,
  // replacing files of the same name, then deletes the source tree. Trailing
  // back-slashes and blanks are dropped from both paths and back-slashes read
  // as "/". A target equal to or inside the source throws std::invalid_argument
  // before anything is touched; for a source inside the target (a folder moved
  // into one of its ancestors) only the emptied source folders are deleted,
  // never a file moved into them. Only folders that hold files are recreated;
  // symbolic links move as links.
  static void MoveDirectory(std::string_view source, std::string_view target);

  // ---- Visibility ----
};

}  // namespace TollbrookMain
