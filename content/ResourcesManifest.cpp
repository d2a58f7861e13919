/*
 * Reads a pack's manifest into a record and builds an index from asset and scene paths to bundle
 * names, which the manifest's queries then use. Text goes first to a strict direct parser that
 * fills the record and the index in one pass; when that gives up, the record reader parses the
 * text again and Build makes the index from the result. Both ways feed BundleTableBuilder in
 * bundle order, and that order decides which bundle is found first. Record and index hold separate
 * copies of the texts, so a later change to the record does not reach the index.
 */
#include "content/ResourcesManifest.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <type_traits>
#include <utility>

#include "content/SimpleJsonReader.h"
#include "content/SimpleJsonWriter.h"
#include "engine/core/Log.h"

using engine::Log;

namespace {

// Strips form feeds and vertical tabs too, which SkipBlanks does not pass over. The result views
// the caller's text, which must outlive it.
std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n\f\v";
  auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Reads a manifest text straight into the record, with no document tree in
// between: a pack's manifest lists tens of thousands of bundles, and a tree of
// them costs more to build and free than the record itself.
//
// It takes only what it is sure of: JSON text without escapes, whole numbers
// and the record's members once each, of the types the record reader takes.
// On anything else (a syntax error, an escape, a fraction, a member twice, a
// value of the wrong type) it gives up and the record reader reads the text
// instead, with its own error lines.
//
// With an index to fill, each bundle is indexed as soon as it is read, while
// its texts are at hand.
class ManifestText {
 public:
  // Only pointers into the text are kept, so the text must stay alive and unchanged until reading
  // ends.
  ManifestText(std::string_view text, bool index) : p_(text.data()), end_(text.data() + text.size()), index_(index) {}

  // On false the record may be half filled and has to be thrown away. Members with unknown names
  // are passed over, but they must still be readable.
  bool Read(ResourcesManifestFile& out) {
    unsigned seen = 0;
    const bool read = Members([&](std::string_view key) {
      if (key == "Version") return Once(seen, 1) && Integer(out.Version);
      // A bundle is indexed after its closing brace, because its AssetBundleName may stand behind
      // its Assets in the text.
      if (key == "AssetBundles")
        return Once(seen, 2) && Table(out.AssetBundles, [&](auto& b) { return Bundle(b) && Index(b); });
      if (key == "Scenes") return Once(seen, 4) && Table(out.Scenes, [&](auto& s) { return Scene(s); });
      return Skip(0);
    });
    // Blanks may follow the closing brace; anything else there makes the read fail.
    SkipBlanks();
    return read && p_ == end_;
  }
  // After a read with an index.
  std::shared_ptr<ResourcesManifestData> TakeIndex() {
    // Finish empties the builders, so a second call would give empty tables.
    auto data = std::make_shared<ResourcesManifestData>();
    data->AssetTable = assets_.Finish();
    data->SceneTable = scenes_.Finish();
    return data;
  }

 private:
  // Deepest nesting of a member the record does not have.
  static constexpr int kSkipDepth = 64;

  // Each member has its own bit in seen. With seen at 5, bit 4 is refused as a repeat, while bit 2
  // is taken and makes it 7.
  static bool Once(unsigned& seen, unsigned bit) {
    if (seen & bit) return false;
    seen |= bit;
    return true;
  }

