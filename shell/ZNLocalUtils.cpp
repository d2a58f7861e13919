/*
 * Gives gameplay code static helpers for picking and bounds, object set-up, file and text access,
 * number parsing, plane geometry, fast maths and hue conversion. Short overloads forward to the
 * one with the full argument list, so behaviour is changed there. A file read first decides
 * between web and disk by the path, fetches raw bytes, and only then turns them into UTF-8 text
 * or, for plists, into JSON. Helpers that fail return a neutral value such as an empty text, zero
 * or null, often with a log line, instead of throwing. The state changed between calls here is the
 * table of click times, which the world's reset hook clears; the sine table is filled once at
 * start-up.
 */
#include "shell/ZNLocalUtils.h"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/Extensions.h"
#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/core/Files.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Random.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/net/WebRequest.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/Renderer.h"

namespace fs = std::filesystem;
using engine::Bounds;
using engine::Camera;
using engine::Color;
using engine::GameObject;
using engine::Json;
using engine::Log;
using engine::Mathf;
using engine::Physics;
using engine::Quaternion;
using engine::Ray;
using engine::RaycastHit;
using engine::Vector2;
using engine::Vector3;

namespace {

// The value itself carries nothing; initialising it runs the lambda once at program start, which
// subscribes the clearing of click times to the world's reset event. World::hooks() therefore has
// to be usable during static initialisation.
const bool g_resetHooked = [] {
  engine::World::hooks().reset.Add([] { ZNLocalUtils::ResetLocalUtils(); });
  return true;
}();

// Limits the blocking fetch only; the routine version waits without it. The warning in
// FetchBlocking spells out "10 s" as text, so both change together.
constexpr double kWebReadTimeoutSeconds = 10.0;
// CreateFileList compares against this before it builds a single name, so an oversized request
// costs nothing but the log line.
constexpr int kMaxFileListCount = 1000000;
// FromPlist calls itself once per nesting level, so this bounds the stack use. The root has depth
// 0: a node at depth 256 is still converted, one at 257 becomes null.
constexpr int kMaxPlistDepth = 256;

// ---- Text decoding ----

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // The size of the code point picks one to four bytes; the lead byte carries the top bits and
  // each following byte six more. U+20AC takes the three-byte branch and gives E2 82 AC. There is
  // no range check here: callers must pass a valid code point, with surrogates already replaced.
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// Valid UTF-8 stays as it is; every byte of a broken sequence becomes U+FFFD.
std::string CleanUtf8(std::string_view in) {
  std::string out;
  // Only a starting size: a replaced byte grows from one byte to three, so the result can be
  // longer than the input.
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    // The lead byte tells how many continuation bytes must follow. A stray continuation byte (80
    // to BF) or a byte from F8 up matches no pattern and gets -1, which marks it broken at once.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    bool ok = extra >= 0;
    std::uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; ok && k <= extra; ++k) {
      // The sequence is cut off by the end of the text; without this test the next read would run
      // past the view.
      if (i + k >= in.size()) {
        ok = false;
        break;
      }
      const auto cc = static_cast<unsigned char>(in[i + k]);
      // No break is needed, because the loop condition ends the loop once ok is false. The value
      // gathered in cp is not used after that.
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (ok && ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (ok) {
      // The original bytes are copied rather than encoded again; cp was only needed for the
      // validity checks.
      out.append(in.substr(i, static_cast<std::size_t>(extra) + 1));
      i += static_cast<std::size_t>(extra) + 1;
    } else {
      AppendUtf8(out, kReplacement);
      // Advancing by one byte lets the next byte be tried as a new lead, so intact text after a
      // fault survives: E2 82 41 becomes two replacement characters followed by "A".
      ++i;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::string_view in, bool bigEndian) {
  std::string out;
  // Reads the two bytes at i and i + 1 without a bounds check; the loop condition and the i + 3
  // test below guarantee that they exist.
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::size_t i = 0;
  for (; i + 1 < in.size(); i += 2) {
    std::uint32_t u = unit(i);
    // A high surrogate counts only together with a low one right behind it. D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < in.size()) {
      std::uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low half; the loop's own step of two then moves past the high half.
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner is replaced alone. The unit after it has not been consumed
    // and is read normally in the next round.
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  if (i < in.size()) AppendUtf8(out, kReplacement);  // an odd last byte
  return out;
}

// Bytes to UTF-8 text. A byte order mark decides over the given encoding.
std::string Decode(std::string_view bytes, TAMSEL::Encoding encoding) {
  // The mark is cut off in all three cases, so it does not show up as an invisible first character
  // of the text.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return CleanUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(bytes.substr(2), true);
  switch (encoding) {
    case TAMSEL::Encoding::ASCII: {
      std::string out(bytes);
      // Works byte by byte, so a character stored in two bytes turns into two question marks.
      for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
      return out;
    }
    case TAMSEL::Encoding::UTF16LE:
      return Utf16ToUtf8(bytes, false);
    case TAMSEL::Encoding::UTF8:
      break;
  }
  return CleanUtf8(bytes);
}

bool IsUrl(const std::string& path) { return path.find("://") != std::string::npos; }

// The bytes behind a web address, waiting on this thread; nullopt on a time-out or network error.
std::optional<std::string> FetchBlocking(const std::string& url) {
  // Abort ends a request that ran out of time before it is let go. An answer with an empty body
  // counts as success and comes back as an empty string, not as nullopt.
  auto request = engine::WebRequest::Get(url);
  request->Send();
  if (!request->WaitBlocking(kWebReadTimeoutSeconds)) {
    request->Abort();
    Log::Warning("ReadFileAllText: no answer from " + url + " within 10 s");
    return std::nullopt;
  }
  if (request->isNetworkError()) {
    Log::Warning("ReadFileAllText: " + url + " failed: " + request->error());
    return std::nullopt;
  }
  const auto& data = request->data();
  return std::string(data.begin(), data.end());
}

// The bytes of a local file; logs "File not exist at: " when there is none.
std::optional<std::string> ReadLocal(const std::string& fullPath) {
  // The error_code overload keeps the check from throwing. A folder at that path is reported just
  // like a missing file, while a file that exists but cannot be read gets the second message.
  std::error_code ec;
  if (!fs::is_regular_file(fullPath, ec)) {
    Log::Error("File not exist at: " + fullPath);
    return std::nullopt;
  }
  auto bytes = engine::ReadFileText(fullPath);
  if (!bytes) Log::Error("ReadFileAllText: could not read " + fullPath);
  return bytes;
}

// The packaged folder + "/" + path; nullopt (logged) for a path that would leave it.
std::optional<std::string> StreamingPath(const std::string& path, const char* what) {
  // The parameter what is the public method's name and only serves the log texts. The check runs
  // on the relative path alone, before the root is put in front of it.
  if (!engine::Resources::IsSafeRelativePath(path)) {
    Log::Error(std::string(what) + ": refused path \"" + path + "\"");
    return std::nullopt;
  }
  const std::string root = engine::Paths::streamingAssetsPath();
  // With an empty root the result would be "/" + path, which points at the top of the file system
  // instead of the packaged folder.
  if (root.empty()) {
    Log::Error(std::string(what) + ": the packaged data folder is not set");
    return std::nullopt;
  }
  return root + "/" + path;
}

// The raw bytes of a packaged file (web or disk).
std::optional<std::string> ReadStreamingBytes(const std::string& path, const char* what) {
  // No decoding happens here, because a binary plist must reach the parser byte for byte. The web
  // test uses the full path, since it is the root that may be an address.
  auto full = StreamingPath(path, what);
  if (!full) return std::nullopt;
  return IsUrl(*full) ? FetchBlocking(*full) : ReadLocal(*full);
}

// ---- Numbers in text ----

// One number as the invariant-culture parser reads it (blanks around it are
// fine); 0 for anything else.
float ParseNumberOrZero(std::string_view text) {
  try {
    const std::vector<float> values = TollbrookMain::Extensions::ToFloatArray(text, ',');
    // Exactly one number must come out; a text that yields several values or none counts as
    // unreadable and gives 0, the same as a thrown error.
    return values.size() == 1 ? values.front() : 0.f;
  } catch (const std::exception&) {
    return 0.f;
  }
}

// The numbers of "(a, b, c)": first and last character dropped, split at ",".
std::vector<float> ParseVectorText(const std::string& str, std::size_t count) {
  // The result has count entries whatever the text holds, so callers may index it without
  // checking. "(1, 2.5)" with count 3 gives 1, 2.5 and 0; the outer characters are dropped without
  // testing that they are brackets.
  std::vector<float> out(count, 0.f);
  if (str.size() < 2) return out;
  const std::string_view inner = std::string_view(str).substr(1, str.size() - 2);
  std::size_t start = 0;
  // Start may equal the length: after a trailing comma, as in "(1,)", there is one more, empty
  // part, which reads as 0. Numbers beyond count are ignored.
  for (std::size_t i = 0; i < count && start <= inner.size(); ++i) {
    std::size_t comma = inner.find(',', start);
    std::string_view part = inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (i > 0 && !part.empty() && part.front() == ' ') part.remove_prefix(1);
    out[i] = ParseNumberOrZero(part);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// The one argument of a composite format pattern ("{0}", "{0:D3}", "{{", "}}").
std::optional<std::string> FormatOneNumber(std::string_view pattern, int no, std::string& error) {
  // Copies plain characters and replaces each item by the number: "img_{0:D3}.png" with 7 gives
  // "img_007.png". Whenever nullopt is returned, error holds a fragment that the caller puts at
  // the end of its log line.
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A closing brace that belongs to an item is consumed further down with that item, so one met
    // here must be half of "}}".
    if (c == '}') {
      if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
        out += '}';
        ++i;
        continue;
      }
      error = "a single \"}\"";
      return std::nullopt;
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    const std::size_t close = pattern.find('}', i);
    if (close == std::string_view::npos) {
      error = "a \"{\" without \"}\"";
      return std::nullopt;
    }
    const std::string_view item = pattern.substr(i + 1, close - i - 1);
    const std::size_t colon = item.find(':');
    const std::string_view index = item.substr(0, colon);
    const std::string_view format = colon == std::string_view::npos ? std::string_view() : item.substr(colon + 1);
    if (index != "0") {
      error = "the item \"{" + std::string(item) + "}\"";
      return std::nullopt;
    }
    // Zero means no padding, which covers both "{0}" and "{0:D}".
    int digits = 0;
    if (!format.empty()) {
      if (format.front() != 'D' && format.front() != 'd') {
        error = "the format \"" + std::string(format) + "\"";
        return std::nullopt;
      }
      const std::string_view precision = format.substr(1);
      // At most two digits are accepted, so the padding stays within 0 to 99.
      if (precision.size() > 2 ||
          !std::all_of(precision.begin(), precision.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        error = "the format \"" + std::string(format) + "\"";
        return std::nullopt;
      }
      for (char ch : precision) digits = digits * 10 + (ch - '0');
    }
    // Widened before the sign is removed, because the negation of INT_MIN does not fit in an int.
    const long long value = no;
    std::string number = std::to_string(value < 0 ? -value : value);
    // The padding counts digits only and the minus sign is added afterwards, so -5 with D3 becomes
    // "-005".
    if (static_cast<int>(number.size()) < digits) number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
    if (value < 0) out += '-';
    out += number;
    // Continues at the closing brace; the loop's increment then steps over it.
    i = close;
  }
  return out;
}

// ---- Plist to JSON ----

std::string PlistDateText(std::int32_t sec, std::int32_t usec) {
  // Plist dates count from 2001-01-01 00:00:00 UTC.
  constexpr std::int64_t kFrom1970 = 978307200;
  // The sum is formed in 64 bits, since a large 32-bit offset plus the epoch difference would not
  // fit in 32.
  std::int64_t total = kFrom1970 + sec;
  std::int64_t days = total / 86400, rest = total % 86400;
  // Integer division rounds towards zero, so a time before 1970 leaves a negative rest. A total of
  // -1 gives day 0 and rest -1, corrected to day -1 and 86399, that is 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), rest / 3600,
                                 rest / 60 % 60, rest % 60);
  // Whole seconds are written without a fraction; otherwise all six digits appear, so 5000
  // microseconds read ".005000".
  if (usec > 0) text += fmt::format(".{:06}", usec);
  return text + "Z";
}

// Converts a node and everything below it by recursion. The nodes stay owned by the parsed tree,
// which ParsePlist keeps until the JSON is complete; strings and data are copied out.
Json FromPlist(plist_t node, int depth) {
  if (!node) return nullptr;
  if (depth > kMaxPlistDepth) {
    Log::Error("ReadStreamingAssetsPlist: nesting deeper than " + std::to_string(kMaxPlistDepth) + " levels is cut");
    return nullptr;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      return static_cast<std::int64_t>(v);  // negative integers come back in two's complement
    }
    case PLIST_UID: {
      std::uint64_t v = 0;
      plist_get_uid_val(node, &v);
      return v;
    }
    case PLIST_REAL: {
      double v = 0;
      plist_get_real_val(node, &v);
      return v;
    }
    case PLIST_STRING: {
      std::uint64_t length = 0;
      // The pointer belongs to the node and is not freed. Building the string from the length
      // keeps any zero bytes inside the text.
      const char* s = plist_get_string_ptr(node, &length);
      return s ? std::string(s, length) : std::string();
    }
    case PLIST_KEY: {
      char* s = nullptr;
      // Unlike the string pointer above, this is a copy allocated for the caller, so it has to be
      // freed once its text is taken over.
      plist_get_key_val(node, &s);
      std::string text = s ? s : "";
      std::free(s);
      return text;
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return PlistDateText(sec, usec);
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* p = plist_get_data_ptr(node, &length);
      std::vector<std::uint8_t> bytes;
      if (p) bytes.assign(reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(p) + length);
      return Json::binary(std::move(bytes));
    }
    case PLIST_ARRAY: {
      Json array = Json::array();
      const std::uint32_t n = plist_array_get_size(node);
      for (std::uint32_t i = 0; i < n; ++i) array.push_back(FromPlist(plist_array_get_item(node, i), depth + 1));
      return array;
    }
    case PLIST_DICT: {
      Json object = Json::object();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      // The iterator pointer itself does not change, so the loop ends through the break, when the
      // library hands back no further value. Key and iterator are allocated for the caller and are
      // freed here, the key in both paths.
      while (it) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        // Assignment through the key means that a repeated key keeps its last value.
        object[key ? key : ""] = FromPlist(value, depth + 1);
        std::free(key);
      }
      std::free(it);
      return object;
    }
    default:
      return nullptr;
  }
}

// The parsed plist, or null (logged) when it does not parse.
Json ParsePlist(const std::string& bytes, const std::string& path) {
  // The parser takes a 32-bit length; without this test the cast below would shorten the size and
  // only a part of the data would be parsed.
  if (bytes.size() > UINT32_MAX) {
    Log::Error("ReadStreamingAssetsPlist: " + path + " is too large");
    return nullptr;
  }
  // Starts as null because success is judged by whether a tree was returned.
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (!root) {
    Log::Error("ReadStreamingAssetsPlist: " + path + " is not a plist");
    return nullptr;
  }
  // Frees the whole tree when the function returns, also if the conversion throws. The return
  // value is complete before that happens.
  std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
  return FromPlist(root, 0);
}

// ---- Scene helpers ----

bool HitsObject(const Ray& ray, const GameObject* go, RaycastHit& hitInfo, bool rayCastAll) {
  // With rayCastAll the object counts even when others stand in front of it; without it only the
  // first thing hit counts. The collider must sit on go itself, so a hit on a child's collider is
  // not a match. In single-ray mode hitInfo may describe a different object although the answer is
  // false, so it is to be used only after true.
  if (rayCastAll) {
    for (const RaycastHit& hit : Physics::RaycastAll(ray, Mathf::Infinity, Physics::DefaultRaycastLayers)) {
      if (hit.collider && hit.collider->gameObject() == go) {
        hitInfo = hit;
        return true;
      }
    }
    return false;
  }
  if (!Physics::Raycast(ray, &hitInfo, Mathf::Infinity, Physics::DefaultRaycastLayers)) return false;
  return hitInfo.collider && hitInfo.collider->gameObject() == go;
}

// The object's own mesh box in world space, then its children's; false when nothing contributed.
bool BoundsOfTree(const GameObject* go, Bounds& out) {
  // An inactive object ends the search for its whole branch. When false is returned, out has not
  // been written, and callers have to ignore it.
  if (!go->activeInHierarchy()) return false;
  bool any = false;
  std::optional<Bounds> local;
  auto* filter = go->GetComponent<engine::MeshFilter>();
  if (filter && filter->sharedMesh()) {
    // The box is recomputed on the shared mesh itself, so this query writes to an asset that other
    // objects may use too.
    filter->sharedMesh()->RecalculateBounds();
    local = filter->sharedMesh()->bounds();
  } else if (auto* skinned = go->GetComponent<engine::SkinnedMeshRenderer>(); skinned && skinned->rootBone) {
    local = skinned->localBounds;
  }
  if (local) {
    const engine::Matrix4x4 toWorld = go->transform()->localToWorldMatrix();
    const Vector3 mn = local->min(), mx = local->max();
    Vector3 lo = Vector3::positiveInfinity, hi = Vector3::negativeInfinity;
    // All eight corners are transformed, since after a rotation any of them can be the outermost;
    // moving only min and max would give a wrong box. The bits of corner choose the side per axis:
    // 5 is binary 101, so max x, min y, max z.
    for (int corner = 0; corner < 8; ++corner) {
      const Vector3 p((corner & 1) ? mx.x : mn.x, (corner & 2) ? mx.y : mn.y, (corner & 4) ? mx.z : mn.z);
      const Vector3 w = toWorld.MultiplyPoint3x4(p);
      lo = Vector3::Min(lo, w);
      hi = Vector3::Max(hi, w);
    }
    out.SetMinMax(lo, hi);
    any = true;
  }
  for (engine::Transform* child : go->transform()->children()) {
    Bounds childBounds;
    if (!BoundsOfTree(child->gameObject(), childBounds)) continue;
    // The first box found replaces out instead of being merged, otherwise the caller's initial box
    // would be stretched into the result.
    if (any) out.Encapsulate(childBounds);
    else out = childBounds;
    any = true;
  }
  return any;
}

// Tests the direct children before going deeper, then searches one branch at a time. It is not a
// search by level: with children A and B, a match at A/C/X is found before one at B/X. The
// parent's own name is not compared.
GameObject* SearchChildren(const GameObject* parent, const std::string& name) {
  const auto& children = parent->transform()->children();
  for (engine::Transform* child : children)
    if (child->gameObject()->name() == name) return child->gameObject();
  for (engine::Transform* child : children)
    if (GameObject* found = SearchChildren(child->gameObject(), name)) return found;
  return nullptr;
}

// Appends the files below dir to out and calls itself for each sub-folder. A folder that does not
// exist adds nothing and logs nothing.
void WalkFolder(const std::string& dir, bool needMeta, const std::vector<std::string>& excludeDir,
                std::vector<std::string>& out) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  // A plain comparison of the path's end, applied to the root folder as well: "tmp" also excludes
  // a folder called "mytmp", while "/tmp" does not. Empty entries are passed over because every
  // path ends with an empty text.
  for (const std::string& ex : excludeDir)
    if (!ex.empty() && dir.size() >= ex.size() && dir.compare(dir.size() - ex.size(), ex.size(), ex) == 0) return;

  std::vector<std::string> files, folders;
  // Every step reports through ec instead of throwing. After an error the listing stops, but the
  // entries gathered so far are still returned and their folders still entered.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = (fs::path(dir) / it->path().filename()).string();
    // Looks at the entry itself without following it, which is how links are recognised. Not
    // entering linked folders keeps a link to a parent folder from causing endless recursion;
    // links to files and broken links are listed as files.
    const fs::file_status link = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(link)) {
      std::error_code targetError;
      if (fs::is_directory(it->path(), targetError)) continue;  // a linked folder: not entered
      files.push_back(path);
    } else if (fs::is_directory(link)) {
      folders.push_back(path);
    } else {
      files.push_back(path);
    }
  }
  if (ec) Log::Warning("QueryAllFilePaths: could not list " + dir + ": " + ec.message());
  // The file system hands out entries in no fixed order; sorting makes the result repeatable. The
  // comparison is by bytes, so upper-case names come before lower-case ones.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());

