/*
 * Reads texts and plists from disk, web addresses and the packaged folder, and also makes file
 * names, folder listings and writable folders. A read first gets raw bytes, through a web request
 * if the path holds "://" and from disk otherwise. Text then goes through Decode, while plists go
 * through ParsePlist and FromPlist to become JSON. Paths in the packaged folder must first pass
 * StreamingPath. A failed blocking read gives empty text or an empty JSON container, so callers
 * learn the reason only from the log.
 */
#include "shell/ZNFileUtils.h"

#include <plist/plist.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "engine/assets/Resources.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/net/WebRequest.h"

namespace fs = std::filesystem;
using engine::Json;
using engine::Log;

namespace {

// Limits the blocking reads only; the routine readers wait without it. The warning in
// FetchBlocking spells out the 10 s by hand, so the two must change together.
constexpr double kWebReadTimeoutSeconds = 10.0;
constexpr int kMaxFileListCount = 1000000;
// Bounds the recursion of FromPlist, where each nested array or dictionary takes another stack
// frame.
constexpr int kMaxPlistDepth = 256;

// ---- Text decoding ----

void AppendUtf8(std::string& out, std::uint32_t cp) {
  // The value's range picks one to four bytes: the first carries the length in its top bits, each
  // later one carries six bits. U+20AC takes the three-byte branch and becomes E2 82 AC.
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
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    // The top bits of the first byte tell how many bytes follow: 110 means one, 1110 two, 11110
    // three. A stray continuation byte or a value from F8 up gives -1 and counts as broken.
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    bool ok = extra >= 0;
    std::uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; ok && k <= extra; ++k) {
      // A sequence cut off by the end of the input is broken too.
      if (i + k >= in.size()) {
        ok = false;
        break;
      }
      const auto cc = static_cast<unsigned char>(in[i + k]);
      if ((cc & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (ok && ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) ||
               (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF))
      ok = false;
    if (ok) {
      out.append(in.substr(i, static_cast<std::size_t>(extra) + 1));
      i += static_cast<std::size_t>(extra) + 1;
    } else {
      AppendUtf8(out, kReplacement);
      // Only one byte is skipped, so a good character behind a broken start survives: E2 41
      // becomes U+FFFD followed by "A".
      ++i;
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::string_view in, bool bigEndian) {
  std::string out;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  std::size_t i = 0;
  for (; i + 1 < in.size(); i += 2) {
    std::uint32_t u = unit(i);
    // A high and a low surrogate join into one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200
    // = U+1F600. The extra step of 2, together with the loop's own, passes both units.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < in.size()) {
      std::uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD. The unit after it has not been consumed and
    // is looked at by itself in the next round.
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  if (i < in.size()) AppendUtf8(out, kReplacement);  // an odd last byte
  return out;
}

// Bytes to UTF-8 text. A byte order mark decides over the given encoding.
std::string Decode(std::string_view bytes, TAMSEL::Encoding encoding) {
  // The mark is cut off, so it does not turn up as an invisible first character of the text.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return CleanUtf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(bytes.substr(2), true);
  switch (encoding) {
    case TAMSEL::Encoding::ASCII: {
      std::string out(bytes);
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
  auto request = engine::WebRequest::Get(url);
  request->set_allowLocalFiles(true);  // the packaged folder is a file:// address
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
  std::error_code ec;
  // With the error code argument nothing is thrown. A path that cannot be examined gives false and
  // is reported as not existing, and so is a folder.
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
  if (!engine::Resources::IsSafeRelativePath(path)) {
    Log::Error(std::string(what) + ": refused path \"" + path + "\"");
    return std::nullopt;
  }
  const std::string root = engine::Paths::streamingAssetsPath();
  // With an empty root the result would be "/" + path, an absolute path outside the packaged
  // folder.
  if (root.empty()) {
    Log::Error(std::string(what) + ": the packaged data folder is not set");
    return std::nullopt;
  }
  return root + "/" + path;
}

// The raw bytes of a packaged file (web or disk).
std::optional<std::string> ReadStreamingBytes(const std::string& path, const char* what) {
  auto full = StreamingPath(path, what);
  if (!full) return std::nullopt;
  return IsUrl(*full) ? FetchBlocking(*full) : ReadLocal(*full);
}

// Puts one number into a pattern. {0} and {0:Dn} stand for the number, with n as the least count
// of digits, and {{ and }} are literal braces. Anything else in braces gives nullopt with the
// reason in error. "img{0:D3}.png" with 7 becomes "img007.png".
std::optional<std::string> FormatOneNumber(std::string_view pattern, int no, std::string& error) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // The brace that closes an item does not arrive here, because i is moved onto it after the
    // number is written. What is seen here is an escaped pair or a mistake.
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
    // There is just one number to insert, so 0 is the only valid index.
    if (index != "0") {
      error = "the item \"{" + std::string(item) + "}\"";
      return std::nullopt;
    }
    int digits = 0;
    if (!format.empty()) {
      if (format.front() != 'D' && format.front() != 'd') {
        error = "the format \"" + std::string(format) + "\"";
        return std::nullopt;
      }
      const std::string_view precision = format.substr(1);
      // At most two digits are accepted, which keeps the padding to 99 places. A bare "D" is valid
      // and means no padding.
      if (precision.size() > 2 ||
          !std::all_of(precision.begin(), precision.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        error = "the format \"" + std::string(format) + "\"";
        return std::nullopt;
      }
      for (char ch : precision) digits = digits * 10 + (ch - '0');
    }
    // The wider type lets the smallest int be negated without overflow.
    const long long value = no;
    std::string number = std::to_string(value < 0 ? -value : value);
    // The sign is not counted as a digit: -5 with D3 gives "-005".
    if (static_cast<int>(number.size()) < digits) number.insert(0, static_cast<std::size_t>(digits) - number.size(), '0');
    if (value < 0) out += '-';
    out += number;
    i = close;
  }
  return out;
}

// ---- Plist to JSON ----

std::string PlistDateText(std::int32_t sec, std::int32_t usec) {
  // Plist dates count from 2001-01-01 00:00:00 UTC.
  constexpr std::int64_t kFrom1970 = 978307200;
  std::int64_t total = kFrom1970 + sec;
  std::int64_t days = total / 86400, rest = total % 86400;
  // Division rounds towards zero, so times before 1970 need correcting. A total of -1 gives day 0
  // and rest -1, which becomes day -1 and rest 86399, that is 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
  std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), rest / 3600,
                                 rest / 60 % 60, rest % 60);
  // Whole seconds get no fraction; 500000 microseconds add ".500000".
  if (usec > 0) text += fmt::format(".{:06}", usec);
  return text + "Z";
}

// Copies a node and everything below it into JSON. The plist tree is only read here and stays
// owned by ParsePlist. A null node or a type without a case becomes null.
Json FromPlist(plist_t node, int depth) {
  if (!node) return nullptr;
  // Only the branch that is too deep turns into null; its siblings are still converted.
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
      // This pointer belongs to the node, so the text is copied and not freed. The key text in the
      // next case is allocated for the caller and must be freed.
      const char* s = plist_get_string_ptr(node, &length);
      return s ? std::string(s, length) : std::string();
    }
    case PLIST_KEY: {
      char* s = nullptr;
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
      // The iterator is passed by value and does not turn null at the end. The end shows as a null
      // value, so the break is what leaves this loop.
      while (it) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        // The key is copied into the object here, so it can be freed right after. If a key came
        // twice, the later value would replace the earlier one.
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
  // The parser takes a 32-bit length, so a larger size would be cut short by the cast below.
  if (bytes.size() > UINT32_MAX) {
    Log::Error("ReadStreamingAssetsPlist: " + path + " is too large");
    return nullptr;
  }
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
  if (!root) {
    Log::Error("ReadStreamingAssetsPlist: " + path + " is not a plist");
    return nullptr;
  }
  // The tree is freed on leaving the function, also if the conversion throws. The returned JSON
  // holds copies and does not depend on it.
  std::unique_ptr<void, void (*)(plist_t)> owner(root, plist_free);
  return FromPlist(root, 0);
}

void WalkFolder(const std::string& dir, bool needMeta, const std::vector<std::string>& excludeDir,
                std::vector<std::string>& out) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return;
  // An entry matches the end of the path, not a whole folder name: "temp" leaves out "/a/temp" and
  // also "/a/mytemp". The starting folder is tested too. An empty entry would match everything and
  // is passed over.
  for (const std::string& ex : excludeDir)
    if (!ex.empty() && dir.size() >= ex.size() && dir.compare(dir.size() - ex.size(), ex.size(), ex) == 0) return;

  std::vector<std::string> files, folders;
  // Both the start and the step report errors through ec instead of throwing. An error ends the
  // listing of this folder, and the entries found so far are kept.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string path = (fs::path(dir) / it->path().filename()).string();
    const fs::file_status link = it->symlink_status(ec);
    if (ec) break;
    // The link itself was examined, not its target. Staying out of linked folders prevents an
    // endless walk when a link points back to a parent; a link to a file, or to nothing, is listed
    // as a file.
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
  // The order of a directory iterator is unspecified, so sorting makes the result repeatable. A
  // folder's own files come before those of its subfolders.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());

  static const std::string kMeta = ".meta";
  for (const std::string& file : files) {
    const bool isMeta = file.size() >= kMeta.size() && file.compare(file.size() - kMeta.size(), kMeta.size(), kMeta) == 0;
    if (isMeta) {
      if (!needMeta) continue;
      // Even when .meta files are wanted, those that belong to a folder are left out: "art.meta"
      // beside the folder "art" is dropped, "a.png.meta" stays.
      std::error_code metaError;
      if (fs::is_directory(file.substr(0, file.size() - kMeta.size()), metaError)) continue;
    }
    out.push_back(file);
  }
  for (const std::string& folder : folders) WalkFolder(folder, needMeta, excludeDir, out);
}

std::string FolderBelowPersistent(const std::string& folder, const char* what) {
  // Trailing slashes are removed only from the copy that is checked; the returned path keeps them.
  // An empty folder skips the check and means the persistent folder itself.
  std::string check = folder;
  while (!check.empty() && check.back() == '/') check.pop_back();
  if (!check.empty() && !engine::Resources::IsSafeRelativePath(check)) {
    Log::Error(std::string(what) + ": refused folder \"" + folder + "\"");
    return "";
  }
  const std::string path = engine::Paths::persistentDataPath() + "/" + folder;
  std::error_code ec;
  // Folders that already exist are no error. If creation fails, the path is still returned, so
  // only a refused folder gives an empty string.
  fs::create_directories(path, ec);
  if (ec) Log::Error(std::string(what) + ": could not create " + path + ": " + ec.message());
  return path;
}

}  // namespace

// ------------------------------------------------------------ files and texts

std::string ZNFileUtils::GetWritableFolderPath(const std::string& folder) {
  return FolderBelowPersistent(folder, "GetWritableFolderPath");
}

// Gives the same place as GetWritableFolderPath for the same name; only the name in the log
// differs. Cached and lasting files therefore need different folder names.
std::string ZNFileUtils::GetCachesFolderPath(const std::string& folder) {
  return FolderBelowPersistent(folder, "GetCachesFolderPath");
}

std::string ZNFileUtils::ReadFileAllText(const std::string& fullPath) {
  return ReadFileAllText(fullPath, Encoding::UTF8);
}

std::string ZNFileUtils::ReadFileAllText(const std::string& fullPath, Encoding encoding) {
  auto bytes = IsUrl(fullPath) ? FetchBlocking(fullPath) : ReadLocal(fullPath);
  // An empty file and a failed read both give an empty string.
  return bytes ? Decode(*bytes, encoding) : std::string();
}

engine::Routine ZNFileUtils::ReadFileAllText(std::string fullPath, OnFinished onFinished) {
  return ReadFileAllText(std::move(fullPath), Encoding::UTF8, std::move(onFinished));
}

// The path is taken by value because the coroutine keeps its parameters across the wait, when a
// caller's string may be gone.
engine::Routine ZNFileUtils::ReadFileAllText(std::string fullPath, Encoding encoding, OnFinished onFinished) {
  if (IsUrl(fullPath)) {
    auto request = engine::WebRequest::Get(fullPath);
    request->set_allowLocalFiles(true);
    request->Send();
    co_await engine::WaitForAsync(request);
    std::string text;
    if (request->isNetworkError()) {
      Log::Warning("ReadFileAllText: " + fullPath + " failed: " + request->error());
    } else {
      const auto& data = request->data();
      text = Decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), encoding);
    }
    // The callback runs after a network error too, then with an empty text.
    if (onFinished) onFinished(text);
    co_return;
  }
  auto bytes = ReadLocal(fullPath);
  // A local file is read at once, without waiting. If it cannot be read, the routine ends and the
  // callback is not called, unlike the web branch.
  if (!bytes) co_return;
  if (onFinished) onFinished(Decode(*bytes, encoding));
}

