/*
 * Packs assets and scenes into one container and loads them back: a header, a JSON index, then the
 * blobs end to end. Encoding places the blobs first, because the index records where each one
 * landed. Opening runs the other way: Parse checks header and index against the real length, Open
 * refuses a name that is already loaded and registers the bundle, and a blob is read and inflated
 * when a load asks for it. The parsed state sits in a shared Data object, which the resolvers
 * given to documents also hold, so it can outlive its AssetBundle. References that a bundle cannot
 * satisfy go to the other registered bundles, then to the built-in resources.
 */
#include "engine/assets/AssetBundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <typeindex>

#include "engine/assets/Document.h"
#include "engine/assets/Resources.h"
#include "engine/assets/Serialization.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/core/Text.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

namespace bf = bundle_format;

// A file this large is refused before it is read.
constexpr std::uint64_t kMaxFileLength = 2ull << 30;

using engine::Lower;

// Low byte first whatever the host's byte order: 0x01020304 is written as 04 03 02 01, and GetLE
// reads it back the same way.
void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// Counts bytes read through file descriptors; bundles held in memory add nothing. Being atomic, it
// loses no increments when several threads read.
std::atomic<std::uint64_t> fileBytesRead{0};

// The caller must make sure that at + bytes stays inside `in`. The cast through unsigned char
// matters: a plain char of 0x80 or more may be negative, and widening it would set all the higher
// bits of v.
std::uint64_t GetLE(const std::string& in, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return v;
}

// compressBound gives the worst case, so the buffer is large enough for any input. compress2 then
// overwrites `size` with the length it really wrote, and the resize cuts off the rest. Null means
// zlib reported an error; the encoder then stores the bytes raw.
std::optional<std::string> Deflate(const std::string& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), bf::kDeflateLevel) != Z_OK)
    return std::nullopt;
  out.resize(size);
  return out;
}

// `offset` counts from the end of the index, not from the start of the file. `length` is what is
// stored and `originalLength` what a load must yield; the two must be equal when `deflated` is
// false.
struct Blob {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint64_t originalLength = 0;
  bool deflated = false;
};

Json BlobJson(Json entry, const Blob& b) {
  entry["offset"] = b.offset;
  entry["length"] = b.length;
  entry["originalLength"] = b.originalLength;
  entry["deflated"] = b.deflated;
  return entry;
}

struct AssetIndexEntry {
  std::string path;  // lower case
  std::string extension;
  std::string type;
  std::string file;  // as written; may be empty
  Blob blob;
};

// Scenes are looked up by `name`, which must be unique within the bundle; `path` serves listings,
// document sources and log lines.
struct SceneIndexEntry {
  std::string name;
  std::string path;
  Blob blob;
};

// Reads fields of an index entry, remembering the first problem.
struct IndexReader {
  // ReadBlob wraps a field's message in its own, so a caller sees for instance: asset a/b.png:
  // "offset" must be a whole number.
  std::string error;
  bool Text(const Json& o, const char* key, std::string& out) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return Fail(std::string("\"") + key + "\" must be a text");
    out = it->get<std::string>();
    return true;
  }
  // Negative numbers and those written with a fraction are refused, so -1 cannot turn into a huge
  // offset by conversion.
  bool Number(const Json& o, const char* key, std::uint64_t& out) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_number_unsigned()) return Fail(std::string("\"") + key + "\" must be a whole number");
    out = it->get<std::uint64_t>();
    return true;
  }
  bool Flag(const Json& o, const char* key, bool& out) {
    auto it = o.find(key);
    if (it == o.end() || !it->is_boolean()) return Fail(std::string("\"") + key + "\" must be true or false");
    out = it->get<bool>();
    return true;
  }
  bool ReadBlob(const Json& o, Blob& b, std::uint64_t dataSize, const std::string& what) {
    if (!Number(o, "offset", b.offset) || !Number(o, "length", b.length) ||
        !Number(o, "originalLength", b.originalLength) || !Flag(o, "deflated", b.deflated))
      return Fail(what + ": " + error);
    // Subtracting instead of adding offset and length avoids wrap-around for huge values, and the
    // first test keeps the subtraction from going below zero. With dataSize 100, offset 90 and
    // length 20, the check is 20 > 10 and fails.
    if (b.offset > dataSize || b.length > dataSize - b.offset)
      return Fail(what + ": data (offset " + std::to_string(b.offset) + ", length " + std::to_string(b.length) +
                  ") lies outside the file");
    // Inflating allocates a buffer of the declared size up front, so that size has to be limited
    // here, while the index is being read.
    if (b.originalLength > bf::kMaxAssetLength)
      return Fail(what + ": declared size " + std::to_string(b.originalLength) + " exceeds the limit of " +
                  std::to_string(bf::kMaxAssetLength) + " bytes");
    if (!b.deflated && b.length != b.originalLength)
      return Fail(what + ": stored length " + std::to_string(b.length) + " differs from its size " +
                  std::to_string(b.originalLength));
    return true;
  }
  bool Fail(std::string why) {
    error = std::move(why);
    return false;
  }
};