  static const std::string kMeta = ".meta";
  for (const std::string& file : files) {
    const bool isMeta = file.size() >= kMeta.size() && file.compare(file.size() - kMeta.size(), kMeta.size(), kMeta) == 0;
    if (isMeta) {
      if (!needMeta) continue;
      std::error_code metaError;
      // "a.meta" is left out when "a" is a folder, since it describes that folder and not a listed
      // file.
      if (fs::is_directory(file.substr(0, file.size() - kMeta.size()), metaError)) continue;
    }
    out.push_back(file);
  }
  // Recursion comes after this folder's own files were added, which keeps them in front of the
  // files of its sub-folders.
  for (const std::string& folder : folders) WalkFolder(folder, needMeta, excludeDir, out);
}

// Serves both public folder getters; what names the caller in the log. Trailing slashes are
// removed only for the check, so "a/" passes and keeps its slash in the returned path.
std::string FolderBelowPersistent(const std::string& folder, const char* what) {
  std::string check = folder;
  while (!check.empty() && check.back() == '/') check.pop_back();
  if (!check.empty() && !engine::Resources::IsSafeRelativePath(check)) {
    Log::Error(std::string(what) + ": refused folder \"" + folder + "\"");
    return "";
  }
  const std::string path = engine::Paths::persistentDataPath() + "/" + folder;
  std::error_code ec;
  fs::create_directories(path, ec);
  // A failed creation is logged but the path is still returned; the empty text is reserved for
  // refused folders. Callers that need the folder must be ready for their own file access to fail.
  if (ec) Log::Error(std::string(what) + ": could not create " + path + ": " + ec.message());
  return path;
}

}  // namespace