  void SkipBlanks() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool Take(char c) {
    SkipBlanks();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  // Compares just the word's own length, so "truex" passes as true here. The caller then fails on
  // the "x", where it needs a comma or a closing bracket.
  bool Literal(std::string_view word) {
    SkipBlanks();
    const auto left = static_cast<std::size_t>(end_ - p_);
    if (left < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) return false;
    p_ += word.size();
    return true;
  }

  // An object's members in text order; member reads the value after the key.
  template <typename F>
  bool Members(F&& member) {
    // The empty object is handled first, because after an opening brace or a comma the loop
    // demands a key. A trailing comma therefore makes the read fail.
    if (!Take('{')) return false;
    if (Take('}')) return true;
    do {
      std::string_view key;
      if (!Text(key) || !Take(':') || !member(key)) return false;
    } while (Take(','));
    return Take('}');
  }
  template <typename F>
  bool Items(F&& item) {
    if (!Take('[')) return false;
    if (Take(']')) return true;
    do {
      if (!item()) return false;
    } while (Take(','));
    return Take(']');
  }

  // A text without escapes, checked to be UTF-8 as the JSON parser checks it.
  bool Text(std::string_view& out) {
    // The result is a view into the manifest text, not a copy. That works because a text with
    // escapes is refused, so the raw bytes are already the value.
    if (!Take('"')) return false;
    const char* start = p_;
    while (p_ != end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return true;
      }
      if (c == '\\' || c < 0x20) return false;
      if (c < 0x80) {
        ++p_;
      } else if (!Utf8Sequence(c)) {
        return false;
      }
    }
    return false;
  }
  bool Utf8Sequence(unsigned char lead) {
    std::size_t trail = 0;
    // Bounds for the first byte after the lead. The narrowed ones shut out overlong forms (E0,
    // F0), surrogates (ED) and code points above U+10FFFF (F4); later bytes use the full range.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) trail = 1;
    else if (lead == 0xE0) trail = 2, low = 0xA0;
    else if (lead == 0xED) trail = 2, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) trail = 2;
    else if (lead == 0xF0) trail = 3, low = 0x90;
    else if (lead == 0xF4) trail = 3, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) trail = 3;
    else return false;
    // The lead byte counts among the bytes left, so a sequence with two trail bytes needs three.
    // With two left, 2 <= 2 refuses it before p_[2] is read.
    if (static_cast<std::size_t>(end_ - p_) <= trail) return false;
    for (std::size_t i = 1; i <= trail; ++i) {
      const auto c = static_cast<unsigned char>(p_[i]);
      if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return false;
    }
    p_ += trail + 1;
    return true;
  }

  // A whole number as the JSON parser keeps one: a negative one within
  // 64-bit signed range, another within unsigned range.
  bool Whole(bool& negative, std::uint64_t& magnitude) {
    SkipBlanks();
    negative = p_ != end_ && *p_ == '-';
    if (negative) ++p_;
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    magnitude = 0;
    // A leading zero must stand alone: in "01" the digit left behind is caught by the check after
    // the loop.
    if (*p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') {
        const auto digit = static_cast<std::uint64_t>(*p_ - '0');
        // Tests before multiplying, so the value cannot wrap. At 1844674407370955161 a further
        // digit 5 still fits and gives the 64-bit maximum, while a 6 is refused.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
        ++p_;
      }
    }
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || (*p_ >= '0' && *p_ <= '9'))) return false;
    // The negative side reaches one further than the positive: a magnitude of 2^63 is the lowest
    // signed 64-bit value.
    return !negative || magnitude <= std::uint64_t{1} << 63;
  }

  // A whole number within T's range, or a boolean as 0 or 1.
  template <typename T>
  bool Integer(T& out) {
    // The comma operator sets the value and returns true, so a boolean 1 is told apart from a
    // failed read.
    if (Literal("true")) return out = 1, true;
    if (Literal("false")) return out = 0, true;
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!Whole(negative, magnitude)) return false;
    using L = std::numeric_limits<T>;
    if (!negative) {
      if (magnitude > static_cast<std::uint64_t>(L::max())) return false;
      out = static_cast<T>(magnitude);
    } else if constexpr (std::is_signed_v<T>) {
      if (magnitude > static_cast<std::uint64_t>(L::max()) + 1) return false;
      // Subtracting 1 before the cast keeps a magnitude of 2^63 within signed range. For -5 this
      // is -(4) - 1; for -0 the subtraction wraps, the cast gives -1, and the result is 1 - 1 = 0.
      out = static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
    } else {
      // An unsigned target takes -0 but no other negative number.
      if (magnitude != 0) return false;
      out = 0;
    }
    return true;
  }
  // A boolean, or a whole number as whether it is not zero.
  bool Boolean(bool& out) {
    if (Literal("true")) return out = true, true;
    if (Literal("false")) return out = false, true;
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!Whole(negative, magnitude)) return false;
    out = magnitude != 0;
    return true;
  }
  // A text, or null as an empty one.
  bool String(std::string& out) {
    if (Literal("null")) return out.clear(), true;
    std::string_view text;
    if (!Text(text)) return false;
    out.assign(text);
    return true;
  }
  // A list of texts, or null as an empty list; null items are empty texts.
  bool Strings(std::vector<std::string>& out) {
    out.clear();
    if (Literal("null")) return true;
    // Gathered first, so that the list is allocated once at its size.
    items_.clear();
    // The views in items_ point into the manifest text and stay valid until the copies below are
    // made. The buffer is reused from list to list, which works because lists of texts do not
    // nest.
    if (!Items([&] { return Literal("null") ? (items_.emplace_back(), true) : Text(items_.emplace_back()); }))
      return false;
    out.reserve(items_.size());
    for (std::string_view item : items_) out.emplace_back(item);
    return true;
  }
  // Entries by name in text order, or null as none; a name twice gives up.
  template <typename V, typename F>
  bool Table(engine::OrderedMap<std::string, V>& out, F&& entry) {
    out.clear();
    if (Literal("null")) return true;
    std::string name;
    return Members([&](std::string_view key) {
      // One string serves as the key buffer for the whole table, so its memory is reused between
      // entries.
      name.assign(key);
      auto [it, added] = out.try_emplace(name);
      // try_emplace leaves an existing entry untouched and reports added as false, so a repeated
      // name ends the read before its value is parsed over the first one.
      return added && entry(it->second);
    });
  }

  bool Bundle(ResourcesManifestFile::AssetBundle& b) {
    // The mask is local, so every bundle starts with no member seen. A member missing from the
    // text leaves its field as the new entry had it.
    unsigned seen = 0;
    return Members([&](std::string_view key) {
      if (key == "AssetBundleName") return Once(seen, 1) && String(b.AssetBundleName);
      if (key == "Assets") return Once(seen, 2) && Strings(b.Assets);
      if (key == "Scenes") return Once(seen, 4) && Strings(b.Scenes);
      if (key == "Size") return Once(seen, 8) && Integer(b.Size);
      if (key == "LoadOrder") return Once(seen, 16) && Integer(b.LoadOrder);
      if (key == "IsGeneral") return Once(seen, 32) && Boolean(b.IsGeneral);
      if (key == "CompressSize") return Once(seen, 64) && Integer(b.CompressSize);
      if (key == "IsCompress") return Once(seen, 128) && Boolean(b.IsCompress);
      if (key == "Crc") return Once(seen, 256) && Integer(b.Crc);
      return Skip(0);
    });
  }
  bool Scene(ResourcesManifestFile::Scene& s) {
    unsigned seen = 0;
    return Members([&](std::string_view key) {
      if (key == "SceneLevelName") return Once(seen, 1) && String(s.SceneLevelName);
      if (key == "ScenePath") return Once(seen, 2) && String(s.ScenePath);
      if (key == "SceneConfigPath") return Once(seen, 4) && String(s.SceneConfigPath);
      return Skip(0);
    });
  }

  bool Index(const ResourcesManifestFile::AssetBundle& b) {
    if (index_) {
      // Adds the record's own strings; the builder copies them into its table.
      for (const std::string& asset : b.Assets) assets_.Add(asset, bundles_, b.AssetBundleName);
      for (const std::string& scene : b.Scenes) scenes_.Add(scene, bundles_, b.AssetBundleName);
    }
    // Counts bundles that list nothing as well, so neighbouring bundles differ in number. Build
    // numbers them the same way.
    ++bundles_;
    return true;
  }

  // Passes over a value the record does not keep.
  bool Skip(int depth) {
    // The skipped member's own value has depth 0, so values down to depth 64 are read and one at
    // 65 is refused. This bounds the recursion, whatever the text holds.
    if (depth > kSkipDepth) return false;
    SkipBlanks();
    if (p_ == end_) return false;
    std::string_view text;
    bool negative = false;
    std::uint64_t magnitude = 0;
    switch (*p_) {
      case '{': return Members([&](std::string_view) { return Skip(depth + 1); });
      case '[': return Items([&] { return Skip(depth + 1); });
      case '"': return Text(text);
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      // A fraction or an exponent fails here too, so even in a member that is not kept it sends
      // the whole text to the record reader.
      default: return Whole(negative, magnitude);
    }
  }

  const char* p_;
  const char* end_;
  bool index_;
  BundleTableBuilder assets_, scenes_;
  std::size_t bundles_ = 0;
  std::vector<std::string_view> items_;
};