// The last extension of a path's file name ("a/b.lua.txt" -> "a/b.lua"), or npos.
std::size_t ExtensionDot(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::size_t dot = path.rfind('.');
  // Neither a dot in a directory name nor one that starts the file name counts: "a.b/c" and
  // "a/.cfg" both give npos.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
      dot == (slash == std::string::npos ? 0 : slash + 1))
    return std::string::npos;
  return dot;
}

void EnsureManifestDecoder() {
  // The initialiser of a local static runs once per process, on the first call. Open calls this
  // before parsing, so the decoder is in place before a bundle can be asked for its manifest.
  static const bool registered = [] {
    Resources::RegisterDecoder(typeid(AssetBundleManifest), {AssetBundleManifest::kExtension},
                               [](const std::string& bytes, const std::string& source) -> std::shared_ptr<Asset> {
                                 auto m = AssetBundleManifest::FromJson(bytes, source);
                                 if (!m) return nullptr;
                                 m->set_name(AssetBundleManifest::kAssetName);
                                 m->set_sourcePath(source);
                                 return m;
                               });
    return true;
  }();
  (void)registered;
}

}  // namespace

// ---------------------------------------------------------------- writing

std::string EncodeAssetBundle(const AssetBundleContent& content, bool deflate) {
  // Assets are appended first, then scenes, and `place` notes the current size as the offset
  // before it appends. Offsets therefore start at 0 at the first byte after the index, and stay
  // right however long the index turns out.
  std::string blobs;
  auto place = [&](const std::string& raw) {
    Blob b;
    b.offset = blobs.size();
    b.originalLength = raw.size();
    std::optional<std::string> packed;
    if (deflate && !raw.empty()) packed = Deflate(raw);
    // The packed form has to be strictly smaller. If 100 bytes pack to 100 or more, the raw bytes
    // are stored, so a load does not inflate without a gain. Empty input is stored raw with length
    // 0.
    if (packed && packed->size() < raw.size()) {
      b.deflated = true;
      b.length = packed->size();
      blobs += *packed;
    } else {
      b.length = raw.size();
      blobs += raw;
    }
    return b;
  };
  Json assets = Json::array();
  for (const auto& a : content.assets) {
    Blob b = place(a.bytes);
    // The path is written as given, but Parse lowers it. Two assets whose paths differ only in
    // case can be encoded here, yet the result is refused on opening as listed twice.
    Json entry{{"path", a.path}, {"extension", a.extension}, {"type", a.type}};
    // The lookup uses the path exactly as the asset carries it. Without a match the key is left
    // out, which Parse reads as an empty file name.
    if (auto file = content.fileNames.find(a.path); file != content.fileNames.end()) entry["file"] = file->second;
    assets.push_back(BlobJson(std::move(entry), b));
  }
  Json scenes = Json::array();
  for (const auto& s : content.scenes) {
    Blob b = place(s.bytes);
    scenes.push_back(BlobJson(Json{{"name", s.name}, {"path", s.path}}, b));
  }
  Json index = Json::object();
  index["name"] = content.name;
  index["assets"] = std::move(assets);
  index["scenes"] = std::move(scenes);
  std::string indexText = index.dump();

  // Parse reads these fields at fixed places: version at 8, flags at 12, index offset at 16, index
  // length at 24. The magic must therefore fill 8 bytes, and neither the order nor the widths
  // below can change without changing Parse as well.
  std::string out(bf::kMagic, sizeof bf::kMagic);
  PutU32(out, bf::kVersion);
  // Must agree with the scene list, because Parse refuses a bundle where the flag and the list
  // disagree.
  PutU32(out, content.scenes.empty() ? 0u : bf::kFlagScenes);
  PutU64(out, bf::kHeaderSize);
  PutU64(out, indexText.size());
  out += indexText;
  out += blobs;
  return out;
}

// ---------------------------------------------------------------- Hash128