// sin(k degrees) rounded to 5 decimals; the rounding is part of the answers.
const std::array<float, 360> ZNLocalUtils::s_sin_values = [] {
  // One entry per whole degree, 0 to 359, which is the index range HighPerformanceSin relies on.
  // Rounding also clears the tiny remainder at 180 degrees, so that entry is exactly 0; the entry
  // for 45 is 0.70711.
  std::array<float, 360> table{};
  for (int k = 0; k < 360; ++k)
    table[k] = static_cast<float>(std::round(std::sin(k * 3.14159265358979323846 / 180.0) * 100000.0) / 100000.0);
  return table;
}();

// ---------------------------------------------------------------- hit tests

bool ZNLocalUtils::IsScreenPointHitGameObject(const Vector3& screenPt, const GameObject* go, bool rayCastAll) {
  // The local hit only satisfies the full overload and is thrown away; the null camera stands for
  // the main camera.
  RaycastHit hit;
  return IsScreenPointHitGameObject(screenPt, go, nullptr, hit, rayCastAll);
}

bool ZNLocalUtils::IsScreenPointHitGameObject(const Vector3& screenPt, const GameObject* go, Camera* camera,
                                              bool rayCastAll) {
  RaycastHit hit;
  return IsScreenPointHitGameObject(screenPt, go, camera, hit, rayCastAll);
}