using RecordPtr = std::shared_ptr<ResourcesManifestRawData>;
using IndexPtr = std::shared_ptr<ResourcesManifestData>;

// The record of a text, and its index when `index` is given: read directly
// when it can be, else by `fallback` (the record reader, which logs why not).
template <typename Fallback>
RecordPtr Read(std::string_view text, IndexPtr* index, Fallback&& fallback) {
  auto record = std::make_shared<ResourcesManifestRawData>();
  ManifestText reader(text, index != nullptr);
  if (reader.Read(*record)) {
    if (index) *index = reader.TakeIndex();
    return record;
  }
  // The fallback's result replaces the half-filled record, and the reader's partial index is
  // dropped with the reader. If the fallback gives null, the index stays unset.
  record = fallback();
  if (record && index) *index = record->Build();
  return record;
}

// As SimpleJsonReader::ReadStateFile.
RecordPtr ReadFile(const std::string& file, IndexPtr* index) {
  std::string text;
  // A file that cannot be read ends here and does not reach the fallback, so it is not moved
  // aside.
  if (file.empty() || !simple_json_detail::ReadText(file, text)) return nullptr;
  return Read(text, index, [&]() -> RecordPtr {
    auto out = std::make_shared<ResourcesManifestRawData>();
    // An empty file fails the direct read as well and is handled like one that cannot be mapped.
    if (!text.empty() &&
        simple_json_detail::Map(text, *out, simple_json_detail::Where<ResourcesManifestRawData>("ReadFromFile", file)))
      return out;
    simple_json_detail::MoveAside(file);
    return nullptr;
  });
}