std::string Hash128::ToString() const {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  // High half first, so 0x0f becomes "0f" and 16 bytes give 32 lower-case digits, which ParseHex
  // turns back into the same bytes.
  for (std::uint8_t b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

namespace {
// Accepts exactly 32 hex digits in either case; "aF" becomes 10 << 4 | 15 = 175. The result is
// built in a local and assigned at the end, so a failed parse leaves `out` as it was.
bool ParseHex(std::string_view text, Hash128& out) {
  if (text.size() != 32) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Hash128 h;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    h.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  out = h;
  return true;
}
}  // namespace

// Text that does not parse yields a default-constructed hash and no error. FromJson calls ParseHex
// itself because it has to tell a bad hash from a good one.
Hash128 Hash128::Parse(std::string_view text) {
  Hash128 h;
  ParseHex(text, h);
  return h;
}

// One non-zero byte is enough. Text of 32 zeros does parse, but the resulting hash counts as not
// valid.
bool Hash128::isValid() const {
  return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

// ---------------------------------------------------------------- manifest

AssetBundleManifest::AssetBundleManifest(std::vector<Entry> entries) : entries_(std::move(entries)) {
  // emplace keeps the first position when a name occurs twice, so the first entry wins; Find,
  // ToJson and GetAllAssetBundles follow the same rule. The map stores positions, so entries_ must
  // not be reordered or shortened afterwards.
  for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].name, i);
}

// All or nothing: the first bad record is logged with `source` and the result is null, so a caller
// does not get a manifest with some bundles left out.
std::shared_ptr<AssetBundleManifest> AssetBundleManifest::FromJson(std::string_view text, const std::string& source) {
  auto fail = [&](const std::string& why) {
    Log::Error("AssetBundleManifest: " + source + ": " + why);
    return std::shared_ptr<AssetBundleManifest>();
  };
  std::string tooDeep;
  Json j = ParseJsonOrDiscarded(text, &tooDeep);
  // When the parser leaves a reason in tooDeep, that is reported in place of the general message.
  if (j.is_discarded()) return fail(tooDeep.empty() ? "not valid JSON" : tooDeep);
  if (!j.is_object() || !j.contains("bundles") || !j["bundles"].is_object())
    return fail("needs an object \"bundles\"");
  std::vector<Entry> entries;
  for (auto& [name, record] : j["bundles"].items()) {
    if (!record.is_object()) return fail("bundle \"" + name + "\" must be an object");
    Entry e;
    e.name = name;
    auto deps = record.find("dependencies");
    if (deps == record.end() || !deps->is_array())
      return fail("bundle \"" + name + "\" needs a \"dependencies\" list");
    for (auto& d : *deps) {
      if (!d.is_string()) return fail("bundle \"" + name + "\" has a dependency that is not a text");
      e.dependencies.push_back(d.get<std::string>());
    }
    auto hash = record.find("hash");
    if (hash == record.end() || !hash->is_string() || !ParseHex(hash->get<std::string>(), e.hash))
      return fail("bundle \"" + name + "\" needs a \"hash\" of 32 hex digits");
    entries.push_back(std::move(e));
  }
  return std::make_shared<AssetBundleManifest>(std::move(entries));
}

std::string AssetBundleManifest::ToJson() const {
  Json bundles = Json::object();
  for (const Entry& e : entries_) {
    if (bundles.contains(e.name)) continue;
    Json record = Json::object();
    record["dependencies"] = e.dependencies;
    record["hash"] = e.hash.ToString();
    bundles[e.name] = std::move(record);
  }
  Json j = Json::object();
  j["bundles"] = std::move(bundles);
  return j.dump();
}

// The pointer leads into entries_ and is good for as long as the manifest lives and its entries
// stay put. An unknown name gives null.
const AssetBundleManifest::Entry* AssetBundleManifest::Find(const std::string& name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
  std::vector<std::string> out;
  // An entry is listed when the index points back at its own position, which skips later
  // duplicates and keeps the order of the entries.
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (index_.at(entries_[i].name) == i) out.push_back(entries_[i].name);
  return out;
}

// An unknown bundle looks the same as one without dependencies. GetAllDependencies relies on this:
// a dependency that has no record of its own becomes a leaf and is still listed.
std::vector<std::string> AssetBundleManifest::GetDirectDependencies(const std::string& bundle) const {
  const Entry* e = Find(bundle);
  return e ? e->dependencies : std::vector<std::string>{};
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const std::string& bundle) const {
  const Entry* e = Find(bundle);
  return e ? e->hash : Hash128{};
}

// The order is fit for loading: if A needs B and C, and B needs C, the walk finishes C, then B,
// then A, and returns C, B. Where a cycle had to be broken, one bundle of it comes before
// something it needs.
std::vector<std::string> AssetBundleManifest::GetAllDependencies(const std::string& bundle) const {
  // Depth-first with an explicit stack, so a long chain cannot exhaust the
  // call stack; a bundle is listed once all it needs has been listed.
  enum Mark { InProgress, Done };
  // A name without a mark has not been met, InProgress means it is on the stack now, and Done
  // means it is already in `out`. A name is entered once at most, so the walk ends even when there
  // are cycles.
  std::map<std::string, Mark> marks;
  struct Frame {
    std::string name;
    std::vector<std::string> deps;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  std::vector<std::string> out;
  auto enter = [&](const std::string& name) {
    marks[name] = InProgress;
    stack.push_back({name, GetDirectDependencies(name), 0});
  };
  enter(bundle);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.deps.size()) {
      marks[top.name] = Done;
      out.push_back(top.name);
      stack.pop_back();
      continue;
    }
    // Copied, with `next` already advanced, because enter() pushes onto the stack and may move its
    // frames, after which `top` must not be touched.
    std::string dep = top.deps[top.next++];
    auto mark = marks.find(dep);
    if (mark == marks.end()) {
      enter(dep);
      continue;
    }
    // Reached by a second route, as when two bundles share a dependency; it is already listed.
    if (mark->second == Done) continue;
    // A back edge: the bundles from dep up to here form a cycle.
    std::vector<std::string> cycle;
    // The mark is InProgress here, so dep is on the stack and the search finds it.
    auto from = std::find_if(stack.begin(), stack.end(), [&](const Frame& f) { return f.name == dep; });
    for (auto it = from; it != stack.end(); ++it) cycle.push_back(it->name);
    // Starting at the smallest name gives one text for a cycle wherever the walk entered it: B, C,
    // A is turned into A, B, C and logged as "A -> B -> C -> A". The comparison with loggedCycles_
    // depends on that.
    std::rotate(cycle.begin(), std::min_element(cycle.begin(), cycle.end()), cycle.end());
    std::string text;
    for (const std::string& n : cycle) text += n + " -> ";
    text += cycle.front();
    // The list belongs to the manifest, not to this call, so asking again or starting from another
    // bundle does not repeat the message.
    if (std::find(loggedCycles_.begin(), loggedCycles_.end(), text) == loggedCycles_.end()) {
      loggedCycles_.push_back(text);
      Log::Error("AssetBundleManifest" + (sourcePath().empty() ? std::string() : " " + sourcePath()) +
                 ": dependency cycle " + text + "; the cycle is broken");
    }
  }
  // The starting bundle is entered first and so finishes last, which also means `out` has at least
  // one element here, even for an unknown name.
  out.pop_back();  // the bundle itself
  return out;
}