bool ZNLocalUtils::IsScreenPointHitGameObject(const Vector3& screenPt, const GameObject* go, RaycastHit& hitInfo,
                                              bool rayCastAll) {
  return IsScreenPointHitGameObject(screenPt, go, nullptr, hitInfo, rayCastAll);
}

// Without a camera, given or main, the answer is false and hitInfo stays as it was.
bool ZNLocalUtils::IsScreenPointHitGameObject(const Vector3& screenPt, const GameObject* go, Camera* camera,
                                              RaycastHit& hitInfo, bool rayCastAll) {
  Camera* cam = camera ? camera : Camera::main();
  if (!cam) return false;
  return HitsObject(cam->ScreenPointToRay(screenPt), go, hitInfo, rayCastAll);
}

bool ZNLocalUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, const GameObject* go, bool rayCastAll) {
  RaycastHit hit;
  return IsWorldPointHitGameObject(worldPoint, go, nullptr, hit, rayCastAll);
}

bool ZNLocalUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, const GameObject* go, Camera* camera,
                                             bool rayCastAll) {
  RaycastHit hit;
  return IsWorldPointHitGameObject(worldPoint, go, camera, hit, rayCastAll);
}

bool ZNLocalUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, const GameObject* go, RaycastHit& hitInfo,
                                             bool rayCastAll) {
  return IsWorldPointHitGameObject(worldPoint, go, nullptr, hitInfo, rayCastAll);
}

bool ZNLocalUtils::IsWorldPointHitGameObject(const Vector3& worldPoint, const GameObject* go, Camera* camera,
                                             RaycastHit& hitInfo, bool rayCastAll) {
  Camera* cam = camera ? camera : Camera::main();
  if (!cam) return false;
  // The world point only gives the direction: the ray starts at the camera and runs on beyond the
  // point without limit, so an object behind the point can be hit as well.
  const Vector3 from = cam->transform()->position();
  return HitsObject(Ray(from, worldPoint - from), go, hitInfo, rayCastAll);
}