RecordPtr ReadContent(const std::string& text, IndexPtr* index) {
  // The view refers to the caller's string, which lives through the call. The fallback makes its
  // own copy of the trimmed part.
  const std::string_view trimmed = Trim(text);
  return Read(trimmed, index,
              [&] { return SimpleJsonReader::ReadFromString<ResourcesManifestRawData>(std::string(trimmed)); });
}

}  // namespace

std::shared_ptr<ResourcesManifestRawData> ResourcesManifestRawData::Load(const std::string& file) {
  return ReadFile(file, nullptr);
}

std::shared_ptr<ResourcesManifestRawData> ResourcesManifestRawData::LoadContent(const std::string& text) {
  return ReadContent(text, nullptr);
}

bool ResourcesManifestRawData::Save(const std::string& file) const { return SimpleJsonWriter::WriteToFile(*this, file); }

// Gives the same index as the direct read, but from a finished record. A caller that changed the
// record's lists can use it to get a matching index.
std::shared_ptr<ResourcesManifestData> ResourcesManifestRawData::Build() const {
  BundleTableBuilder assets, scenes;
  std::size_t number = 0;
  for (const auto& [key, bundle] : AssetBundles) {
    for (const std::string& asset : bundle.Assets) assets.Add(asset, number, bundle.AssetBundleName);
    for (const std::string& scene : bundle.Scenes) scenes.Add(scene, number, bundle.AssetBundleName);
    ++number;
  }
  auto data = std::make_shared<ResourcesManifestData>();
  data->AssetTable = assets.Finish();
  data->SceneTable = scenes.Finish();
  return data;
}