// ---------------------------------------------------------------- loading

namespace {
// An asset of another loaded bundle (a document's reference into one of its
// bundle's dependencies); null when none holds it.
std::shared_ptr<Asset> FindInOtherLoadedBundles(const AssetBundle::Data* self, const std::string& path,
                                                const std::type_info& type);
}  // namespace

// Where a bundle's bytes live: in memory, or in a file held open (so that a
// file replaced on disk while the bundle is loaded does not change what it
// reads) and read one range at a time, only as a load asks for it.
class AssetBundle::Bytes {
 public:
  // Members are initialised in the order they are declared, so memory_ already holds the moved
  // text when size_ is taken from it. Declaring size_ ahead of memory_ would break this.
  explicit Bytes(std::string memory) : memory_(std::move(memory)), size_(memory_.size()) {}
  // Takes over the descriptor, which the destructor closes. Copying is deleted because two copies
  // would close the same descriptor twice.
  Bytes(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~Bytes() {
    if (fd_ >= 0) ::close(fd_);
  }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;

  std::uint64_t size() const { return size_; }

  // False when the range is not all there (outside the length, or the file shrank).
  bool Read(std::uint64_t offset, std::uint64_t length, std::string& out) const {
    // The same overflow-proof test as in IndexReader::ReadBlob; an empty range right at the end is
    // allowed.
    if (offset > size_ || length > size_ - offset) return false;
    if (fd_ < 0) {
      out.assign(memory_, static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
      return true;
    }
    out.resize(static_cast<std::size_t>(length));
    std::uint64_t done = 0;
    // pread may deliver less than asked, so the loop goes on until the whole range is there. It
    // takes an explicit position and does not move the descriptor's own, so one read does not
    // disturb the next.
    while (done < length) {
      const ssize_t n = ::pread(fd_, out.data() + done, static_cast<std::size_t>(length - done),
                                static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file now ends before the range does. `out` may then hold part of the data
      // and must be discarded.
      if (n <= 0) return false;
      done += static_cast<std::uint64_t>(n);
      fileBytesRead += static_cast<std::uint64_t>(n);
    }
    return true;
  }

 private:
  std::string memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Must be owned by a shared_ptr, since Resolver calls shared_from_this.
struct AssetBundle::Data : std::enable_shared_from_this<AssetBundle::Data> {
  // Loaded holds its assets strongly. Kept, after Unload(false), can still read blobs for
  // documents that resolve through it, but remembers assets weakly. Destroyed has dropped its
  // bytes and index, and loads nothing more.
  enum class State { Loaded, Kept, Destroyed };
  using Key = std::pair<std::string, std::type_index>;

  std::string source;  // file path or the caller's name, for log lines
  std::string name;
  std::unique_ptr<AssetBundle::Bytes> bytes;
  std::uint64_t dataStart = 0;
  std::vector<AssetIndexEntry> assets;
  std::vector<SceneIndexEntry> scenes;
  std::map<std::string, std::size_t> byPath;
  std::map<std::string, std::size_t> byStem;  // npos when two paths share it
  // The requested type is part of the key, so one path loaded as two types gives two separate
  // objects.
  std::map<Key, std::shared_ptr<Asset>> cache;      // while loaded
  std::map<Key, std::weak_ptr<Asset>> keptCache;    // after Unload(false)
  // A cached document holds a resolver and the resolver holds this Data, which makes a reference
  // cycle. It lasts until Release clears the map.
  std::map<std::string, std::shared_ptr<const Document>> sceneDocs;
  State state = State::Loaded;

  void Error(const std::string& why) const { Log::Error("AssetBundle: " + source + ": " + why); }

  // The full path is tried before the path without its extension. With "ui/icon.png" and
  // "ui/icon.txt" in the bundle, "ui/icon" is ambiguous and gives null. The pointer is good until
  // Release clears the entries.
  const AssetIndexEntry* Find(const std::string& path) const {
    std::string key = Lower(path);
    auto it = byPath.find(key);
    if (it != byPath.end()) return &assets[it->second];
    auto stem = byStem.find(key);
    if (stem != byStem.end() && stem->second != std::string::npos) return &assets[stem->second];
    return nullptr;
  }

  std::optional<std::string> ReadBlob(const Blob& b, const std::string& what) const {
    std::string stored;
    if (!bytes || !bytes->Read(dataStart + b.offset, b.length, stored)) {
      Error(what + ": cannot read its data");
      return std::nullopt;
    }
    if (!b.deflated) return stored;
    const char* at = stored.data();
    // The buffer has exactly the declared size, and `produced` goes in as the room available, so
    // inflating cannot write past it. On return, `produced` and `consumed` hold what was really
    // written and read.
    std::string out(b.originalLength, '\0');
    uLongf produced = static_cast<uLongf>(b.originalLength);
    uLong consumed = static_cast<uLong>(b.length);
    int rc = uncompress2(reinterpret_cast<Bytef*>(out.data()), &produced, reinterpret_cast<const Bytef*>(at),
                         &consumed);
    // The output is full while input remains, so the stream holds more than the index declared.
    // This test has to come before the general one, which would report the case as a stream that
    // ends early.
    if (rc == Z_BUF_ERROR && produced == b.originalLength && consumed < b.length) {
      Error(what + ": inflates to more than its declared size " + std::to_string(b.originalLength));
      return std::nullopt;
    }
    if (rc != Z_OK) {
      Error(what + ": damaged deflate data (" + (rc == Z_DATA_ERROR ? "bad stream" : "stream ends early") + ")");
      return std::nullopt;
    }
    if (produced != b.originalLength) {
      Error(what + ": inflated size " + std::to_string(produced) + " differs from its declared size " +
            std::to_string(b.originalLength));
      return std::nullopt;
    }
    // uncompress2 succeeds once the stream ends, even with input left over, so trailing bytes need
    // a check of their own.
    if (consumed != b.length) {
      Error(what + ": " + std::to_string(b.length - consumed) + " bytes after the end of the deflate stream");
      return std::nullopt;
    }
    return out;
  }

  // Captures a shared_ptr, not a bare pointer: after Unload(false) the AssetBundle drops its
  // reference, and documents holding this resolver are what keeps the data usable.
  AssetResolver Resolver() {
    return [self = shared_from_this()](const std::string& path, const std::type_info& type) {
      return self->Resolve(path, type);
    };
  }

  // "$asset" references of documents from this bundle: the bundle first,
  // then the other loaded bundles (its dependencies are loaded before it is
  // used), then the built-in resources.
  std::shared_ptr<Asset> Resolve(const std::string& path, const std::type_info& type) {
    if (state != State::Destroyed) {
      // An entry that is found but does not load as this type does not end the search; the later
      // sources are still tried.
      if (const AssetIndexEntry* e = Find(path))
        if (auto asset = Load(*e, type)) return asset;
    }
    if (auto asset = FindInOtherLoadedBundles(this, path, type)) return asset;
    return Resources::Load(path, type);
  }

  // Looks in the cache that fits the state, then reads, decodes and remembers the asset. A cached
  // asset that is no longer alive is passed over and its slot is filled with a fresh one. Failures
  // are not remembered, so the next request tries again.
  std::shared_ptr<Asset> Load(const AssetIndexEntry& entry, const std::type_info& type) {
    if (state == State::Destroyed) return nullptr;
    // Uses the entry's own lower-case path, so requests in other case or without the extension
    // share one cached object.
    Key key{entry.path, std::type_index(type)};
    if (state == State::Loaded) {
      auto it = cache.find(key);
      if (it != cache.end() && it->second->IsAlive()) return it->second;
    } else if (auto it = keptCache.find(key); it != keptCache.end()) {
      // lock() gives null once nobody holds the asset any more, and it is then decoded again.
      if (auto asset = it->second.lock(); asset && asset->IsAlive()) return asset;
    }
    auto raw = ReadBlob(entry.blob, "asset " + entry.path);
    if (!raw) return nullptr;
    std::string assetSource = "bundle:" + name + ":" + entry.path;
    auto asset = Resources::Decode(type, entry.extension, *raw, assetSource, Resolver());
    if (!asset) return nullptr;
    if (auto t = std::dynamic_pointer_cast<ObjectTemplate>(asset)) {
      // The decoder's copy resolves through the built-in resources only.
      auto doc = std::make_shared<Document>(t->document().json(), t->document().source());
      // From here on the template's "$asset" references look in this bundle first. The new
      // template starts without the old one's name, so that is carried over below.
      doc->assets = Resolver();
      auto local = std::make_shared<ObjectTemplate>(doc);
      local->set_name(t->name());
      asset = local;
    }
    // A name set by the decoder is kept; otherwise "ui/icon.png" is named "icon".
    if (asset->name().empty()) asset->set_name(fs::path(entry.path).stem().string());
    asset->set_sourcePath(assetSource);
    if (!entry.file.empty()) asset->set_fileName(entry.file);
    if (state == State::Loaded) cache[key] = asset;
    else keptCache[key] = asset;
    return asset;
  }

  // Works while the bundle is loaded; after either kind of unload it returns null, unlike asset
  // loads, which go on in the Kept state. The name must match exactly, case included.
  std::shared_ptr<const Document> Scene(const std::string& sceneName) {
    if (state != State::Loaded) return nullptr;
    auto cached = sceneDocs.find(sceneName);
    if (cached != sceneDocs.end()) return cached->second;
    auto entry = std::find_if(scenes.begin(), scenes.end(), [&](const SceneIndexEntry& s) { return s.name == sceneName; });
    if (entry == scenes.end()) return nullptr;
    auto text = ReadBlob(entry->blob, "scene " + entry->path);
    if (!text) return nullptr;
    std::string error;
    auto doc = Document::Parse(*text, "bundle:" + name + ":" + entry->path, &error);
    if (!doc) {
      Error("scene " + entry->path + " is damaged: " + error);
      return nullptr;
    }
    doc->assets = Resolver();
    sceneDocs[sceneName] = doc;
    return doc;
  }

  // Clearing the scene documents comes first in both modes, since they hold resolvers that hold
  // this Data.
  void Release(bool destroyObjects) {
    sceneDocs.clear();
    // Assets still held elsewhere are marked dead as well. A document that outlives this keeps a
    // working resolver, which then finds nothing here and moves on to the other bundles and the
    // built-in resources.
    if (destroyObjects) {
      for (auto& [key, asset] : cache) asset->MarkDeadInternal();
      for (auto& [key, weak] : keptCache)
        if (auto asset = weak.lock()) asset->MarkDeadInternal();
      cache.clear();
      keptCache.clear();
      state = State::Destroyed;
      bytes.reset();
      assets.clear();
      scenes.clear();
      byPath.clear();
      byStem.clear();
    } else {
      // Weak from now on: the documents that keep this data alive must not keep themselves.
      for (auto& [key, asset] : cache) keptCache[key] = asset;
      // Has to follow the copy into keptCache: an asset held by nobody else dies here, while one
      // still in use stays reachable through its weak entry. `bytes` and the index remain for
      // later loads.
      cache.clear();
      state = State::Kept;
    }
  }
};

namespace {

// Holds strong references, so a bundle stays loaded when the caller drops its pointer, until it is
// unloaded or the world is reset.
struct Registry {
  std::vector<std::shared_ptr<AssetBundle>> loaded;
};
Registry& R() {
  static Registry r;
  return r;
}

std::shared_ptr<Asset> FindInOtherLoadedBundles(const AssetBundle::Data* self, const std::string& path,
                                                const std::type_info& type) {
  auto loaded = R().loaded;  // a load below may not change the list under the walk
  for (const auto& bundle : loaded) {
    // `self` is skipped because Resolve has already tried it. The rest are asked in the order they
    // were loaded, and the first that yields an asset wins.
    if (bundle->data() == self || !bundle->Contains(path)) continue;
    if (auto asset = bundle->LoadAsset(path, type)) return asset;
  }
  return nullptr;
}

// Null and the reason when the bytes are not a whole, consistent bundle.
// Reads the header and the index only, each checked against the real length
// first; the blobs stay where they are until a load asks for one.
std::shared_ptr<AssetBundle::Data> Parse(std::unique_ptr<AssetBundle::Bytes> bytes, const std::string& source,
                                         std::string& error, bool& sceneBundle) {
  auto fail = [&](std::string why) {
    error = std::move(why);
    return std::shared_ptr<AssetBundle::Data>();
  };
  const std::uint64_t size = bytes->size();
  if (size == 0) return fail("empty file");
  if (size < bf::kHeaderSize)
    return fail("truncated header (" + std::to_string(size) + " of " + std::to_string(bf::kHeaderSize) + " bytes)");
  std::string header;
  if (!bytes->Read(0, bf::kHeaderSize, header)) return fail("cannot read the header");
  if (std::memcmp(header.data(), bf::kMagic, sizeof bf::kMagic) != 0) return fail("not a bundle (bad magic)");
  auto version = static_cast<std::uint32_t>(GetLE(header, 8, 4));
  if (version != bf::kVersion) return fail("unsupported format version " + std::to_string(version));
  auto flags = static_cast<std::uint32_t>(GetLE(header, 12, 4));
  // Any bit other than the scene flag is refused, not ignored.
  if (flags & ~bf::kFlagScenes) return fail("unknown flags " + std::to_string(flags));
  std::uint64_t indexOffset = GetLE(header, 16, 8);
  std::uint64_t indexLength = GetLE(header, 24, 8);
  // Besides keeping the index inside the file, this guarantees that offset plus length neither
  // overflows nor exceeds `size`, which dataStart and dataSize below depend on.
  if (indexOffset < bf::kHeaderSize || indexOffset > size || indexLength > size - indexOffset)
    return fail("index (offset " + std::to_string(indexOffset) + ", length " + std::to_string(indexLength) +
                ") lies outside the file of " + std::to_string(size) + " bytes");
  // Checked before the read, which allocates the whole index at once.
  if (indexLength > bf::kMaxIndexLength) return fail("index of " + std::to_string(indexLength) + " bytes is too large");

  std::string indexText;
  if (!bytes->Read(indexOffset, indexLength, indexText)) return fail("cannot read the index");
  std::string tooDeep;
  Json index = ParseJsonOrDiscarded(indexText, &tooDeep);
  if (index.is_discarded()) return fail(tooDeep.empty() ? "index is not valid JSON" : "index " + tooDeep);
  if (!index.is_object() || !index.contains("assets") || !index["assets"].is_array() || !index.contains("scenes") ||
      !index["scenes"].is_array())
    return fail("damaged index: needs \"assets\" and \"scenes\" lists");

  auto data = std::make_shared<AssetBundle::Data>();
  data->source = source;
  // Blob offsets count from here: with the index at 32 and 200 bytes long, a blob at offset 0
  // begins at byte 232.
  data->dataStart = indexOffset + indexLength;
  std::uint64_t dataSize = size - data->dataStart;
  IndexReader r;
  if (!r.Text(index, "name", data->name) || data->name.empty()) return fail("damaged index: the bundle has no name");

  for (const Json& j : index["assets"]) {
    if (!j.is_object()) return fail("damaged index: an asset entry is not an object");
    AssetIndexEntry e;
    if (!r.Text(j, "path", e.path) || !r.Text(j, "extension", e.extension) || !r.Text(j, "type", e.type))
      return fail("damaged index: asset entry: " + r.error);
    // Optional, and a value that is not a text is passed over without an error.
    if (auto file = j.find("file"); file != j.end() && file->is_string()) e.file = file->get<std::string>();
    if (!Resources::IsSafeRelativePath(e.path)) return fail("damaged index: bad asset path \"" + e.path + "\"");
    e.path = Lower(e.path);
    if (!r.ReadBlob(j, e.blob, dataSize, "asset " + e.path)) return fail(r.error);
    std::size_t i = data->assets.size();
    // Compared after lowering, so "A.png" and "a.png" clash.
    if (!data->byPath.emplace(e.path, i).second) return fail("damaged index: asset " + e.path + " is listed twice");
    std::size_t dot = ExtensionDot(e.path);
    if (dot != std::string::npos) {
      auto [it, fresh] = data->byStem.emplace(e.path.substr(0, dot), i);
      // A second path with the same stem overwrites the position with npos, and further ones leave
      // it so. Find then gives nothing for the bare stem instead of picking one of them.
      if (!fresh) it->second = std::string::npos;
    }
    data->assets.push_back(std::move(e));
  }
  for (const Json& j : index["scenes"]) {
    if (!j.is_object()) return fail("damaged index: a scene entry is not an object");
    SceneIndexEntry e;
    if (!r.Text(j, "name", e.name) || !r.Text(j, "path", e.path)) return fail("damaged index: scene entry: " + r.error);
    if (e.name.empty() || e.name.find('/') != std::string::npos)
      return fail("damaged index: bad scene name \"" + e.name + "\"");
    if (!r.ReadBlob(j, e.blob, dataSize, "scene " + e.path)) return fail(r.error);
    for (const auto& other : data->scenes)
      if (other.name == e.name) return fail("damaged index: scene " + e.name + " is listed twice");
    data->scenes.push_back(std::move(e));
  }
  sceneBundle = (flags & bf::kFlagScenes) != 0;
  // Open decides by this flag whether to register a scene source, so it must match what the index
  // lists.
  if (sceneBundle != !data->scenes.empty()) return fail("damaged index: the scene flag does not match the scene list");
  // Handed over last: on each failure above, the unique_ptr still owns the bytes and releases
  // them, closing a file, when this function ends.
  data->bytes = std::move(bytes);
  return data;
}

}  // namespace

std::uint64_t AssetBundle::BytesReadFromFiles() { return fileBytesRead.load(); }

std::shared_ptr<AssetBundle> AssetBundle::Open(std::unique_ptr<AssetBundle::Bytes> bytes, const std::string& source) {
  // The hook is added once per process, at the first Open, however many bundles follow.
  static const bool hooked = [] {
    // A new world starts with no bundle; the scene manager has already dropped their sources.
    World::hooks().reset.Add([] {
      // Moving the list out first lets Release find the registry empty and return early, so it
      // erases nothing from the vector being walked. The registry's references go when `loaded`
      // does.
      auto loaded = std::move(R().loaded);
      R().loaded.clear();
      for (auto& b : loaded) b->Release(true, false);
    });
    return true;
  }();
  (void)hooked;
  EnsureManifestDecoder();

  std::string error;
  bool sceneBundle = false;
  auto data = Parse(std::move(bytes), source, error, sceneBundle);
  if (!data) {
    Log::Error("AssetBundle: " + source + ": " + error);
    return nullptr;
  }
  // The name comes from the index, so this can be checked only after parsing. On a clash the
  // parsed data goes, and its file is closed with it.
  for (const auto& other : R().loaded) {
    if (other->name() == data->name) {
      Log::Error("AssetBundle: " + source + ": another bundle named \"" + data->name + "\" is already loaded");
      return nullptr;
    }
  }
  std::shared_ptr<AssetBundle> bundle(new AssetBundle());
  bundle->set_name(data->name);
  bundle->data_ = data;
  bundle->sceneBundle_ = sceneBundle;
  if (sceneBundle) {
    // The source captures the Data and not the bundle, so it does not keep the AssetBundle itself
    // alive. It does hold the Data, which is why Release removes it.
    bundle->sceneSource_ = SceneManager::AddSceneSource([data](const std::string& scene) { return data->Scene(scene); });
  }
  R().loaded.push_back(bundle);
  return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // Only a regular file will do: the size from fstat and reads at arbitrary positions are what
  // Bytes builds on. Directories and pipes are refused here.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    Log::Error("AssetBundle: " + path + ": cannot read the file");
    return nullptr;
  }
  // From here on Bytes owns the descriptor, so the returns below need no close of their own.
  auto bytes = std::make_unique<AssetBundle::Bytes>(fd, static_cast<std::uint64_t>(st.st_size));
  if (bytes->size() > kMaxFileLength) {
    Log::Error("AssetBundle: " + path + ": file of " + std::to_string(bytes->size()) + " bytes is too large");
    return nullptr;
  }
  return Open(std::move(bytes), path);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, const std::string& sourceName) {
  return Open(std::make_unique<AssetBundle::Bytes>(std::move(bytes)), sourceName);
}

// The bundle is opened before this returns; what waits for the end of the next frame is the
// request's completion. After a failure it still completes, with a null assetBundle.
std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
  auto req = std::make_shared<AssetBundleCreateRequest>();
  req->assetBundle = LoadFromFile(path);
  World::CompleteAtNextFrameEnd(req);
  return req;
}

// The pointers are borrowed: unloading a bundle can destroy it, so they should not be kept beyond
// that.
std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<AssetBundle*> out;
  for (auto& b : R().loaded) out.push_back(b.get());
  return out;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // A copy, because each Unload erases its bundle from the registry.
  auto loaded = R().loaded;
  for (auto& b : loaded) b->Unload(unloadAllObjects);
}

// The paths come back in lower case, as Parse stored them. After an unload the list is empty.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> out;
  if (data_)
    for (const auto& a : data_->assets) out.push_back(a.path);
  return out;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
  std::vector<std::string> out;
  if (data_)
    for (const auto& s : data_->scenes) out.push_back(s.path);
  return out;
}