// Collects every hit within the caller's distance and layer mask and picks the smallest distance
// itself, so it does not depend on the order RaycastAll returns. hitInfo is written only when true
// is returned.
bool ZNLocalUtils::ScreenPointRaycastClosestPoint(const Vector3& screenPt, RaycastHit& hitInfo, int layerMask,
                                                  float distance, Camera* camera) {
  Camera* cam = camera ? camera : Camera::main();
  if (!cam) return false;
  const std::vector<RaycastHit> hits = Physics::RaycastAll(cam->ScreenPointToRay(screenPt), distance, layerMask);
  if (hits.empty()) return false;
  hitInfo = *std::min_element(hits.begin(), hits.end(),
                              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return true;
}

Vector3 ZNLocalUtils::QueryPositionInScreen(const GameObject* go, Camera* camera) {
  Camera* cam = camera ? camera : Camera::main();
  // Zero also stands for a missing object or camera, so the result alone does not tell that case
  // from an object at the screen's origin.
  if (!go || !cam) return Vector3::zero;
  Vector3 p = cam->WorldToScreenPoint(go->transform()->position());
  // Depth is removed so that distances between two results are measured on the screen plane only.
  p.z = 0.f;
  return p;
}

// Both positions use the default camera argument. A null object counts as the point zero and still
// gives a distance.
float ZNLocalUtils::QueryDistanceInScreen(const GameObject* start, const GameObject* end) {
  return Vector3::Distance(QueryPositionInScreen(start), QueryPositionInScreen(end));
}

// ------------------------------------------------------------------ objects

GameObject* ZNLocalUtils::FindGameObjectByName(const GameObject* parent, const std::string& name) {
  // Looks at direct children only and returns the first match in child order; the variant below
  // searches the whole tree.
  if (!parent) return nullptr;
  for (engine::Transform* child : parent->transform()->children())
    if (child->gameObject()->name() == name) return child->gameObject();
  return nullptr;
}

GameObject* ZNLocalUtils::FindGameObjectByNameInAllChildren(const GameObject* parent, const std::string& name) {
  return parent ? SearchChildren(parent, name) : nullptr;
}

GameObject* ZNLocalUtils::InstantiatePrefab(const std::string& prefabFullpath) {
  return InstantiatePrefab(prefabFullpath, nullptr);
}

namespace {
// Returns null after logging, so the overloads using it just pass null on. The shared pointer
// keeps the template alive while it is being instantiated.
std::shared_ptr<engine::ObjectTemplate> LoadPrefab(const std::string& path) {
  auto prefab = engine::Resources::Load<engine::ObjectTemplate>(path);
  if (!prefab) Log::Error("InstantiatePrefab: no object template at \"" + path + "\"");
  return prefab;
}
}  // namespace

GameObject* ZNLocalUtils::InstantiatePrefab(const std::string& prefabFullpath, GameObject* parent) {
  auto prefab = LoadPrefab(prefabFullpath);
  if (!prefab) return nullptr;
  return engine::Instantiate(*prefab, parent ? parent->transform() : nullptr);
}

GameObject* ZNLocalUtils::InstantiatePrefab(const std::string& prefabFullpath, const Vector3& pos,
                                            const Quaternion& rotation, GameObject* parent) {
  auto prefab = LoadPrefab(prefabFullpath);
  if (!prefab) return nullptr;
  return engine::Instantiate(*prefab, pos, rotation, parent ? parent->transform() : nullptr);
}

// A child that is no longer alive is refused with an error, while a parent that is no longer alive
// is treated as no parent at all. Only the child's own layer is changed, not those of its
// descendants.
GameObject* ZNLocalUtils::AddChild(GameObject* parent, GameObject* child, bool layerFollowParent) {
  if (!engine::IsAlive(child)) {
    Log::Error("AddChild: the child is missing");
    return nullptr;
  }
  if (parent && !parent->IsAlive()) parent = nullptr;
  if (parent && layerFollowParent) child->layer = parent->layer;
  engine::Transform* t = child->transform();
  t->SetParent(parent ? parent->transform() : nullptr, false);
  // The resets follow the re-parenting because local values are relative to the parent; the child
  // ends up exactly on its parent's origin, unrotated and at scale one.
  t->set_localScale(Vector3::one);
  t->set_localRotation(Quaternion::identity);
  t->set_localPosition(Vector3::zero);
  return child;
}

// Sets one bit per known layer: layers numbered 0 and 8 give 1 + 256 = 257. Unknown names are
// skipped with a warning, and an empty list gives 0. The mask is unsigned so that layer 31 can be
// shifted in.
int ZNLocalUtils::CalcLayer(const std::vector<std::string>& layers) {
  unsigned mask = 0;
  for (const std::string& name : layers) {
    const int layer = engine::LayerMask::NameToLayer(name);
    if (layer < 0) {
      Log::Warning("CalcLayer: there is no layer named \"" + name + "\"");
      continue;
    }
    mask |= 1u << layer;
  }
  return static_cast<int>(mask);
}

void ZNLocalUtils::SetAllRenderersLayer(GameObject* go, const std::string& layerName) {
  if (!go) return;
  // Resolved before anything is touched, so an unknown name leaves all objects unchanged. This is
  // the layer's number, not a mask as CalcLayer returns.
  const int layer = engine::LayerMask::NameToLayer(layerName);
  if (layer < 0) {
    Log::Error("SetAllRenderersLayer: there is no layer named \"" + layerName + "\"");
    return;
  }
  for (engine::Renderer* r : go->GetComponentsInChildren<engine::Renderer>(true)) r->gameObject()->layer = layer;
}

void ZNLocalUtils::SetShader(GameObject* go, const std::string& shader) {
  if (!go) return;
  // Renderers without a shared material have nothing to put the shader on and are skipped.
  for (engine::Renderer* r : go->GetComponentsInChildren<engine::Renderer>(true))
    if (r->sharedMaterial()) r->material()->set_shader(shader);
}

engine::MeshCollider* ZNLocalUtils::CombineMeshCollidersToTarget(GameObject* target, bool destroyRigidbody) {
  if (!engine::IsAlive(target)) {
    Log::Error("CombineMeshCollidersToTarget: the target is missing");
    return nullptr;
  }
  const std::vector<engine::MeshCollider*> colliders = target->GetComponentsInChildren<engine::MeshCollider>();
  // Each mesh goes from its collider's space to world space and from there into the target's
  // space, so the merged shape stays in place when it is attached to the target.
  const engine::Matrix4x4 toTarget = target->transform()->worldToLocalMatrix();
  std::vector<engine::CombineInstance> parts;
  for (engine::MeshCollider* c : colliders)
    if (c->sharedMesh()) parts.push_back({c->sharedMesh(), 0, toTarget * c->transform()->localToWorldMatrix()});
  auto merged = std::make_shared<engine::Mesh>();
  merged->set_name(target->name() + " (Combined)");
  // The merge reads the meshes and transforms of the old colliders, so it has to be finished
  // before the loop below destroys them.
  merged->CombineMeshes(parts);

  // Colliders without a mesh added nothing to the merge but are removed as well. An object with
  // several colliders is visited several times; the alive and listed checks pass over components
  // that are already gone.
  for (engine::MeshCollider* c : colliders) {
    GameObject* owner = c->gameObject();
    engine::Destroy(c);
    if (!destroyRigidbody) continue;
    // Rigid bodies are whatever component registered itself as "Rigidbody".
    for (const auto& component : owner->components())
      if (component->IsAlive() && engine::Listed(component.get()) && component->TypeName() == "Rigidbody")
        engine::Destroy(component.get());
  }
  auto* result = target->AddComponent<engine::MeshCollider>();
  if (result) result->set_sharedMesh(std::move(merged));
  return result;
}

// When nothing in the tree contributes a box, the default Bounds is returned, and no separate sign
// tells the caller so.
Bounds ZNLocalUtils::CalcGamaObjectBoundsInWorld(const GameObject* go) {
  Bounds bounds;
  if (go) BoundsOfTree(go, bounds);
  return bounds;
}

// ------------------------------------------------------------ files and texts

std::string ZNLocalUtils::GetWritableFolderPath(const std::string& folder) {
  return FolderBelowPersistent(folder, "GetWritableFolderPath");
}

std::string ZNLocalUtils::GetCachesFolderPath(const std::string& folder) {
  return FolderBelowPersistent(folder, "GetCachesFolderPath");
}

std::string ZNLocalUtils::ReadFileAllText(const std::string& fullPath) {
  return ReadFileAllText(fullPath, Encoding::UTF8);
}

std::string ZNLocalUtils::ReadFileAllText(const std::string& fullPath, Encoding encoding) {
  auto bytes = IsUrl(fullPath) ? FetchBlocking(fullPath) : ReadLocal(fullPath);
  // A failed read and an empty file both end as an empty text; only the log tells them apart.
  return bytes ? Decode(*bytes, encoding) : std::string();
}

engine::Routine ZNLocalUtils::ReadFileAllText(std::string fullPath, OnFinished onFinished) {
  return ReadFileAllText(std::move(fullPath), Encoding::UTF8, std::move(onFinished));
}

// The parameters are taken by value because they must live in the routine's frame across the wait;
// references to the caller's strings could be gone by the time it resumes.
engine::Routine ZNLocalUtils::ReadFileAllText(std::string fullPath, Encoding encoding, OnFinished onFinished) {
  if (IsUrl(fullPath)) {
    auto request = engine::WebRequest::Get(fullPath);
    request->Send();
    co_await engine::WaitForAsync(request);
    std::string text;
    if (request->isNetworkError()) {
      Log::Warning("ReadFileAllText: " + fullPath + " failed: " + request->error());
    } else {
      const auto& data = request->data();
      text = Decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), encoding);
    }
    // After a network error the callback still runs, with an empty text, whereas the disk branch
    // below ends without calling it when the file cannot be read.
    if (onFinished) onFinished(text);
    co_return;
  }
  auto bytes = ReadLocal(fullPath);
  if (!bytes) co_return;
  if (onFinished) onFinished(Decode(*bytes, encoding));
}