namespace {

// Keeps the upper half of the hash so that it fits above a 32-bit listing number in one key.
// Different texts may share a hash; lookups compare the texts themselves, so this costs time but
// gives no wrong match.
std::uint32_t HashOf(std::string_view text) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::hash<std::string_view>()(text)) >> 32);
}

// Sorts keys ascending. Large tables by their high 32 bits, a digit at a time
// (stable, and the low bits already ascend): a few passes straight through
// the keys where a hash table would jump around all of memory.
void SortKeys(std::vector<std::uint64_t>& keys) {
  // The large-table way relies on keys of equal hash already standing in ascending order, as Add
  // leaves them.
  if (keys.size() < 1024) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  constexpr int kBits = 11;
  constexpr std::size_t kDigits = std::size_t{1} << kBits;
  std::vector<std::uint64_t> spare(keys.size());
  std::vector<std::size_t> at(kDigits);
  // Three passes, at shifts 32, 43 and 54. The last one finds just 10 bits left, so half of its
  // counters stay zero.
  for (int shift = 32; shift < 64; shift += kBits) {
    std::fill(at.begin(), at.end(), 0);
    for (std::uint64_t key : keys) ++at[(key >> shift) & (kDigits - 1)];
    std::size_t sum = 0;
    // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2. Each a receives the sum so
    // far, and its old count is then added to the sum.
    for (std::size_t& a : at) sum += std::exchange(a, sum);
    // Keys are placed in their present order, which keeps the pass stable. Otherwise a later pass
    // would undo the order made by the earlier ones.
    for (std::uint64_t key : keys) spare[at[(key >> shift) & (kDigits - 1)]++] = key;
    keys.swap(spare);
  }
}

}  // namespace

// Remembers an offset and a length instead of a view, because appending may move the characters in
// memory.
BundleTable::Span BundleTable::Store(std::string_view text) {
  Span span{texts_.size(), text.size()};
  texts_.append(text);
  return span;
}

void BundleTableBuilder::Add(std::string_view text, std::size_t bundle, std::string_view bundleName) {
  // The bundle's name is stored once for a run of calls with the same number, so a bundle's texts
  // should be added together. A listing points to the stored name, not to the bundle number, since
  // bundles without texts store no name.
  if (bundle != lastBundle_) {
    table_.names_.push_back(table_.Store(bundleName));
    lastBundle_ = bundle;
  }
  const auto listing = table_.listings_.size();
  const auto name = static_cast<std::uint32_t>(table_.names_.size() - 1);
  table_.listings_.push_back(BundleTable::Listing{table_.Store(text), name});
  // The hash sits in the high half and the listing number in the low half: hash 0xAB with listing
  // 5 gives 0x000000AB00000005. Listing numbers must therefore fit in 32 bits.
  table_.order_.push_back(std::uint64_t{HashOf(text)} << 32 | listing);
}