// Goes through Find, so a path without its extension also counts when it is unambiguous.
bool AssetBundle::Contains(const std::string& path) const { return data_ && data_->Find(path); }

// A path the bundle does not hold gives null without a log line, while using an unloaded bundle
// logs an error. Unload(false) counts as unloaded here too: just the documents' resolvers can
// still load from the data.
std::shared_ptr<Asset> AssetBundle::LoadAsset(const std::string& path, const std::type_info& type) {
  if (!data_) {
    Log::Error("AssetBundle: " + name() + ": cannot load \"" + path + "\": the bundle has been unloaded");
    return nullptr;
  }
  const AssetIndexEntry* e = data_->Find(path);
  return e ? data_->Load(*e, type) : nullptr;
}

// As with LoadFromFileAsync, the load happens within this call and only the completion is
// deferred.
std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(const std::string& path, const std::type_info& type) {
  auto req = std::make_shared<AssetBundleRequest>();
  req->asset = LoadAsset(path, type);
  World::CompleteAtNextFrameEnd(req);
  return req;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) { Release(unloadAllLoadedObjects, true); }

// Shared by Unload and the world reset, which passes false for removeSceneSource. data_ doubles as
// the "still loaded" mark, so a second call does nothing.
void AssetBundle::Release(bool destroyObjects, bool removeSceneSource) {
  if (!data_) return;
  if (sceneSource_ != 0 && removeSceneSource) SceneManager::RemoveSceneSource(sceneSource_);
  sceneSource_ = 0;
  data_->Release(destroyObjects);
  // Gives up this object's share only; after Unload(false) the Data lives on for as long as a
  // resolver holds it.
  data_.reset();
  MarkDeadInternal();
  // The registry may hold the last reference: this object goes when `self` does, after the last use.
  auto& loaded = R().loaded;
  auto it = std::find_if(loaded.begin(), loaded.end(), [this](auto& b) { return b.get() == this; });
  // The normal case during a world reset, where the list was emptied beforehand and the hook's own
  // list keeps this object alive.
  if (it == loaded.end()) return;
  std::shared_ptr<AssetBundle> self = std::move(*it);
  loaded.erase(it);
}

}  // namespace engine