std::string ZNLocalUtils::ReadStreamingAssetsFileAllText(const std::string& path) {
  auto full = StreamingPath(path, "ReadStreamingAssetsFileAllText");
  return full ? ReadFileAllText(*full) : std::string();
}

engine::Routine ZNLocalUtils::ReadStreamingAssetsFileAllText(std::string path, OnFinished onFinished) {
  auto full = StreamingPath(path, "ReadStreamingAssetsFileAllText");
  // A refused path ends the routine without a callback, so code waiting for the text must not rely
  // on being called.
  if (!full) co_return;
  co_await ReadFileAllText(*full, std::move(onFinished));
}

Json ZNLocalUtils::ReadStreamingAssetsPlist(const std::string& path) {
  auto bytes = ReadStreamingBytes(path, "ReadStreamingAssetsPlist");
  Json root = bytes ? ParsePlist(*bytes, path) : Json();
  if (root.is_object()) return root;
  // Read and parse failures were already logged further down and arrive here as null; only a root
  // of another kind needs its own message.
  if (!root.is_null()) Log::Error("ReadStreamingAssetsPlist: " + path + " does not hold a dictionary");
  return Json::object();
}

Json ZNLocalUtils::ReadStreamingAssetsPlistArray(const std::string& path) {
  auto bytes = ReadStreamingBytes(path, "ReadStreamingAssetsPlistArray");
  Json root = bytes ? ParsePlist(*bytes, path) : Json();
  if (root.is_array()) return root;
  if (!root.is_null()) Log::Error("ReadStreamingAssetsPlistArray: " + path + " does not hold an array");
  return Json::array();
}

std::vector<std::string> ZNLocalUtils::QueryAllFilePaths(const std::string& rootDir, bool needMeta,
                                                         const std::vector<std::string>& excludeDir) {
  // The listed paths start with rootDir as it was given, so a relative root yields relative paths.
  std::vector<std::string> paths;
  WalkFolder(rootDir, needMeta, excludeDir, paths);
  return paths;
}

std::string ZNLocalUtils::CreateFileName(const std::string& path, int no, const std::string& suffix, int minDigits) {
  // "shot_", 7, ".png" and 3 make the pattern "shot_{0:D3}.png" and the name "shot_007.png". The
  // formatter takes at most two digits after D, so a negative minDigits or one above 99 is refused
  // with an error.
  const std::string pattern = path + "{0:D" + std::to_string(minDigits) + "}" + suffix;
  std::string error;
  auto name = FormatOneNumber(pattern, no, error);
  if (!name) {
    Log::Error("CreateFileName: the pattern \"" + pattern + "\" cannot be formatted: " + error);
    return "";
  }
  return *name;
}

KPFramework::BetterList<std::string> ZNLocalUtils::CreateFileList(const std::string& path, int count,
                                                                  const std::string& suffix, int startNo,
                                                                  int minDigits) {
  KPFramework::BetterList<std::string> list;
  // count is the last number and not an amount: startNo 3 and count 5 give three names. The
  // difference is taken in 64 bits, as it can exceed an int; a start behind count gives an empty
  // list.
  const long long items = static_cast<long long>(count) - startNo + 1;
  if (items > kMaxFileListCount) {
    Log::Error("CreateFileList: " + std::to_string(items) + " names asked, at most " +
               std::to_string(kMaxFileListCount) + " are made");
    return list;
  }
  // The counter is wider than int so that the loop can end when count is INT_MAX. A name that
  // cannot be formatted is added as an empty text, which keeps one entry per number.
  for (long long no = startNo; no <= count; ++no) list.Add(CreateFileName(path, static_cast<int>(no), suffix, minDigits));
  return list;
}

Vector2 ZNLocalUtils::ParsePositionString(const std::string& str) {
  const std::size_t comma = str.find(',');
  // A comma at position 0 leaves no room for the skipped first character; comma - 1 below would
  // wrap around to a huge length.
  if (comma == std::string::npos || comma == 0) return Vector2::zero;
  const float x = ParseNumberOrZero(std::string_view(str).substr(1, comma - 1));
  const std::size_t yStart = comma + 1;
  // Everything between the first comma and the last character is the y text. "(3,4)" gives 3 and
  // 4, but in "(1,2,3)" y would be "2,3", which is not one number and reads as 0;
  // ParseVector2String takes the 2 there.
  const float y = yStart < str.size() ? ParseNumberOrZero(std::string_view(str).substr(yStart, str.size() - yStart - 1))
                                      : 0.f;
  return {x, y};
}

Vector2 ZNLocalUtils::ParseVector2String(const std::string& str) {
  const auto v = ParseVectorText(str, 2);
  return {v[0], v[1]};
}

Vector3 ZNLocalUtils::ParseVector3String(const std::string& str) {
  const auto v = ParseVectorText(str, 3);
  return {v[0], v[1], v[2]};
}

namespace {
// Walks one object level per key and returns a pointer into o, so it is valid only while o lives
// unchanged. No keys give o itself. A missing key or a step into something that is not an object
// gives nullptr, while a stored null is returned as a value.
const Json* FollowKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* current = &o;
  for (const std::string& key : keys) {
    if (!current->is_object()) return nullptr;
    auto it = current->find(key);
    if (it == current->end()) return nullptr;
    current = &*it;
  }
  return current;
}

// Only for log texts: the keys "a" and "b" become "a/b".
std::string KeyPath(const std::vector<std::string>& keys) {
  std::string path;
  for (const std::string& k : keys) path += (path.empty() ? "" : "/") + k;
  return path;
}
}  // namespace

Json ZNLocalUtils::ReadDictObjectByKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* value = FollowKeys(o, keys);
  // The value is copied, so the result is independent of o. A missing value and a stored null look
  // the same.
  return value ? *value : Json();
}

std::string ZNLocalUtils::ReadDictStringByKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* value = FollowKeys(o, keys);
  // Absent or null is an accepted case and stays silent; only a value of the wrong type is logged.
  if (!value || value->is_null()) return "";
  if (!value->is_string()) {
    Log::Error("ReadDictStringByKeys: the value at \"" + KeyPath(keys) + "\" is not a text");
    return "";
  }
  return value->get<std::string>();
}

float ZNLocalUtils::ReadDictFloatByKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* value = FollowKeys(o, keys);
  if (!value || value->is_null()) return 0.f;
  // Whole numbers are accepted here too and converted; a number written as text is not.
  if (!value->is_number()) {
    Log::Error("ReadDictFloatByKeys: the value at \"" + KeyPath(keys) + "\" is not a number");
    return 0.f;
  }
  return value->get<float>();
}

int ZNLocalUtils::ReadDictIntByKeys(const Json& o, const std::vector<std::string>& keys) {
  const Json* value = FollowKeys(o, keys);
  if (!value || value->is_null()) return 0;
  if (value->is_number_integer()) {
    // Unsigned values are compared in their own type, because a very large one would turn negative
    // as a signed 64-bit number and slip through. 3000000000 fits in 64 bits but not in an int, so
    // it is logged and gives 0. A real such as 3.0 ends there as well.
    if (value->is_number_unsigned() ? value->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                                    : (value->get<std::int64_t>() >= INT_MIN && value->get<std::int64_t>() <= INT_MAX))
      return static_cast<int>(value->get<std::int64_t>());
  }
  Log::Error("ReadDictIntByKeys: the value at \"" + KeyPath(keys) + "\" is not an int");
  return 0;
}

