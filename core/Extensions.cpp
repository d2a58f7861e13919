/*
 * Turns delimited text into number lists, writes compact timestamps, fits and cuts pictures,
 * resolves slash-joined scene paths, and deletes or moves folder trees. The number lists run
 * through Split and then one strict parser per part. A folder move normalises both paths, refuses
 * a target within the source, lists the files, moves them one by one and finally clears the
 * source. Bad text and file errors surface as exceptions, while unusable pictures and unknown
 * scene paths give an empty or null result. A move that throws midway is not rolled back: files
 * already moved stay at the target.
 */
#include "core/Extensions.h"

#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

#include "engine/core/Log.h"

namespace fs = std::filesystem;

namespace TollbrookMain {
namespace {

// The blanks number parsing skips around a number: space and \t \n \v \f \r.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The result is a view into the caller's text, so it lives no longer than that text; a text of
// blanks alone becomes empty.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has. The
  // casts matter because std::tolower is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

[[noreturn]] void NotANumber(std::string_view part) {
  throw std::invalid_argument("\"" + std::string(part) + "\" is not a number");
}

// Only the first character counts: with "::" the text "1::2" splits at each colon into "1", "" and
// "2", and the empty part then fails to parse.
char SplitChar(std::string_view delimiter) {
  if (delimiter.empty()) throw std::invalid_argument("the delimiter text is empty");
  return delimiter.front();
}

// There is one more part than there are delimiters, so "1,,2" gives "1", "", "2" and an empty text
// gives one empty part. The parts point into str and copy nothing.
std::vector<std::string_view> Split(std::string_view str, char delimiter) {
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = str.find(delimiter);
    parts.push_back(str.substr(0, at));
    if (at == std::string_view::npos) return parts;
    str.remove_prefix(at + 1);
  }
}

int ParseInt(std::string_view part) {
  std::string_view s = TrimBlanks(part);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) NotANumber(part);
  std::int64_t value = 0;
  bool overflow = false;
  for (char c : s) {
    if (!IsDigit(c)) NotANumber(part);
    // Once the value is too large it stops growing, which keeps the 64-bit sum from overflowing.
    // The loop still reads on, so a later non-digit is reported as not a number rather than as out
    // of range.
    if (!overflow) {
      value = value * 10 + (c - '0');
      // The limit is one above the int maximum because the sign is applied later: 2147483648 must
      // pass here for "-2147483648" to be accepted. Without the minus, the range check below
      // rejects it.
      overflow = value > static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    }
  }
  if (negative) value = -value;
  if (overflow || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
    throw std::out_of_range("\"" + std::string(part) + "\" is outside the int range");
  return static_cast<int>(value);
}

// [sign] digits [. digits] [e [sign] digits], at least one mantissa digit;
// also NaN and [sign]Infinity in any case. Too large is infinity, too small 0.
float ParseFloat(std::string_view part) {
  std::string_view s = TrimBlanks(part);
  bool negative = false;
  std::string_view unsigned_ = s;
  if (!unsigned_.empty() && (unsigned_.front() == '+' || unsigned_.front() == '-')) {
    negative = unsigned_.front() == '-';
    unsigned_.remove_prefix(1);
  }
  // NaN is compared with the sign still in place, so "-NaN" matches neither word and fails below
  // for want of digits.
  if (EqualsIgnoreCase(s, "NaN")) return std::numeric_limits<float>::quiet_NaN();
  if (EqualsIgnoreCase(unsigned_, "Infinity"))
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();

  // The grammar is checked by hand before std::from_chars, which on its own would accept words
  // such as "inf" and would read "1e" as 1, stopping at the "e". Both must throw here.
  std::size_t i = 0;
  const std::string_view m = unsigned_;
  const std::size_t intStart = i;
  while (i < m.size() && IsDigit(m[i])) ++i;
  const std::string_view intDigits = m.substr(intStart, i - intStart);
  std::string_view fracDigits;
  if (i < m.size() && m[i] == '.') {
    const std::size_t fracStart = ++i;
    while (i < m.size() && IsDigit(m[i])) ++i;
    fracDigits = m.substr(fracStart, i - fracStart);
  }
  if (intDigits.empty() && fracDigits.empty()) NotANumber(part);
  long long exponent = 0;
  if (i < m.size() && (m[i] == 'e' || m[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < m.size() && (m[i] == '+' || m[i] == '-')) negativeExponent = m[i++] == '-';
    if (i >= m.size() || !IsDigit(m[i])) NotANumber(part);
    // The cap keeps a long row of exponent digits from overflowing, and later digits are still
    // consumed so that the end-of-text check works.
    for (; i < m.size() && IsDigit(m[i]); ++i) exponent = std::min(exponent * 10 + (m[i] - '0'), 1'000'000'000LL);
    if (negativeExponent) exponent = -exponent;
  }
  if (i != m.size()) NotANumber(part);

  float value = 0;
  const auto [end, ec] = std::from_chars(m.data(), m.data() + m.size(), value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Decimal exponent of the first significant digit decides which way it fell out.
    long long lead = 0;
    const auto firstInt = intDigits.find_first_not_of('0');
    if (firstInt != std::string_view::npos) {
      lead = static_cast<long long>(intDigits.size() - firstInt) - 1;
    } else {
      const auto firstFrac = fracDigits.find_first_not_of('0');
      lead = -static_cast<long long>(firstFrac == std::string_view::npos ? 0 : firstFrac) - 1;
    }
    // std::from_chars leaves the value untouched when out of range, so the direction comes from
    // the digits. "25e40" has lead 1, and 1 + 40 is not negative, giving infinity; "0.001e-50" has
    // lead -3, and -3 - 50 is negative, giving 0.
    value = lead + exponent >= 0 ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (ec != std::errc() || end != m.data() + m.size()) {
    NotANumber(part);
  }
  return negative ? -value : value;
}

std::vector<float> FloatsOf(std::string_view str, char delimiter) {
  std::vector<float> out;
  for (auto part : Split(str, delimiter)) out.push_back(ParseFloat(part));
  return out;
}

std::vector<int> IntsOf(std::string_view str, char delimiter, std::string_view delimiterText) {
  std::vector<int> out;
  for (auto part : Split(str, delimiter)) {
    // Logged before parsing, so when a part fails, it is the last one in the log.
    engine::Log::Info(fmt::format("===>{}    with {}", part, delimiterText));
    out.push_back(ParseInt(part));
  }
  return out;
}

// Trailing back-slashes and blanks go, back-slashes read as "/", and a
// trailing "/" goes too so that the path names the folder itself.
fs::path FolderPath(std::string_view text) {
  std::string s(text);
  while (!s.empty() && (s.back() == '\\' || s.back() == ' ')) s.pop_back();
  std::replace(s.begin(), s.end(), '\\', '/');
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  if (s.empty()) throw std::invalid_argument("MoveDirectory needs a folder path, got \"" + std::string(text) + "\"");
  return fs::path(s);
}

bool IsSameOrInside(const fs::path& inner, const fs::path& outer) {
  // Paths are compared part by part, not as text, so "/data/ab" does not count as inside
  // "/data/a". Using up all of outer means every part of it matched.
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end();
}

// Removes the folders of the tree, deepest first, that hold nothing.
void RemoveEmptyFolders(const fs::path& folder) {
  // Sub-folders are handled before the emptiness test, so a folder that held only empty folders
  // goes too. A file or link anywhere below keeps all the folders above it.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_directory() && !entry.is_symlink()) RemoveEmptyFolders(entry.path());
  if (fs::is_empty(folder)) fs::remove(folder);
}

// Renames; across file systems copies beside the target and renames over it.
void MoveFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return;
  // Only a move between file systems falls back to copying; other rename errors go to the caller.
  if (ec != std::errc::cross_device_link) throw fs::filesystem_error("cannot move file", from, to, ec);
  static unsigned counter = 0;
  // The copy sits in the target's folder so that the final rename stays within one file system and
  // never exposes a half-written target. Process id and counter keep simultaneous moves by
  // different processes, and successive moves in this one, from sharing a name.
  fs::path temporary = to.parent_path() / fmt::format(".{}.{}-{}.moving", to.filename().string(), ::getpid(), ++counter);
  try {
    if (fs::is_symlink(fs::symlink_status(from))) {
      // copy_symlink fails when the name already exists, so a leftover is removed first.
      fs::remove(temporary);
      fs::copy_symlink(from, temporary);
    } else {
      fs::copy_file(from, temporary, fs::copy_options::overwrite_existing);
    }
    fs::rename(temporary, to);
  } catch (...) {
    // The non-throwing remove is used so that a failed cleanup cannot replace the exception being
    // passed on.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
  // The source goes only once the target is in place, so a failed copy leaves it intact.
  fs::remove(from);
}

}  // namespace

// ---- Pictures and rectangles ----

engine::Rect Extensions::BestFit(const engine::Texture* tex, float width, float height, float scale, bool isRotate) {
  if (!tex || !tex->IsAlive() || tex->width() <= 0 || tex->height() <= 0) return engine::Rect::zero;
  // Not above 0 catches NaN too.
  if (!(width > 0.0f) || !(height > 0.0f) || !std::isfinite(width) || !std::isfinite(height)) return engine::Rect::zero;
  const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
  const float a = isRotate ? th / tw : tw / th;
  float w, h;
  // With a 200 x 100 texture, a 100 x 100 box and scale 1, a is 2 and the box ratio 1 is smaller,
  // so width decides: w = 100, h = 50, placed at (0, 25). With isRotate, a is 0.5 and height
  // decides: 50 x 100 at (25, 0).
  if (width / height >= a) {
    h = height * scale;
    w = h * a;
  } else {
    w = width * scale;
    h = w / a;
  }
  return {(width - w) / 2.0f, (height - h) / 2.0f, w, h};
}

std::shared_ptr<engine::Texture2D> Extensions::CreateTextureFromAtlas(const engine::Texture2D* mainTexture,
                                                                      const engine::Rect& rect, int fullWidth,
                                                                      int fullHeight) {
  if (!mainTexture || !mainTexture->IsAlive() || fullWidth <= 0 || fullHeight <= 0) return nullptr;
  // Converting a float outside the int range is undefined, so the value is first clamped to the
  // largest float below 2^31 and its negative; NaN and infinities become 0.
  auto whole = [](float v) {
    return std::isfinite(v) ? static_cast<int>(std::clamp(v, -2147483520.0f, 2147483520.0f)) : 0;
  };
  const int x0 = std::clamp(whole(rect.x), 0, fullWidth);
  const int y0 = std::clamp(whole(rect.y), 0, fullHeight);
  const int w = std::clamp(whole(rect.width), 0, fullWidth);
  const int h = std::clamp(whole(rect.height), 0, fullHeight);
  if (w == 0 || h == 0) return nullptr;
  const std::vector<engine::Color32> source = mainTexture->GetPixels32();
  // Every index read below is less than fullWidth x fullHeight, so this one check covers the whole
  // copy loop.
  if (source.size() < static_cast<std::size_t>(fullWidth) * static_cast<std::size_t>(fullHeight)) {
    engine::Log::Errorf("Extensions.CreateTextureFromAtlas: {} x {} pixels asked of texture '{}', which has {}",
                        fullWidth, fullHeight, mainTexture->name(), source.size());
    return nullptr;
  }
  std::vector<engine::Color32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  // A part reaching past the full size repeats the edge pixels: with fullWidth 4, x0 = 3 and w =
  // 3, all three target columns read column 3.
  const int lastRow = std::min(y0 + h, fullHeight - 1), lastColumn = std::min(x0 + w, fullWidth - 1);
  for (int i = 0; i < h; ++i) {
    const std::size_t row = static_cast<std::size_t>(std::min(y0 + i, lastRow));
    for (int j = 0; j < w; ++j) {
      const std::size_t column = static_cast<std::size_t>(std::min(x0 + j, lastColumn));
      pixels[static_cast<std::size_t>(i) * static_cast<std::size_t>(w) + static_cast<std::size_t>(j)] =
          source[row * static_cast<std::size_t>(fullWidth) + column];
    }
  }
  auto texture = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::ARGB32, false);
  texture->SetPixels32(pixels);
  return texture;
}

engine::Rect Extensions::IntersectionWith(const engine::Rect& rect, const engine::Rect& other) {
  return engine::Rect::MinMaxRect(std::max(rect.xMin(), other.xMin()), std::max(rect.yMin(), other.yMin()),
                                  std::min(rect.xMax(), other.xMax()), std::min(rect.yMax(), other.yMax()));
}

std::vector<engine::Texture*> Extensions::ToTextureArray(const std::vector<engine::Object*>& list) {
  std::vector<engine::Texture*> out;
  out.reserve(list.size());
  for (engine::Object* item : list) {
    // The cast gives null for null items and for objects of other types, so each result keeps the
    // index of its source item.
    auto* texture = dynamic_cast<engine::Texture*>(item);
    out.push_back(texture && texture->IsAlive() ? texture : nullptr);
  }
  return out;
}

std::vector<float> Extensions::ToFloatArray(std::string_view str, char delimiter) {
  return FloatsOf(str, delimiter);
}
std::vector<float> Extensions::ToFloatArray(std::string_view str, std::string_view delimiter) {
  return FloatsOf(str, SplitChar(delimiter));
}
std::vector<int> Extensions::ToIntArray(std::string_view str, char delimiter) {
  // The view points at this function's own parameter, which outlives the call.
  return IntsOf(str, delimiter, std::string_view(&delimiter, 1));
}
std::vector<int> Extensions::ToIntArray(std::string_view str, std::string_view delimiter) {
  return IntsOf(str, SplitChar(delimiter), delimiter);
}

std::string Extensions::GetTamselDateString(const std::tm& time) {
  // tm counts years from 1900 and months from 0, so tm_year 124 and tm_mon 2 print as 202403.
  return fmt::format("{}{:02}{:02}{:02}{:02}{:02}", time.tm_year + 1900, time.tm_mon + 1, time.tm_mday,
                     time.tm_hour, time.tm_min, time.tm_sec);
}

std::string Extensions::GetTamselDateString(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  // localtime_r fills the local struct rather than the static buffer that localtime shares between
  // callers.
  if (!localtime_r(&seconds, &local)) throw std::system_error(errno, std::generic_category(), "localtime_r");
  return GetTamselDateString(local);
}

void Extensions::DeleteDirectory(const fs::path& targetDir) {
  // A link named as the folder is removed itself, never followed.
  if (fs::is_symlink(fs::symlink_status(targetDir))) {
    fs::remove(targetDir);
    return;
  }
  // Entries are collected before anything is deleted, so the folder does not change while it is
  // being iterated. Links, even those to folders, land in files and are removed without
  // descending.
  std::vector<fs::path> files, folders;
  for (const auto& entry : fs::directory_iterator(targetDir)) {
    (entry.is_directory() && !entry.is_symlink() ? folders : files).push_back(entry.path());
  }
  for (const auto& file : files) fs::remove(file);
  for (const auto& folder : folders) DeleteDirectory(folder);
  fs::remove(targetDir);
}

void Extensions::MoveDirectory(std::string_view source, std::string_view target) {
  const fs::path from = FolderPath(source);
  const fs::path to = FolderPath(target);
  // Moving a folder into itself would delete what was just moved.
  const fs::path realFrom = fs::weakly_canonical(fs::absolute(from));
  // Resolving links and ".." makes different spellings of one folder compare equal. The weak form
  // is needed because the target may not exist yet.
  const fs::path realTo = fs::weakly_canonical(fs::absolute(to));
  if (IsSameOrInside(realTo, realFrom))
    throw std::invalid_argument("cannot move folder " + from.string() + " into itself (" + to.string() + ")");

  // Every non-folder entry of the tree (links included, never followed), by
  // folder, shallow folders first: moving a folder into one of its ancestors
  // (a/b to a) sends a/b/b/x to a/b/x, whose own file must have gone first.
  auto shallowFirst = [](const fs::path& l, const fs::path& r) {
    const auto dl = std::distance(l.begin(), l.end());
    const auto dr = std::distance(r.begin(), r.end());
    // Folders of equal depth are ordered by path; comparing depth alone would make the map treat
    // them as one key and merge their files under a single folder.
    return dl != dr ? dl < dr : l < r;
  };
  std::map<fs::path, std::vector<fs::path>, decltype(shallowFirst)> filesByFolder(shallowFirst);
  // The whole list is gathered before the first move, so files that land inside the source tree
  // are not picked up a second time.
  for (const auto& entry : fs::recursive_directory_iterator(from)) {
    if (entry.is_directory() && !entry.is_symlink()) continue;
    filesByFolder[entry.path().parent_path()].push_back(entry.path());
  }

  for (const auto& [folder, files] : filesByFolder) {
    // Only the leading source path is swapped for the target.
    const fs::path relative = folder.lexically_relative(from);
    // Files directly in the source give ".", which maps to the target itself. Moving a/b to d
    // sends files of a/b/c to d/c.
    const fs::path destination = relative == "." ? to : to / relative;
    fs::create_directories(destination);
    for (const auto& file : files) MoveFile(file, destination / file.filename());
  }
  // A source inside the target may now hold files moved into it: only its
  // emptied folders go.
  if (IsSameOrInside(realFrom, realTo)) {
    RemoveEmptyFolders(from);
    return;
  }
  DeleteDirectory(from);
}

std::string Extensions::GetHierarchyPath(const engine::GameObject* go) {
  if (!engine::IsAlive(go)) return "";
  std::string path = go->name();
  // Walks up from the object and puts each parent's name in front, so the root ends up first.
  for (engine::Transform* t = go->transform()->parent(); t; t = t->parent()) path = t->gameObject()->name() + "/" + path;
  return path;
}

std::string Extensions::GetHierarchyPath(const engine::Transform* transform) {
  if (!engine::IsAlive(transform)) return "";
  // The leading "/" means this form cannot be passed to FindByHierarchyPath as it stands, which
  // returns null for it; the object form can.
  return "/" + GetHierarchyPath(transform->gameObject());
}

engine::Transform* Extensions::FindByHierarchyPath(const std::string& path) {
  if (path.empty()) return nullptr;
  std::string::size_type slash = path.find('/');
  std::string first = path.substr(0, slash);
  if (first.empty()) return nullptr;  // a leading "/" finds nothing
  engine::Scene* scene = engine::SceneManager::GetActiveScene();
  if (!scene) return nullptr;
  for (engine::GameObject* root : scene->GetRootGameObjects()) {
    if (!root->IsAlive() || root->name() != first) continue;
    if (slash == std::string::npos) return root->transform();
    // Only the first live root with a matching name is searched; if the rest of the path is
    // missing there, later roots of the same name are not tried.
    return root->transform()->Find(path.substr(slash + 1));
  }
  return nullptr;
}

}  // namespace TollbrookMain
