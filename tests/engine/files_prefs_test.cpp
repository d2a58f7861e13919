/*
 * Exercises file writing, the engine's folders and the preference store against real files in
 * temporary folders. Paths and the store are process-wide, so the shared fixture resets both
 * around each test. The preference tests then point the data folder at a temporary one before
 * touching the store, which reads prefs.json on first use and writes it on Save. Saving and then
 * resetting stands for a restart of the game. Where a failure must change nothing, a snapshot of
 * the whole folder taken before is compared with one taken after, which also exposes leftover
 * temporary files.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Paths.h"
#include "engine/core/Prefs.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {

// A fresh folder under the system temporary folder, removed afterwards.
class TempFolder {
 public:
  // The process id keeps test processes running side by side apart, and the counter keeps folders
  // within one process apart. Ids are reused over time, so whatever an earlier run left under the
  // same name is removed first.
  TempFolder() {
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("tamsel-files-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  // The error_code overload reports failure without throwing, since an exception leaving a
  // destructor would end the whole test program.
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct LogLine {
  LogType type;
  std::string message;
};

// Records every log line while alive.
class LogCapture {
 public:
  // The handler holds this, so the object must stay where it is and has to remove the handler
  // before it dies. A copy would not receive any lines, and its destructor would remove the
  // handler of the original.
  LogCapture() {
    id_ = Log::MessageReceived().Add(
        [this](const std::string& message, const std::string&, LogType type) { lines_.push_back({type, message}); });
  }
  ~LogCapture() { Log::MessageReceived().Remove(id_); }
  bool Has(LogType type, const std::string& part) const {
    for (auto& l : lines_)
      if (l.type == type && l.message.find(part) != std::string::npos) return true;
    return false;
  }
  // The comparison adds 1 for a line of the wanted type and 0 otherwise.
  std::size_t Count(LogType type) const {
    std::size_t n = 0;
    for (auto& l : lines_) n += l.type == type;
    return n;
  }

 private:
  HandlerId id_ = 0;
  std::vector<LogLine> lines_;
};

// Missing parent folders are created too, which some tests use to turn a file name into a folder.
// A failed ASSERT leaves only this helper: the test is marked as failed but goes on.
void WriteRaw(const fs::path& path, const std::string& bytes) {
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(path, bytes, &error)) << error;
}

// Everything below a folder: relative path -> contents ("<dir>" for folders).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  // Keys are relative to the root, and folders count as entries, so a stray empty folder makes two
  // snapshots differ as well.
  std::map<std::string, std::string> out;
  for (auto& entry : fs::recursive_directory_iterator(root)) {
    auto rel = fs::relative(entry.path(), root).string();
    out[rel] = entry.is_directory() ? "<dir>" : ReadFileText(entry.path()).value_or("<unreadable>");
  }
  return out;
}

// Restores an environment variable when it goes out of scope.
class EnvGuard {
 public:
  // The value is copied because the pointer from getenv may stop being valid once the variable is
  // changed. The name is kept as a pointer only, so it must outlive the guard; the tests pass
  // literals.
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Null removes the variable, which is not the same as setting it to an empty text.
  void Set(const char* value) {
    if (value)
      ::setenv(name_, value, 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  // Without a value the variable was not set at the start, and the destructor removes it again.
  std::optional<std::string> old_;
};

class EngineStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::Reset();
    Prefs::Reset();
  }
  // Runs before the fixture's members are destroyed, so the engine has let go of the temporary
  // folder by the time temp_ deletes it.
  void TearDown() override {
    Prefs::Reset();
    Paths::Reset();
    Log::Reset();
  }
  TempFolder temp_;
};

// ---------------------------------------------------------------- Files

// Runs fn with writes limited to limit bytes per file, as on a full disk.
void WithFileSizeLimit(rlim_t limit, const std::function<void()>& fn) {
  // The limit holds for the whole process while fn runs. Callers therefore do only the write
  // inside it, keep the result in a variable and check it afterwards. fn has to return normally,
  // since the old limit is put back by the lines after the call.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process when a write goes past the limit. Ignored, it lets
  // write() fail with an error that the code under test can handle.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit again, so
  // lowering that would last for the rest of the run.
  small.rlim_cur = limit;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  fn();
  ::setrlimit(RLIMIT_FSIZE, &old);
  // The handler comes back after the limit, so at no moment is the small limit in force with the
  // deadly default action.
  std::signal(SIGXFSZ, oldHandler);
}

class Files : public EngineStateTest {};

TEST_F(Files, WriteCreatesFoldersAndReadsBackExactBytes) {
  // The explicit length carries the text past the zero byte after "colors", where a conversion
  // from a plain literal would stop. The 19 bytes are the 18 written ones and the literal's own
  // closing zero.
  const std::string text("colors\0and \xe5\xbd\xa9\xe8\x89\xb2\n", 19);
  const fs::path textPath = temp_.path() / "a" / "b" / "text.txt";
  std::string error;
  ASSERT_TRUE(WriteFileAtomic(textPath, text, &error)) << error;
  EXPECT_EQ(ReadFileText(textPath), text);

  // Every byte value occurs once, so a change to line ends, zero bytes or high bytes on the way
  // would show.
  std::vector<std::uint8_t> bytes(256);
  for (int i = 0; i < 256; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const fs::path binPath = temp_.path() / "bin" / "all.bytes";
  ASSERT_TRUE(WriteFileAtomic(binPath, std::span<const std::uint8_t>(bytes), &error)) << error;
  EXPECT_EQ(ReadFileBytes(binPath), bytes);

  // An empty file reads back as an empty string, which is distinct from the nullopt given for a
  // file that is missing.
  const fs::path emptyPath = temp_.path() / "empty";
  ASSERT_TRUE(WriteFileAtomic(emptyPath, std::string_view{}));
  EXPECT_EQ(ReadFileText(emptyPath), std::string());
}

TEST_F(Files, WriteReplacesTargetAndLeavesNoTemporary) {
  const fs::path target = temp_.path() / "state.json";
  // The first text is the longer one, so writing over it in place would leave its tail behind
  // "new".
  WriteRaw(target, "old contents that are longer");
  WriteRaw(target, "new");
  EXPECT_EQ(ReadFileText(target), "new");
  EXPECT_EQ(Snapshot(temp_.path()), (std::map<std::string, std::string>{{"state.json", "new"}}));
}

TEST_F(Files, FailedWriteLeavesEverythingAsItWas) {
  // setup receives a fresh folder, puts the obstacle in it and returns the path that cannot be
  // written. limitFileSize marks the case where the write itself has to break off.
  struct Case {
    const char* name;
    // Prepares the folder and returns the target to write.
    std::function<fs::path(const fs::path&)> setup;
    bool limitFileSize = false;
  };
  const Case cases[] = {
      {"parent is a file",
       [](const fs::path& root) {
         // A regular file stands where the parent folder should be, so the folder for the target
         // cannot be created.
         WriteRaw(root / "blocker", "keep me");
         return root / "blocker" / "state.json";
       }},
      {"target is a folder",
       [](const fs::path& root) {
         // The target name belongs to a folder with something in it, and a file cannot be renamed
         // over that.
         WriteRaw(root / "state.json" / "inside", "keep me");
         return root / "state.json";
       }},
      {"disk refuses the bytes",
       [](const fs::path& root) {
         WriteRaw(root / "state.json", "old");
         return root / "state.json";
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path target = c.setup(folder.path());
    // Taken after setup, so that the obstacle itself belongs to the expected state.
    const auto before = Snapshot(folder.path());

    std::string error;
    // Starts as true so that the check below fails if the write was not reached, for example
    // because the limit could not be set.
    bool ok = true;
    if (c.limitFileSize) {
      // A file size limit makes write() fail part way, like a full disk.
      WithFileSizeLimit(8, [&] { ok = WriteFileAtomic(target, std::string(4096, 'x'), &error); });
    } else {
      ok = WriteFileAtomic(target, "new", &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Snapshot(folder.path()), before);
  }
}

TEST_F(Files, StreamedWriterJoinsPiecesAndKeepsPermissions) {
  const fs::path target = temp_.path() / "keys" / "private.key";
  WriteRaw(target, "old");
  // The commit puts a new file in place of the old one, so the owner-only mode survives only if
  // the writer carries it over.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);

  AtomicFileWriter writer;
  std::string error;
  ASSERT_TRUE(writer.Open(target, &error)) << error;
  // The empty piece must be accepted and add nothing.
  for (std::string_view piece : {"first ", "", "second ", "third"})
    ASSERT_TRUE(writer.Write(piece.data(), piece.size(), &error)) << error;
  EXPECT_EQ(ReadFileText(target), "old") << "the target changes only on Commit";
  ASSERT_TRUE(writer.Commit(&error)) << error;
  EXPECT_FALSE(writer.is_open());

  EXPECT_EQ(Snapshot(temp_.path()),
            (std::map<std::string, std::string>{{"keys", "<dir>"}, {"keys/private.key", "first second third"}}));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // After the first commit the writer is closed, so a second call has nothing to publish and
  // returns false.
  EXPECT_FALSE(writer.Commit(&error)) << "a writer commits once";
}

TEST_F(Files, StreamedWriterThatFailsOrIsDroppedLeavesTheTarget) {
  struct Case {
    const char* name;
    bool diskRefuses;  // a Write fails part way; the caller still calls Commit
  };
  for (const Case& c : {Case{"dropped without Commit", false}, Case{"disk refuses a piece", true}}) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const fs::path target = folder.path() / "state.json";
    WriteRaw(target, "old");
    const auto before = Snapshot(folder.path());
    std::string error;
    {
      // The writer lives in an inner block so that its destructor has run, and has removed its
      // temporary file, before the snapshot is compared.
      AtomicFileWriter writer;
      ASSERT_TRUE(writer.Open(target, &error)) << error;
      ASSERT_TRUE(writer.Write("new", 3, &error)) << error;
      if (c.diskRefuses) {
        const std::string big(4096, 'x');
        bool wrote = true;
        // The three bytes already written fit under the limit of 8, but 4096 more do not. The
        // failure must show in Write itself, not first in Commit.
        WithFileSizeLimit(8, [&] { wrote = writer.Write(big.data(), big.size(), &error); });
        EXPECT_FALSE(wrote);
        EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
        // Commit has to remember the failed piece. A caller that ignores the result of Write would
        // otherwise replace the good target with a cut file.
        EXPECT_FALSE(writer.Commit(&error));
      }
    }
    EXPECT_EQ(Snapshot(folder.path()), before);
  }
}

TEST_F(Files, ReadGivesNulloptForMissingOrFolder) {
  // A folder exists but has no contents to read, so it must give the same answer as a missing file
  // rather than an empty text.
  fs::create_directories(temp_.path() / "folder");
  for (const char* name : {"missing.txt", "folder"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ReadFileText(temp_.path() / name), std::nullopt);
    EXPECT_EQ(ReadFileBytes(temp_.path() / name), std::nullopt);
  }
}

TEST_F(Files, MoveAsideReplacesOlderCopyAndWarns) {
  LogCapture log;
  const fs::path state = temp_.path() / "state.json";
  WriteRaw(state, "new damage");
  // Only the latest damaged copy is kept: the older file under the same name is replaced.
  WriteRaw(temp_.path() / "state.json.corrupt", "old damage");

  EXPECT_TRUE(MoveAside(state));
  EXPECT_FALSE(fs::exists(state));
  EXPECT_EQ(ReadFileText(temp_.path() / "state.json.corrupt"), "new damage");
  EXPECT_TRUE(log.Has(LogType::Warning, state.string()));

  WriteRaw(state, "other");
  // The suffix is added to the full file name and does not replace the extension, hence
  // state.json.bad.
  EXPECT_TRUE(MoveAside(state, ".bad"));
  EXPECT_EQ(ReadFileText(temp_.path() / "state.json.bad"), "other");
}

TEST_F(Files, MoveAsideOfMissingFileFailsWithError) {
  LogCapture log;
  const fs::path missing = temp_.path() / "missing.json";
  EXPECT_FALSE(MoveAside(missing));
  EXPECT_TRUE(log.Has(LogType::Error, missing.string()));
  // A failed move must not leave an empty file under the new name.
  EXPECT_FALSE(fs::exists(temp_.path() / "missing.json.corrupt"));
}

// ---------------------------------------------------------------- Paths

class Paths : public EngineStateTest {};

TEST_F(Paths, DefaultsFollowXdgThenHomeAndAreCreated) {
  struct Case {
    const char* name;
    const char* xdgData;   // relative to the temp folder when not null and not "relative"
    const char* xdgCache;
    const char* wantData;  // relative to the temp folder
    const char* wantCache;
  };
  const Case cases[] = {
      {"xdg set", "xdg-data", "xdg-cache", "xdg-data/tamsel", "xdg-cache/tamsel"},
      {"xdg unset", nullptr, nullptr, "home/.local/share/tamsel", "home/.cache/tamsel"},
      {"xdg relative is ignored", "relative", "relative", "home/.local/share/tamsel", "home/.cache/tamsel"},
  };
  // The guards are created before the first change, so the real environment is back once the test
  // ends, whichever way it ends.
  EnvGuard home("HOME"), data("XDG_DATA_HOME"), cache("XDG_CACHE_HOME");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder root;
    // Turns a table entry into the value of a variable: null stays unset, the word "relative"
    // becomes a path without a leading slash, and the rest is placed under this case's root.
    auto envValue = [&](const char* v) -> std::optional<std::string> {
      if (!v) return std::nullopt;
      if (std::string(v) == "relative") return std::string("some/relative/dir");
      return (root.path() / v).string() + "/";  // a trailing slash must not double up
    };
    home.Set((root.path() / "home").c_str());
    // The optionals are named variables because the c_str() pointers taken from them must stay
    // valid for the calls to Set.
    auto d = envValue(c.xdgData), k = envValue(c.xdgCache);
    data.Set(d ? d->c_str() : nullptr);
    cache.Set(k ? k->c_str() : nullptr);
    // Reset follows the changes to the environment, so that the defaults are worked out from the
    // new values. The engine:: is needed because plain Paths names the fixture here.
    engine::Paths::Reset();

    EXPECT_EQ(engine::Paths::persistentDataPath(), (root.path() / c.wantData).string());
    EXPECT_EQ(engine::Paths::temporaryCachePath(), (root.path() / c.wantCache).string());
    // The root is new and the test makes no folders in it, so these exist only through Paths,
    // missing parents such as home/.local included.
    EXPECT_TRUE(fs::is_directory(root.path() / c.wantData));
    EXPECT_TRUE(fs::is_directory(root.path() / c.wantCache));
    EXPECT_EQ(engine::Paths::streamingAssetsPath(), "");
    EXPECT_EQ(engine::Paths::resourcesPath(), "");
  }
}

TEST_F(Paths, SettersStripTrailingSlashAndResetRestoresDefaults) {
  EnvGuard home("HOME"), data("XDG_DATA_HOME"), cache("XDG_CACHE_HOME");
  home.Set(temp_.path().c_str());
  data.Set(nullptr);
  cache.Set(nullptr);
  const std::string defaultData = (temp_.path() / ".local/share/tamsel").string();

  const std::string set = (temp_.path() / "set").string();
  // Two trailing slashes, so stripping only one would not be enough.
  engine::Paths::SetPersistentDataPath(set + "/data//");
  engine::Paths::SetTemporaryCachePath(set + "/cache/");
  engine::Paths::SetStreamingAssetsPath("/pkg/StreamingAssets/");
  engine::Paths::SetResourcesPath("/pkg/Resources");
  EXPECT_EQ(engine::Paths::persistentDataPath(), set + "/data");
  EXPECT_EQ(engine::Paths::temporaryCachePath(), set + "/cache");
  EXPECT_EQ(engine::Paths::streamingAssetsPath(), "/pkg/StreamingAssets");
  EXPECT_EQ(engine::Paths::resourcesPath(), "/pkg/Resources");
  EXPECT_TRUE(fs::is_directory(set + "/data"));
  EXPECT_TRUE(fs::is_directory(set + "/cache"));
  // Read-only folders are never created.
  EXPECT_FALSE(fs::exists("/pkg"));

  engine::Paths::SetPersistentDataPath("");
  EXPECT_EQ(engine::Paths::persistentDataPath(), defaultData);

  // Covers all four settings: the two writable folders go back to the defaults under HOME, and the
  // two read-only ones have no default.
  engine::Paths::Reset();
  EXPECT_EQ(engine::Paths::persistentDataPath(), defaultData);
  EXPECT_EQ(engine::Paths::temporaryCachePath(), (temp_.path() / ".cache/tamsel").string());
  EXPECT_EQ(engine::Paths::streamingAssetsPath(), "");
  EXPECT_EQ(engine::Paths::resourcesPath(), "");
}

TEST_F(Paths, FolderThatCannotBeCreatedIsLoggedAndStillReturned) {
  LogCapture log;
  // With a regular file as its parent the folder cannot be created, whatever rights the user
  // running the test has.
  WriteRaw(temp_.path() / "file", "x");
  const std::string blocked = (temp_.path() / "file" / "data").string();
  engine::Paths::SetPersistentDataPath(blocked);
  EXPECT_EQ(engine::Paths::persistentDataPath(), blocked);
  EXPECT_TRUE(log.Has(LogType::Error, blocked));
  // Tried once per setting, not on every call.
  EXPECT_EQ(engine::Paths::persistentDataPath(), blocked);
  EXPECT_EQ(log.Count(LogType::Error), 1u);
}

// ---------------------------------------------------------------- Prefs

class Prefs : public EngineStateTest {
 protected:
  // The base class resets Paths, so the data folder has to be set after it, and before anything
  // reads the store.
  void SetUp() override {
    EngineStateTest::SetUp();
    data_ = temp_.path() / "data";
    engine::Paths::SetPersistentDataPath(data_.string());
  }
  // What a new run of the game would see.
  void Restart() {
    // Reset would drop changes that had not been saved. If Save fails, the assertion returns
    // before that happens.
    ASSERT_TRUE(engine::Prefs::Save());
    engine::Prefs::Reset();
  }
  fs::path file() const { return data_ / "prefs.json"; }
  fs::path aside() const { return data_ / "prefs.json.corrupt"; }
  fs::path data_;
};

using Stored = std::variant<int, float, std::string>;

// The alternative held by the variant picks the setter, so one table can mix all three types.
void Store(const std::string& key, const Stored& v) {
  if (auto* i = std::get_if<int>(&v)) {
    engine::Prefs::SetInt(key, *i);
  } else if (auto* f = std::get_if<float>(&v)) {
    engine::Prefs::SetFloat(key, *f);
  } else {
    engine::Prefs::SetString(key, std::get<std::string>(v));
  }
}

// The fallbacks 12345 and "default" do not occur among the stored values, so a getter that fell
// back on its default would be caught.
void ExpectStored(const std::string& key, const Stored& v) {
  SCOPED_TRACE(key);
  EXPECT_TRUE(engine::Prefs::HasKey(key));
  if (auto* i = std::get_if<int>(&v)) {
    EXPECT_EQ(engine::Prefs::GetInt(key, 12345), *i);
  } else if (auto* f = std::get_if<float>(&v)) {
    // Bit patterns, so that -0, NaN and the last digit all count.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(engine::Prefs::GetFloat(key, 12345.f)), std::bit_cast<std::uint32_t>(*f));
  } else {
    EXPECT_EQ(engine::Prefs::GetString(key, "default"), std::get<std::string>(v));
  }
}

TEST_F(Prefs, ValuesSurviveRestart) {
  // The limits of int and float, together with the values JSON has no number for: the infinities
  // and NaN. Keys with spaces and Chinese names go through the file as well.
  const std::vector<std::pair<std::string, Stored>> values = {
      {"zero", 0},
      {"negative", -7},
      {"int min", std::numeric_limits<int>::min()},
      {"int max", std::numeric_limits<int>::max()},
      {"tenth", 0.1f},
      {"pi", 3.14159265f},
      {"negative zero", -0.0f},
      {"smallest denormal", std::numeric_limits<float>::denorm_min()},
      {"float max", std::numeric_limits<float>::max()},
      {"float lowest", std::numeric_limits<float>::lowest()},
      {"infinity", std::numeric_limits<float>::infinity()},
      {"minus infinity", -std::numeric_limits<float>::infinity()},
      {"nan", std::numeric_limits<float>::quiet_NaN()},
      {"empty", std::string()},
      {"escapes", std::string("quote \" backslash \\ tab \t newline \n")},
      {"音量", 0.75f},
      {"关卡", 12},
      {"玩家名字", std::string("小红 🎨")},
  };
  for (auto& [key, v] : values) Store(key, v);
  // Checked first in memory and again after the restart, which tells a fault in the store from one
  // in the file format.
  for (auto& [key, v] : values) ExpectStored(key, v);

  Restart();
  EXPECT_TRUE(fs::is_regular_file(file()));
  for (auto& [key, v] : values) ExpectStored(key, v);
}

TEST_F(Prefs, FileIsVersionedJsonOfTypedValues) {
  engine::Prefs::SetInt("level", 3);
  engine::Prefs::SetFloat("volume", 0.5f);
  engine::Prefs::SetString("名字", "小明");
  ASSERT_TRUE(engine::Prefs::Save());

  auto text = ReadFileText(file());
  ASSERT_TRUE(text);
  auto doc = nlohmann::json::parse(*text);
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["values"]["level"], (nlohmann::json{{"type", "int"}, {"value", 3}}));
  // 0.5 is exact in binary, so the float and the double in the JSON compare equal; 0.1f would not
  // equal 0.1.
  EXPECT_EQ(doc["values"]["volume"], (nlohmann::json{{"type", "float"}, {"value", 0.5}}));
  EXPECT_EQ(doc["values"]["名字"], (nlohmann::json{{"type", "string"}, {"value", "小明"}}));
}

// The stored bytes, pinned: keys in byte order, two-space indent, the shortest
// round-trip form of each float's double, the non-finite names, escapes, and
// UTF-8 written as it is.
TEST_F(Prefs, FileBytesArePinned) {
  // The keys are set out of order on purpose. In the file "bell" comes first and the Chinese key
  // last, because its first byte is above every ASCII letter.
  engine::Prefs::SetInt("level", 3);
  engine::Prefs::SetFloat("volume", 0.5f);
  engine::Prefs::SetString("名字", "小明 \"🎨\"\t\\");
  engine::Prefs::SetInt("negative", -7);
  // Widened to double, 0.1f is 0.10000000149011612, and that is the text stored. Reading it back
  // and narrowing it gives the same float again.
  engine::Prefs::SetFloat("tenth", 0.1f);
  engine::Prefs::SetFloat("big", 1e20f);
  engine::Prefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
  engine::Prefs::SetFloat("minus infinity", -std::numeric_limits<float>::infinity());
  engine::Prefs::SetFloat("zero", -0.0f);
  engine::Prefs::SetString("bell", "\x07");
  ASSERT_TRUE(engine::Prefs::Save());
  EXPECT_EQ(ReadFileText(file()).value_or(""), R"({
  "version": 1,
  "values": {
    "bell": {
      "type": "string",
      "value": "\u0007"
    },
    "big": {
      "type": "float",
      "value": 1.0000000200408773e+20
    },
    "level": {
      "type": "int",
      "value": 3
    },
    "minus infinity": {
      "type": "float",
      "value": "-inf"
    },
    "nan": {
      "type": "float",
      "value": "nan"
    },
    "negative": {
      "type": "int",
      "value": -7
    },
    "tenth": {
      "type": "float",
      "value": 0.10000000149011612
    },
    "volume": {
      "type": "float",
      "value": 0.5
    },
    "zero": {
      "type": "float",
      "value": -0.0
    },
    "名字": {
      "type": "string",
      "value": "小明 \"🎨\"\t\\"
    }
  }
}
)");

  // A store emptied by DeleteAll is written as an empty object of values.
  engine::Prefs::DeleteAll();
  ASSERT_TRUE(engine::Prefs::Save());
  EXPECT_EQ(ReadFileText(file()).value_or(""), "{\n  \"version\": 1,\n  \"values\": {}\n}\n");
}

TEST_F(Prefs, ReadingAsAnotherTypeGivesTheDefault) {
  engine::Prefs::SetInt("int", 5);
  engine::Prefs::SetFloat("float", 2.5f);
  engine::Prefs::SetString("string", "text");
  // A key takes the type of its latest Set.
  engine::Prefs::SetInt("retyped", 1);
  engine::Prefs::SetString("retyped", "now a string");

  // The first round reads from memory and the second from the file, so the type has to be stored
  // along with the value. Even an int is not converted: 5 read as a float gives the fallback -1.
  for (bool afterRestart : {false, true}) {
    SCOPED_TRACE(afterRestart ? "after restart" : "in memory");
    if (afterRestart) Restart();
    EXPECT_EQ(engine::Prefs::GetFloat("int", -1.f), -1.f);
    EXPECT_EQ(engine::Prefs::GetString("int", "d"), "d");
    EXPECT_EQ(engine::Prefs::GetInt("float", -1), -1);
    EXPECT_EQ(engine::Prefs::GetString("float", "d"), "d");
    EXPECT_EQ(engine::Prefs::GetInt("string", -1), -1);
    EXPECT_EQ(engine::Prefs::GetFloat("string", -1.f), -1.f);
    // The later string replaced the int completely, so no old value is left under the other type.
    EXPECT_EQ(engine::Prefs::GetInt("retyped", -1), -1);
    EXPECT_EQ(engine::Prefs::GetString("retyped"), "now a string");
    EXPECT_EQ(engine::Prefs::GetInt("missing"), 0);
    EXPECT_EQ(engine::Prefs::GetFloat("missing"), 0.f);
    EXPECT_EQ(engine::Prefs::GetString("missing"), "");
    EXPECT_FALSE(engine::Prefs::HasKey("missing"));
  }
}

TEST_F(Prefs, DeletionsPersistAfterSave) {
  engine::Prefs::SetInt("keep", 1);
  engine::Prefs::SetInt("drop", 2);
  engine::Prefs::SetString("删除", "x");
  // The restart makes the deletions below act on entries that came from the file, not on ones just
  // set.
  Restart();

  engine::Prefs::DeleteKey("drop");
  engine::Prefs::DeleteKey("删除");
  // Deleting a key that does not exist is allowed and does nothing.
  engine::Prefs::DeleteKey("never there");
  EXPECT_FALSE(engine::Prefs::HasKey("drop"));
  Restart();
  EXPECT_TRUE(engine::Prefs::HasKey("keep"));
  EXPECT_FALSE(engine::Prefs::HasKey("drop"));
  EXPECT_FALSE(engine::Prefs::HasKey("删除"));

  engine::Prefs::DeleteAll();
  EXPECT_FALSE(engine::Prefs::HasKey("keep"));
  Restart();
  EXPECT_FALSE(engine::Prefs::HasKey("keep"));
  // A store without entries is still written as a file. If it were skipped, the old values would
  // come back at the next start.
  EXPECT_TRUE(fs::is_regular_file(file()));
}

TEST_F(Prefs, DamagedFileIsKeptAsideAndStoreStartsEmpty) {
  // Each text breaks one rule of the format. 3000000000 is above the int maximum of 2147483647,
  // and 1e300 is far above the largest float, about 3.4e38. A single bad entry is enough to set
  // the whole file aside.
  const std::pair<const char*, std::string> cases[] = {
      {"empty file", ""},
      {"not json", "{\"version\":1,\"values\":{\"a\":"},
      {"not an object", "[1,2,3]"},
      {"no values", R"({"version":1})"},
      {"unknown version", R"({"version":2,"values":{}})"},
      {"entry not an object", R"({"version":1,"values":{"a":3}})"},
      {"unknown type", R"({"version":1,"values":{"a":{"type":"bool","value":true}}})"},
      {"int given as text", R"({"version":1,"values":{"a":{"type":"int","value":"3"}}})"},
      {"int out of range", R"({"version":1,"values":{"a":{"type":"int","value":3000000000}}})"},
      {"int given as fraction", R"({"version":1,"values":{"a":{"type":"int","value":1.5}}})"},
      {"float out of range", R"({"version":1,"values":{"a":{"type":"float","value":1e300}}})"},
      {"string given as number", R"({"version":1,"values":{"a":{"type":"string","value":1}}})"},
      {"text not utf-8", "{\"version\":1,\"values\":{\"a\":{\"type\":\"string\",\"value\":\"\xff\"}}}"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    // All cases share one data folder, so the store and the copy set aside by the previous case
    // are cleared first. Otherwise the old copy could pass for the new one.
    engine::Prefs::Reset();
    fs::remove(aside());
    WriteRaw(file(), bytes);
    LogCapture log;

    // The first access loads the file, so this call is what finds the damage, logs it and moves
    // the file.
    EXPECT_FALSE(engine::Prefs::HasKey("a"));
    EXPECT_TRUE(log.Has(LogType::Error, file().string()));
    EXPECT_EQ(ReadFileText(aside()), bytes);
    EXPECT_FALSE(fs::exists(file()));

    // The next save writes a good file and leaves the damaged one alone.
    engine::Prefs::SetInt("after", 7);
    Restart();
    EXPECT_EQ(engine::Prefs::GetInt("after"), 7);
    EXPECT_FALSE(engine::Prefs::HasKey("a"));
    EXPECT_EQ(ReadFileText(aside()), bytes);
    // Still one error after the save and the second load: the damage is reported once, and the
    // file written since reads without complaint.
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    fs::remove(file());
  }
}

TEST_F(Prefs, MissingFileStartsEmptyQuietly) {
  LogCapture log;
  EXPECT_FALSE(engine::Prefs::HasKey("anything"));
  // A missing file is the normal state of a first run, so it must not log a warning either.
  EXPECT_EQ(log.Count(LogType::Error) + log.Count(LogType::Warning), 0u);
  EXPECT_FALSE(fs::exists(aside()));
}

TEST_F(Prefs, SaveWritesOnlyWhenSomethingChanged) {
  // Nothing loaded yet: nothing to write.
  EXPECT_TRUE(engine::Prefs::Save());
  EXPECT_FALSE(fs::exists(file()));

  engine::Prefs::SetInt("level", 3);
  engine::Prefs::SetFloat("volume", 0.5f);
  engine::Prefs::SetString("name", "n");
  ASSERT_TRUE(engine::Prefs::Save());
  ASSERT_TRUE(fs::exists(file()));

  // With the file gone, any write would bring it back.
  fs::remove(file());
  // Each action leaves the store equal to what was last saved, so Save must return true without
  // touching the disk.
  const std::pair<const char*, std::function<void()>> noChanges[] = {
      {"nothing", [] {}},
      {"same int", [] { engine::Prefs::SetInt("level", 3); }},
      {"same float", [] { engine::Prefs::SetFloat("volume", 0.5f); }},
      {"same string", [] { engine::Prefs::SetString("name", "n"); }},
      {"delete missing key", [] { engine::Prefs::DeleteKey("missing"); }},
      {"reads", [] { (void)engine::Prefs::GetInt("level"); (void)engine::Prefs::HasKey("x"); }},
  };
  for (const auto& [name, action] : noChanges) {
    SCOPED_TRACE(name);
    action();
    EXPECT_TRUE(engine::Prefs::Save());
    EXPECT_FALSE(fs::exists(file()));
  }

  // The counterpart: 3 becomes 4, and the file comes back, so the checks above did not pass merely
  // because Save had stopped writing.
  engine::Prefs::SetInt("level", 4);
  ASSERT_TRUE(engine::Prefs::Save());
  EXPECT_TRUE(fs::exists(file()));
}

TEST_F(Prefs, FailedSaveKeepsChangesForTheNextSave) {
  LogCapture log;
  // The load has to happen while the file is merely missing. Once a folder stands in its place,
  // the first access would meet that instead.
  EXPECT_FALSE(engine::Prefs::HasKey("x"));  // loads the (missing) file
  WriteRaw(file() / "in the way", "x");      // prefs.json is now a folder
  engine::Prefs::SetInt("x", 1);
  EXPECT_FALSE(engine::Prefs::Save());
  EXPECT_TRUE(log.Has(LogType::Error, file().string()));

  fs::remove_all(file());
  // Nothing is set between the two saves, so this one writes only if the failed save left the
  // change marked as unsaved.
  ASSERT_TRUE(engine::Prefs::Save());
  // Forgets the values in memory, so the 1 read next can come only from the file.
  engine::Prefs::Reset();
  EXPECT_EQ(engine::Prefs::GetInt("x"), 1);
}

TEST_F(Prefs, ResetAndReloadReadTheCurrentFolder) {
  engine::Prefs::SetInt("where", 1);
  Restart();

  const fs::path other = temp_.path() / "other";
  engine::Paths::SetPersistentDataPath(other.string());
  // A new data folder takes effect for the store once it is reset and reads again. Here the other
  // folder has no file yet, so "where" is unknown.
  engine::Prefs::Reset();
  EXPECT_FALSE(engine::Prefs::HasKey("where"));
  engine::Prefs::SetInt("where", 2);
  ASSERT_TRUE(engine::Prefs::Save());
  EXPECT_TRUE(fs::exists(other / "prefs.json"));

  engine::Paths::SetPersistentDataPath(data_.string());
  engine::Prefs::Reset();
  // The 2 was saved into the other folder only, so the first file still holds 1.
  EXPECT_EQ(engine::Prefs::GetInt("where"), 1);

  // Reload drops what was never saved.
  engine::Prefs::SetInt("where", 3);
  engine::Prefs::SetInt("unsaved", 1);
  engine::Prefs::Reload();
  EXPECT_EQ(engine::Prefs::GetInt("where"), 1);
  EXPECT_FALSE(engine::Prefs::HasKey("unsaved"));
}

TEST_F(Prefs, TextThatIsNotUtf8IsRefused) {
  LogCapture log;
  // The byte 0xff does not occur in UTF-8 at all. The two keys that follow break off inside a
  // character: 0xc3 announces a second byte, and 0xe5 0xbd are the first two bytes of three.
  engine::Prefs::SetString("name", "bad \xff byte");
  engine::Prefs::SetInt("\xc3", 1);
  engine::Prefs::SetFloat("cut \xe5\xbd", 1.f);
  EXPECT_FALSE(engine::Prefs::HasKey("name"));
  EXPECT_FALSE(engine::Prefs::HasKey("\xc3"));
  // One error for each refused Set. Asking for a malformed key with HasKey answers false and logs
  // nothing.
  EXPECT_EQ(log.Count(LogType::Error), 3u);

  // The refusal leaves no mark on the key: a proper value can be stored under it and survives a
  // restart.
  engine::Prefs::SetString("name", "good");
  Restart();
  EXPECT_EQ(engine::Prefs::GetString("name"), "good");
}

}  // namespace