std::string ZNFileUtils::ReadStreamingAssetsFileAllText(const std::string& path) {
  auto full = StreamingPath(path, "ReadStreamingAssetsFileAllText");
  return full ? ReadFileAllText(*full) : std::string();
}

engine::Routine ZNFileUtils::ReadStreamingAssetsFileAllText(std::string path, OnFinished onFinished) {
  auto full = StreamingPath(path, "ReadStreamingAssetsFileAllText");
  // A refused path also ends the routine without calling the callback.
  if (!full) co_return;
  co_await ReadFileAllText(*full, std::move(onFinished));
}

Json ZNFileUtils::ReadStreamingAssetsPlist(const std::string& path) {
  auto bytes = ReadStreamingBytes(path, "ReadStreamingAssetsPlist");
  Json root = bytes ? ParsePlist(*bytes, path) : Json();
  if (root.is_object()) return root;
  // Null stands for a read or parse failure that was logged on the way, so only a plist of another
  // kind is reported here.
  if (!root.is_null()) Log::Error("ReadStreamingAssetsPlist: " + path + " does not hold a dictionary");
  return Json::object();
}

Json ZNFileUtils::ReadStreamingAssetsPlistArray(const std::string& path) {
  auto bytes = ReadStreamingBytes(path, "ReadStreamingAssetsPlistArray");
  Json root = bytes ? ParsePlist(*bytes, path) : Json();
  if (root.is_array()) return root;
  if (!root.is_null()) Log::Error("ReadStreamingAssetsPlistArray: " + path + " does not hold an array");
  return Json::array();
}