// The buffer comes from malloc and belongs to the caller, who must hand it to ReleaseAnsi, not to
// delete. It is null when the allocation fails. The bytes are copied as they are, without
// conversion.
char* ZNLocalUtils::CreateAnsi(const std::string& text) {
  auto* buffer = static_cast<char*>(std::malloc(text.size() + 1));
  if (!buffer) return nullptr;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return buffer;
}

void ZNLocalUtils::ReleaseAnsi(char* buffer) { std::free(buffer); }

// Reads up to the first zero byte and leaves the buffer with its owner.
std::string ZNLocalUtils::AnsiToStr(const char* buffer) { return buffer ? std::string(buffer) : std::string(); }

int ZNLocalUtils::CheckAvailableSpace() {
  std::error_code ec;
  const fs::space_info info = fs::space(engine::Paths::persistentDataPath(), ec);
  if (ec) {
    Log::Error("CheckAvailableSpace: " + ec.message());
    return -1;
  }
  // Counts the space available to this process and drops the part of a MiB that is left over. The
  // limit to INT_MAX below keeps a very large disk from turning into a negative number.
  const std::uintmax_t mib = info.available / (1024 * 1024);
  return mib > static_cast<std::uintmax_t>(INT_MAX) ? INT_MAX : static_cast<int>(mib);
}

// ---------------------------------------------------------- small utilities

std::string ZNLocalUtils::GetSystemYMDHMS() {
  return TollbrookMain::Extensions::GetTamselDateString(std::chrono::system_clock::now());
}

std::string ZNLocalUtils::GetSystemYMD() {
  const std::string full = GetSystemYMDHMS();
  // Removes the last six characters, so it depends on the full text ending in a time part of
  // exactly that length.
  return full.substr(0, full.size() - 6);
}

int ZNLocalUtils::RandomInt(int count) { return engine::Random::Range(0, count); }

// Stores the time of the last accepted click for each key. A refused click does not move that
// time, so with t = 1 and a tap every 0.3 s the taps at 0 and 1.2 pass and those between are
// refused. The interval must be exceeded, not just reached.
bool ZNLocalUtils::CanClick(const std::string& key, float t) {
  const double now = engine::Time::realtimeSinceStartup();
  auto it = s_canClickLastTimeMap.find(key);
  if (it != s_canClickLastTimeMap.end() && !(now - it->second > t)) return false;
  s_canClickLastTimeMap[key] = now;
  return true;
}

std::string ZNLocalUtils::Md5(const std::string& input) {
  // The encoding is part of the result: another choice may change the digest of texts outside
  // ASCII.
  return TAMSEL::CryptUtils::Md5(input, TAMSEL::Encoding::ASCII);
}

namespace {
// dpi / 160, or 1 while the screen reports no density.
float DpScale() {
  const float dpi = engine::Screen::dpi();
  // 320 dpi gives 2, so 10 dp are 20 pixels. The fallback to 1 also keeps Pixel2Dp from dividing
  // by zero.
  return dpi == 0.f ? 1.f : dpi / 160.f;
}
}  // namespace

float ZNLocalUtils::Dp2Pixel(float dp) { return dp * DpScale(); }
Vector2 ZNLocalUtils::Dp2Pixel(const Vector2& dp) { return dp * DpScale(); }
Vector3 ZNLocalUtils::Dp2Pixel(const Vector3& dp) { return dp * DpScale(); }
float ZNLocalUtils::Pixel2Dp(float pixel) { return pixel / DpScale(); }
Vector2 ZNLocalUtils::Pixel2Dp(const Vector2& pixel) { return pixel / DpScale(); }
Vector3 ZNLocalUtils::Pixel2Dp(const Vector3& pixel) { return pixel / DpScale(); }

// ------------------------------------------------------- geometry and colour

bool ZNLocalUtils::ClosestPointOnLine(Vector2 linePt1, Vector2 linePt2, Vector2 point, Vector2& retPoint, float& d) {
  // In the frame with its origin at linePt1 and its x axis along the segment.
  const float angle = CalcIncludedAngle(Vector2::right, linePt2 - linePt1) * Mathf::Deg2Rad;
  // The terms below turn the point by the negative angle: px is the distance along the segment and
  // py the distance to its side.
  const float c = std::cos(angle), s = std::sin(angle);
  const Vector2 rel = point - linePt1;
  const float px = rel.x * c + rel.y * s;
  const float py = -rel.x * s + rel.y * c;
  const float length = (linePt2 - linePt1).magnitude();
  // True exactly for 0 < px <= length, when the foot of the perpendicular lies on the segment. For
  // the segment (0,0) to (10,0), point (3,4) gives d = 4 and (3,0). Point (-3,4) falls through to
  // the nearer end with d = 5, and the function returns false. A segment of length 0 takes that
  // branch as well.
  if ((px > 0.f) != (px > length)) {
    d = std::fabs(py);
    retPoint = linePt1 + Vector2(px * c, px * s);
    return true;
  }
  const float d1 = Vector2::Distance(point, linePt1), d2 = Vector2::Distance(point, linePt2);
  if (d1 < d2) {
    d = d1;
    retPoint = linePt1;
  } else {
    d = d2;
    retPoint = linePt2;
  }
  return false;
}

// Counts the edges crossed to the left of the point; an odd number means inside. In the square
// from (0,0) to (4,4), point (1,2) passes only the edge at x = 0 and is inside, while (5,2) passes
// two and is outside. An empty polygon never enters the loop.
bool ZNLocalUtils::IsPointInPoly(Vector2 testPoint, const std::vector<Vector2>& poly) {
  bool inside = false;
  const std::size_t n = poly.size();
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vector2 pi = poly[i], pj = poly[j];
    // One end is compared with <= and the other with >, so a corner shared by two edges is not
    // counted twice. Horizontal edges never match, which keeps the divisor below from being zero.
    if ((pi.y <= testPoint.y && pj.y > testPoint.y) || (pi.y > testPoint.y && pj.y <= testPoint.y)) {
      const float crossX = pi.x + (pi.y - testPoint.y) * (pj.x - pi.x) / (pi.y - pj.y);
      if (testPoint.x > crossX) inside = !inside;
    }
  }
  return inside;
}

// Returns a signed value, not a yes or no: twice the area of the triangle the three points form.
// It is 0 on the endless line through start and end, and positive to the left of that direction:
// for (0,0) to (4,0), point (1,1) gives 4.
float ZNLocalUtils::IsPointOnLine(Vector2 p, Vector2 start, Vector2 end) {
  return (start.x - p.x) * (end.y - p.y) - (start.y - p.y) * (end.x - p.x);
}

