#pragma once
// Runs the built player and packtool as child processes on the build's copy of
// the sample, the way an author's script does.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace player_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Replaces the first `from` in a file; throws when it is not there, so a test
// never runs on a fixture that did not change.
inline void ReplaceInFile(const fs::path& file, const std::string& from, const std::string& to) {
  std::string text = ReadText(file);
  std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no \"" + from + "\" in " + file.string());
  WriteText(file, text.replace(at, from.size(), to));
}

inline fs::path CopyPack(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to.parent_path());
  fs::copy(from, to, fs::copy_options::recursive);
  return to;
}

// Runs a shell command; the exit code (-1 when it did not exit), stdout and stderr together.
struct Ran {
  int code = -1;
  std::string output;
};
inline Ran RunCommand(const std::string& command, const fs::path& log) {
  int rc = std::system((command + " > '" + log.string() + "' 2>&1").c_str());
  return Ran{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadText(log)};
}

// packtool <source> <source>/pack.json <output> [--server <server>]; its exit code.
inline int Packtool(const fs::path& build, const fs::path& source, const fs::path& output, const fs::path& server,
                    const fs::path& log) {
  std::string command = (build / "tools/packtool").string() + " '" + source.string() + "' '" +
                        (source / "pack.json").string() + "' '" + output.string() + "'";
  if (!server.empty()) command += " --server '" + server.string() + "'";
  return RunCommand(command, log).code;
}

// The sample as the build lays it out.
struct Sample {
  fs::path source;  // the source tree
  fs::path build;   // the build tree
  fs::path server;  // the local server's folder
  std::string missing;

  Sample() {
    const char* s = std::getenv("TAMSEL_SOURCE_DIR");
    const char* b = std::getenv("TAMSEL_BUILD_DIR");
    std::error_code ec;
    build = b ? fs::path(b) : fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path();
    source = s ? fs::path(s) : fs::path();
    server = build / "samples/server";
    for (const fs::path& p : {build / "app/tamsel-player", build / "tools/packtool", server / "summary.json",
                              source / "samples/app.json"})
      if (!fs::exists(p)) missing += "not built or not found: " + p.string() + "\n";
  }
  bool Ready() const { return missing.empty(); }

  // The player on the sample with extra arguments.
  Ran Run(const std::string& args) const {
    fs::path log = fs::temp_directory_path() / ("tamsel-player-" + std::to_string(::getpid()) + ".log");
    std::string command = (build / "app/tamsel-player").string() + " --app " + (source / "samples/app.json").string() +
                          " --resources " + (build / "samples/resources").string() + " --streaming " +
                          (build / "samples/StreamingAssets").string() + " " + args;
    Ran ran = RunCommand(command, log);
    std::error_code ec;
    fs::remove(log, ec);
    return ran;
  }
};

}  // namespace player_test
