#include "engine/core/Paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAppFolder = "tamsel";

// One folder: what was set (if anything) and whether it was created yet.
struct Folder {
  std::optional<std::string> value;
  bool ensured = false;
};

std::mutex g_mutex;
Folder g_persistent, g_streaming, g_cache, g_resources;

std::string StripTrailingSlashes(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  // No $HOME (services, some sandboxes): ask the user database.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      *found->pw_dir)
    return found->pw_dir;
  return {};
}

// $xdgVariable/tamsel when it holds an absolute path (relative ones are to be
// ignored), else ~/homeRelative/tamsel; without a home, a per-user folder in
// the system temporary folder so the game still runs.
std::string XdgFolder(const char* xdgVariable, const char* homeRelative, const char* fallbackName,
                      std::string* problem) {
  if (const char* xdg = std::getenv(xdgVariable); xdg && *xdg == '/')
    return StripTrailingSlashes(xdg) + "/" + kAppFolder;
  std::string home = HomeFolder();
  if (!home.empty()) return StripTrailingSlashes(home) + "/" + homeRelative + "/" + kAppFolder;
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  std::string path = StripTrailingSlashes(temp.string()) + "/" + kAppFolder + "-" + std::to_string(::getuid()) +
                     "/" + fallbackName;
  *problem = "no home folder found; using '" + path + "' instead of ~/" + homeRelative + "/" + kAppFolder;
  return path;
}

// Resolves a writable folder and creates it once; problems are returned so
// they are logged outside the lock (a log hook may read a path).
std::string WritableFolder(Folder& folder, const char* xdgVariable, const char* homeRelative,
                           const char* fallbackName, std::vector<std::string>& problems) {
  if (!folder.value) {
    std::string problem;
    folder.value = XdgFolder(xdgVariable, homeRelative, fallbackName, &problem);
    if (!problem.empty()) problems.push_back(std::move(problem));
  }
  if (!folder.ensured) {
    folder.ensured = true;
    std::error_code ec;
    fs::create_directories(*folder.value, ec);
    if (ec) problems.push_back("cannot create data folder '" + *folder.value + "': " + ec.message());
  }
  return *folder.value;
}

void Set(Folder& folder, std::string_view path) {
  std::lock_guard lock(g_mutex);
  if (path.empty()) {
    folder.value.reset();
  } else {
    folder.value = StripTrailingSlashes(path);
  }
  folder.ensured = false;
}

std::string Get(const Folder& folder) {
  std::lock_guard lock(g_mutex);
  return folder.value.value_or(std::string());
}

}  // namespace

std::string Paths::persistentDataPath() {
  std::vector<std::string> problems;
  std::string path;
  {
    std::lock_guard lock(g_mutex);
    path = WritableFolder(g_persistent, "XDG_DATA_HOME", ".local/share", "data", problems);
  }
  for (auto& p : problems) Log::Error(p);
  return path;
}

std::string Paths::temporaryCachePath() {
  std::vector<std::string> problems;
  std::string path;
  {
    std::lock_guard lock(g_mutex);
    path = WritableFolder(g_cache, "XDG_CACHE_HOME", ".cache", "cache", problems);
  }
  for (auto& p : problems) Log::Error(p);
  return path;
}

std::string Paths::streamingAssetsPath() { return Get(g_streaming); }
std::string Paths::resourcesPath() { return Get(g_resources); }

void Paths::SetPersistentDataPath(std::string_view path) { Set(g_persistent, path); }
void Paths::SetStreamingAssetsPath(std::string_view path) { Set(g_streaming, path); }
void Paths::SetTemporaryCachePath(std::string_view path) { Set(g_cache, path); }
void Paths::SetResourcesPath(std::string_view path) { Set(g_resources, path); }

void Paths::Reset() {
  std::lock_guard lock(g_mutex);
  g_persistent = {};
  g_streaming = {};
  g_cache = {};
  g_resources = {};
}

}  // namespace engine