// Treats both pairs as endless lines, so the result may lie outside the segments. (0,0)-(4,4) and
// (0,4)-(4,0) have denominator -32 and meet at (2,2). Parallel lines make the denominator 0 and
// the coordinates infinite or NaN, so callers have to exclude them.
Vector2 ZNLocalUtils::CalcLineIntersection(Vector2 p1, Vector2 p2, Vector2 p3, Vector2 p4) {
  const float denominator = (p1.x - p2.x) * (p3.y - p4.y) - (p1.y - p2.y) * (p3.x - p4.x);
  const float a = p1.x * p2.y - p1.y * p2.x;
  const float b = p3.x * p4.y - p3.y * p4.x;
  return {(a * (p3.x - p4.x) - (p1.x - p2.x) * b) / denominator, (a * (p3.y - p4.y) - (p1.y - p2.y) * b) / denominator};
}

// Drops vertices that lie nearly on the line between their neighbours, by walking a linked ring.
// The output is cleared before the input is read, so the two must be different vectors. With a
// positive optimization, fewer than three points leave nothing.
void ZNLocalUtils::OptimizePolygon(const std::vector<Vector2>& inpoints, std::vector<Vector2>& outpoints,
                                   float optimization) {
  outpoints.clear();
  if (inpoints.empty()) return;
  // Sized once and not resized afterwards, because the nodes point at each other inside this
  // vector.
  std::vector<Vector2Node> ring(inpoints.size());
  for (std::size_t i = 0; i < ring.size(); ++i) {
    ring[i].point = inpoints[i];
    ring[i].next = &ring[(i + 1) % ring.size()];
  }
  Vector2Node* first = &ring.front();
  Vector2Node* current = first;
  std::size_t left = ring.size();
  for (;;) {
    Vector2Node* middle = current->next;
    Vector2Node* last = middle->next;
    const Vector2 a = middle->point - current->point, b = last->point - current->point;
    // The cross product is twice the area of the triangle of the three vertices. For (0,0),
    // (2,0.01), (4,0) it is 0.04 in size, so a limit of 0.1 drops the middle one.
    if (std::fabs(a.x * b.y - a.y * b.x) < optimization) {
      current->next = last;  // drop the middle vertex, test again from here
      --left;
      // When the starting vertex itself was dropped, the walk has come full circle and could no
      // longer stop by meeting it.
      if (middle == first || left == 0) break;
      continue;
    }
    current = middle;
    if (current == first) break;
  }
  if (left == 0) return;
  // Output starts at a vertex that is surely still in the ring. If the first input point was
  // dropped, the list begins at the vertex before it.
  const Vector2Node* node = current;
  do {
    outpoints.push_back(node->point);
    node = node->next;
  } while (node != current);
}

// Gives the angle in degrees with a sign, positive counter-clockwise: from right to up is 90, to
// down -90. Exactly opposite vectors have a cross product of 0 and therefore give -180.
float ZNLocalUtils::CalcIncludedAngle(Vector2 from, Vector2 to) {
  const float angle = Vector2::Angle(from, to);
  return from.x * to.y - from.y * to.x > 0.f ? angle : -angle;
}

float ZNLocalUtils::CalcIncludedAngle(Vector3 from, Vector3 to) {
  return CalcIncludedAngle(Vector2(from.x, from.y), Vector2(to.x, to.y));
}

// Lets a value go past its limits by a damped amount. With 12 in 0 to 10, bufferFactor 0.1 and
// damping 0.5, the overshoot is 0.2 of the range, t is 0.4 and the push sin(36 degrees) * 1, so
// the result is about 10.59. It can never exceed 11, because the push is capped at bufferFactor
// times the range.
float ZNLocalUtils::Clamp(float value, float min, float max, float bufferFactor, float damping) {
  const float c = Mathf::Clamp(value, min, max);
  const float over = std::fabs(value - c);
  if (over < 0.001f) return c;
  const float range = std::fabs(max - min);
  // An empty range has no scale for the overshoot, and the division below would be by zero.
  if (range == 0.f) return c;
  // A damping of 0 or less gives the full overshoot at once.
  const float t = damping > 0.f ? std::min(1.f, (over / range) / damping) : 1.f;
  const float push = std::fabs(bufferFactor) * range * std::sin(t * Mathf::PI / 2.f);
  return value > c ? c + push : c - push;
}

float ZNLocalUtils::HighPerformanceSin(float angle) {
  // Converting NaN or infinity to int would be undefined.
  if (!std::isfinite(angle)) return 0.f;
  // The fraction is cut off, so 30.9 reads the entry for 30. fmod keeps the sign, which leaves k
  // between -359 and 359; negative angles use sin(-x) = -sin(x).
  const int k = static_cast<int>(std::fmod(std::trunc(angle), 360.f));
  return k >= 0 ? s_sin_values[k] : -s_sin_values[-k];
}

float ZNLocalUtils::Sqrt(float number) {
  if (number == 0.f) return 0.f;
  const auto i = std::bit_cast<std::int32_t>(number);
  // Subtracting half of the float's bit pattern gives a first guess for 1 / sqrt(number). One
  // Newton step refines it, and multiplying by number turns it into the root. For ordinary
  // positive numbers the result is close but not exact, so it should not be compared for equality.
  const std::uint32_t bits = 0x5F375A86u - static_cast<std::uint32_t>(i >> 1);
  float y = std::bit_cast<float>(bits);
  y = y * (1.5f - 0.5f * number * y * y);
  return number * y;
}

Color ZNLocalUtils::Hue2RGB(float hue, float alpha) {
  // Whole degrees only, and the sign is dropped, so -90 gives the same colour as 90. A hue that is
  // not finite counts as 0, which is red.
  const int h = std::isfinite(hue) ? static_cast<int>(std::fmod(std::fabs(hue), 360.f)) : 0;
  const int sector = h / 60;
  // The position inside the 60-degree sector, from 0 to just below 1. Hue 90 is sector 1 with f =
  // 0.5 and gives (0.5, 1, 0).
  const float f = static_cast<float>(h - 60 * sector) / 60.f;
  const float q = 1.f - f;
  switch (sector) {
    case 0: return {1.f, f, 0.f, alpha};
    case 1: return {q, 1.f, 0.f, alpha};
    case 2: return {0.f, 1.f, f, alpha};
    case 3: return {0.f, q, 1.f, alpha};
    case 4: return {f, 0.f, 1.f, alpha};
    default: return {1.f, 0.f, q, alpha};
  }
}

float ZNLocalUtils::RGB2Hue(const Color& color) {
  const float mx = std::max({color.r, color.g, color.b});
  const float mn = std::min({color.r, color.g, color.b});
  // Grey has no hue; returning 0 here also avoids dividing by a delta of zero.
  if (mx == mn) return 0.f;
  const float delta = mx - mn;
  // The largest channel selects the part of the circle. With red largest and less green than blue
  // the term is negative, and 360 brings it back into range: (1, 0, 0.5) gives -30 + 360 = 330.
  if (mx == color.r) return 60.f * (color.g - color.b) / delta + (color.g < color.b ? 360.f : 0.f);
  if (mx == color.g) return 60.f * (color.b - color.r) / delta + 120.f;
  return 60.f * (color.r - color.g) / delta + 240.f;
}

// Afterwards the first CanClick for any key is accepted again.
void ZNLocalUtils::ResetLocalUtils() { s_canClickLastTimeMap.clear(); }