BundleTable BundleTableBuilder::Finish() {
  BundleTable& t = table_;
  // After this, listings of one hash are neighbours and stand in the order they were added, which
  // lookups rely on.
  SortKeys(t.order_);
  // Distinct texts: those of one hash lie side by side.
  std::vector<std::string_view> seen;
  for (std::size_t i = 0; i < t.order_.size();) {
    std::size_t end = i + 1;
    while (end < t.order_.size() && t.order_[end] >> 32 == t.order_[i] >> 32) ++end;
    if (end == i + 1) {
      ++t.size_;
    } else {
      seen.clear();
      // The same text listed by several bundles counts once, and different texts that share a hash
      // count separately. A run holding a, b, a adds 2 to the size.
      for (std::size_t k = i; k < end; ++k) {
        const std::string_view text = t.View(t.listings_[t.order_[k] & 0xFFFFFFFFu].text);
        if (std::find(seen.begin(), seen.end(), text) == seen.end()) seen.push_back(text);
      }
      t.size_ += seen.size();
    }
    i = end;
  }
  // The builder returns to an empty state: the next Add must store its bundle name again, because
  // the new table holds no names.
  lastBundle_ = static_cast<std::size_t>(-1);
  return std::exchange(table_, BundleTable{});
}

std::pair<const std::uint64_t*, const std::uint64_t*> BundleTable::Candidates(std::string_view text) const {
  const std::uint64_t hash = HashOf(text);
  // The key with listing number 0 is the lowest possible for this hash, so the search lands on the
  // first listing of the run.
  auto first = std::lower_bound(order_.begin(), order_.end(), hash << 32);
  auto last = first;
  while (last != order_.end() && *last >> 32 == hash) ++last;
  // The pointers lead into order_ and hold while the table is unchanged. When nothing matches,
  // both are equal and the callers' loops do not run.
  return {order_.data() + (first - order_.begin()), order_.data() + (last - order_.begin())};
}

// Names come in the order of listing. A bundle that lists the text twice appears twice.
std::vector<std::string> BundleTable::Bundles(std::string_view text) const {
  std::vector<std::string> names;
  auto [first, last] = Candidates(text);
  for (; first != last; ++first) {
    const Listing& l = listings_[*first & 0xFFFFFFFFu];
    if (View(l.text) == text) names.emplace_back(View(names_[l.bundle]));
  }
  return names;
}

// Gives the bundle that listed the text earliest. The view points into the table's own characters,
// so a caller that keeps the name must copy it.
std::optional<std::string_view> BundleTable::First(std::string_view text) const {
  auto [first, last] = Candidates(text);
  for (; first != last; ++first) {
    const Listing& l = listings_[*first & 0xFFFFFFFFu];
    if (View(l.text) == text) return View(names_[l.bundle]);
  }
  return std::nullopt;
}

// Without a record there is no manifest, so callers of Load and LoadContent get null on a failed
// read.
std::shared_ptr<ResourcesManifest> ResourcesManifest::FromParts(std::shared_ptr<ResourcesManifestRawData> raw,
                                                                 std::shared_ptr<ResourcesManifestData> data) {
  if (!raw) return nullptr;
  auto manifest = std::make_shared<ResourcesManifest>();
  manifest->Data = std::move(data);
  manifest->RawData = std::move(raw);
  return manifest;
}

std::shared_ptr<ResourcesManifest> ResourcesManifest::Load(const std::string& file) {
  IndexPtr index;
  auto record = ReadFile(file, &index);
  return FromParts(std::move(record), std::move(index));
}

std::shared_ptr<ResourcesManifest> ResourcesManifest::LoadContent(const std::string& text) {
  IndexPtr index;
  auto record = ReadContent(text, &index);
  return FromParts(std::move(record), std::move(index));
}

bool ResourcesManifest::Save(const std::string& file) const {
  if (!RawData) {
    Log::Error("RawData is null");
    return false;
  }
  return RawData->Save(file);
}

// The pointer leads into the shared record, so changes through it alter the manifest for its other
// holders too. An unknown name gives null without a log line, unlike FindScene.
ResourcesManifestRawData::AssetBundle* ResourcesManifest::Find(const std::string& bundleName) const {
  if (!RawData) return nullptr;
  auto it = RawData->AssetBundles.find(bundleName);
  return it == RawData->AssetBundles.end() ? nullptr : &it->second;
}