std::vector<std::string> ZNFileUtils::QueryAllFilePaths(const std::string& rootDir, bool needMeta,
                                                         const std::vector<std::string>& excludeDir) {
  std::vector<std::string> paths;
  WalkFolder(rootDir, needMeta, excludeDir, paths);
  return paths;
}

std::string ZNFileUtils::CreateFileName(const std::string& path, int no, const std::string& suffix, int minDigits) {
  // Path and suffix become part of the pattern, so braces in them are read as items or escapes.
  // "img/a", 7, ".png" and 3 digits give "img/a007.png". A minDigits below 0 or above 99 cannot be
  // formatted and gives an empty name.
  const std::string pattern = path + "{0:D" + std::to_string(minDigits) + "}" + suffix;
  std::string error;
  auto name = FormatOneNumber(pattern, no, error);
  if (!name) {
    Log::Error("CreateFileName: the pattern \"" + pattern + "\" cannot be formatted: " + error);
    return "";
  }
  return *name;
}

KPFramework::BetterList<std::string> ZNFileUtils::CreateFileList(const std::string& path, int count,
                                                                  const std::string& suffix, int startNo,
                                                                  int minDigits) {
  KPFramework::BetterList<std::string> list;
  // count is the last number, not the amount of names: startNo 3 and count 5 give 3, 4 and 5. A
  // count below startNo gives an empty list. The wide type keeps the subtraction from overflowing.
  const long long items = static_cast<long long>(count) - startNo + 1;
  if (items > kMaxFileListCount) {
    Log::Error("CreateFileList: " + std::to_string(items) + " names asked, at most " +
               std::to_string(kMaxFileListCount) + " are made");
    return list;
  }
  // The wide counter can step past the largest int and end the loop. A name that cannot be
  // formatted is still added, as an empty string.
  for (long long no = startNo; no <= count; ++no) list.Add(CreateFileName(path, static_cast<int>(no), suffix, minDigits));
  return list;
}

int ZNFileUtils::CheckAvailableSpace() {
  std::error_code ec;
  const fs::space_info info = fs::space(engine::Paths::persistentDataPath(), ec);
  if (ec) {
    Log::Error("CheckAvailableSpace: " + ec.message());
    return -1;
  }
  // Whole MiB, rounded down, so less than 1 MiB gives 0, while -1 means the space could not be
  // read.
  const std::uintmax_t mib = info.available / (1024 * 1024);
  return mib > static_cast<std::uintmax_t>(INT_MAX) ? INT_MAX : static_cast<int>(mib);
}