ResourcesManifestRawData::Scene* ResourcesManifest::FindScene(const std::string& sceneLevelName) const {
  // A "Scenes" member that is null in the file reads as an empty table.
  if (!RawData) {
    Log::Error("RawData is null");
    return nullptr;
  }
  if (RawData->Scenes.empty()) {
    Log::Error("RawData.Scenes.Count == 0");
    return nullptr;
  }
  auto it = RawData->Scenes.find(sceneLevelName);
  if (it == RawData->Scenes.end()) {
    Log::Error("RawData.Scenes.ContainsKey false:" + sceneLevelName);
    return nullptr;
  }
  return &it->second;
}

std::vector<std::string> ResourcesManifest::GetAllAssetBundleName(const std::string& assetPath) const {
  if (!Data) {
    Log::Error("ResourceManifest AssetTable is null, can not load:" + assetPath);
    return {};
  }
  // A path that no bundle lists gives an empty list without a log line; a missing index is logged
  // above.
  return Data->AssetTable.Bundles(assetPath);
}

std::string ResourcesManifest::GetAssetBundleNameByScene(const std::string& scenePath) const {
  if (!Data) {
    Log::Error("Data.SceneTable == null");
    return {};
  }
  auto bundle = Data->SceneTable.First(scenePath);
  if (!bundle) {
    Log::Error("Data.SceneTable.ContainsKey false:" + scenePath);
    return {};
  }
  return std::string(*bundle);
}

// Two steps: the level name finds the scene's record, and that record's ScenePath finds the bundle
// in the index. Whichever step fails logs its own error, and the result is empty.
std::string ResourcesManifest::GetAssetBundleNameBySceneLevelName(const std::string& sceneLevelName) const {
  const auto* scene = FindScene(sceneLevelName);
  return scene ? GetAssetBundleNameByScene(scene->ScenePath) : std::string();
}

bool ResourcesManifest::CheckRawData(const std::string& bundleName) const {
  if (!RawData || RawData->AssetBundles.empty()) {
    Log::Error("ResourcesManifest RawData is Empty");
    return false;
  }
  // An empty name asks merely whether the record has bundles, as GetSameLoadOrderAssetBundles
  // does.
  if (bundleName.empty()) return true;
  if (RawData->AssetBundles.contains(bundleName)) return true;
  Log::Error("ResourcesManifest RawData not contains: " + bundleName);
  return false;
}

std::uint32_t ResourcesManifest::GetAssetBundleCrc(const std::string& bundleName) const {
  if (!CheckRawData(bundleName)) return 0;
  const auto* bundle = Find(bundleName);
  // An empty name passes the check above without being looked up, so the bundle can still be null
  // here.
  return bundle ? bundle->Crc : 0;
}

// An unknown bundle gives 0 without a log line, so callers cannot tell it from a bundle whose size
// is 0.
std::int64_t ResourcesManifest::GetAssetBundleSize(const std::string& bundleName) const {
  const auto* bundle = Find(bundleName);
  return bundle ? bundle->Size : 0;
}

std::int64_t ResourcesManifest::GetAssetBundleCompressSize(const std::string& bundleName) const {
  const auto* bundle = Find(bundleName);
  return bundle ? bundle->CompressSize : 0;
}

bool ResourcesManifest::IsPermanent(const std::string&) const { return false; }

std::vector<std::string> ResourcesManifest::GetSameLoadOrderAssetBundles(std::int32_t loadOrder, bool isGeneral) const {
  std::vector<std::string> names;
  if (!CheckRawData("")) return names;
  for (const auto& [key, bundle] : RawData->AssetBundles) {
    if (isGeneral && bundle.IsGeneral) names.push_back(bundle.AssetBundleName);
    if (bundle.LoadOrder == loadOrder && bundle.IsGeneral == isGeneral) names.push_back(bundle.AssetBundleName);
  }
  return names;
}
