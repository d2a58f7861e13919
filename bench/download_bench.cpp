// A 64 MB file over loopback: the resumable downloader against curl's command
// line, both fetching from the same local server running as its own process
// (tamsel-localserver), so each side's CPU time is its own. Counters:
// throughput of each, their ratio (ours / curl), CPU time per MB of each. The
// time column covers both downloads of an iteration.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "content/WebRequestDownload.h"
#include "engine/core/Log.h"
#include "tools/localserver/LocalServer.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr std::int64_t kFileSize = 64LL << 20;
constexpr double kMB = 1024.0 * 1024.0;
constexpr const char* kCurl = "/usr/bin/curl";

// User and system time together: 1 s + 2 s and 500000 + 250000 microseconds make 3.75 s.
double CpuSeconds(const rusage& r) {
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Covers the whole process, so it takes in any threads the downloader runs, and with the
// in-process server also the server's work.
double SelfCpu() {
  rusage r{};
  ::getrusage(RUSAGE_SELF, &r);
  return CpuSeconds(r);
}

// The file to serve and the server, made once.
struct Fixture {
  fs::path dir;
  fs::path serverRoot;
  std::string url;  // base address, ending in "/"
  pid_t serverPid = 0;
  std::unique_ptr<localserver::LocalServer> inProcess;  // when the tool is not built

  // Writes the file first, then prefers the server tool as a child process; serverPid stays 0 when
  // that does not work out, and the in-process server takes over. Either way url ends up set.
  Fixture() {
    dir = fs::temp_directory_path() / ("tamsel-download-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    serverRoot = dir / "server";
    fs::create_directories(serverRoot);
    {
      std::ofstream out(serverRoot / "big.bin", std::ios::binary);
      std::vector<char> block(1 << 20);
      // A fixed seed gives the same bytes on each run, and the top byte is taken since the low
      // bits of such a generator repeat quickly. Each pass refills the 1 MB block, 64 passes in
      // all.
      std::uint32_t x = 1;
      for (std::int64_t done = 0; done < kFileSize; done += static_cast<std::int64_t>(block.size())) {
        for (char& c : block) {
          x = x * 1664525u + 1013904223u;
          c = static_cast<char>(x >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
      }
    }
    // From build/bench/download_bench this leads to build/tools/tamsel-localserver.
    const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/tamsel-localserver";
    if (fs::exists(tool)) StartChild(tool);
    if (serverPid <= 0) {
      inProcess = std::make_unique<localserver::LocalServer>(serverRoot);
      if (!inProcess->Start()) throw std::runtime_error("cannot start the local server");
      url = inProcess->url() + "/";
    }
  }

  // Starts the tool with its standard output on a pipe and reads the server's address from the
  // first line. Each failure returns with serverPid still 0 and the child, if one was started,
  // stopped and reaped.
  void StartChild(const fs::path& tool) {
    int pipeFd[2];
    if (::pipe(pipeFd) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
    std::vector<std::string> args = {tool.string(), "--root", serverRoot.string()};
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay alive and unchanged until the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFd[1]);
    if (rc != 0) {
      ::close(pipeFd[0]);
      return;
    }
    // "serving <root> on http://127.0.0.1:<port>"
    std::string line;
    // The parent's write end is closed by now, so a child that exits without printing a line ends
    // this loop rather than blocking it.
    char c = 0;
    while (::read(pipeFd[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipeFd[0]);
    auto at = line.find("http://");
    if (at == std::string::npos) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      return;
    }
    serverPid = pid;
    url = line.substr(at) + "/";
  }

  ~Fixture() {
    // The server is stopped before the files it serves are removed.
    if (serverPid > 0) {
      ::kill(serverPid, SIGTERM);
      ::waitpid(serverPid, nullptr, 0);
    }
    inProcess.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Made at the first call and kept until the program exits, so repeated benchmark calls share one
// file and one server.
Fixture& Shared() {
  static Fixture f;
  return f;
}

// One download with the project's downloader: (wall seconds, CPU seconds).
std::pair<double, double> Ours(Fixture& f) {
  const fs::path root = f.dir / "ours";
  // With nothing left to resume, the downloader has to fetch the whole file each time.
  fs::remove_all(root);
  WebRequestDownload d(f.url);
  // The wait below ends when the first callback gets n == 0 or the second sees a code other than
  // UnmatchedLength; on that code the wait goes on.
  std::promise<void> ended;
  auto cpu0 = SelfCpu();
  auto t0 = std::chrono::steady_clock::now();
  d.Start(root.string(), "big.bin", 0,
          [&](WebRequestDownload&, std::int64_t n, float, float) {
            if (n == 0) ended.set_value();
          },
          [&](WebRequestDownload& w) {
            if (w.errorCode() != WebRequestDownload::ErrorCodeEnum::UnmatchedLength) ended.set_value();
          },
          0);
  ended.get_future().wait();
  // Both clocks are read here, so waiting for isDone and checking the size stay out of the
  // figures.
  auto t1 = std::chrono::steady_clock::now();
  auto cpu1 = SelfCpu();
  while (!d.isDone()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (d.errorCode() != WebRequestDownload::ErrorCodeEnum::None || fs::file_size(root / "big.bin") != kFileSize)
    throw std::runtime_error("the download failed: " + ToString(d.errorCode()));
  engine::Log::DrainQueued();
  return {std::chrono::duration<double>(t1 - t0).count(), cpu1 - cpu0};
}

// One download with curl's command line: (wall seconds, CPU seconds of curl).
std::pair<double, double> Curl(Fixture& f) {
  const fs::path out = f.dir / "curl.bin";
  fs::remove(out);
  std::vector<std::string> args = {kCurl, "-s", "-f", "-o", out.string(), f.url + "big.bin"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, kCurl, nullptr, nullptr, argv.data(), environ) != 0) throw std::runtime_error("no curl");
  int status = 0;
  // wait4 reaps this one child and reports its own CPU time, so the server's is not mixed in.
  rusage r{};
  ::wait4(pid, &status, 0, &r);
  auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || fs::file_size(out) != kFileSize)
    throw std::runtime_error("curl failed");
  return {std::chrono::duration<double>(t1 - t0).count(), CpuSeconds(r)};
}

void BM_Download64MB_OursVsCurl(benchmark::State& state) {
  if (!fs::exists(kCurl)) {
    state.SkipWithError("/usr/bin/curl is missing");
    return;
  }
  engine::Log::SetMainThread();
  engine::Log::SetEcho(false);
  Fixture& f = Shared();
  Ours(f);  // warm the page cache and the code paths
  Curl(f);
  double oursWall = 0, oursCpu = 0, curlWall = 0, curlCpu = 0;
  for (auto _ : state) {
    auto [w1, c1] = Ours(f);
    auto [w2, c2] = Curl(f);
    oursWall += w1;
    oursCpu += c1;
    curlWall += w2;
    curlCpu += c2;
  }
  const double n = static_cast<double>(state.iterations());
  const double mb = static_cast<double>(kFileSize) / kMB;
  // Taken from totals over all iterations: 5 rounds of 64 MB in 0.5 s give 640 MB/s.
  state.counters["ours_MB/s"] = mb * n / oursWall;
  state.counters["curl_MB/s"] = mb * n / curlWall;
  // Throughput is the inverse of wall time, so the two swap places: 0.5 s for ours and 1 s for
  // curl give 2.
  state.counters["ratio"] = curlWall / oursWall;  // ours / curl throughput
  state.counters["ours_cpu_ms/MB"] = 1000.0 * oursCpu / (mb * n);
  state.counters["curl_cpu_ms/MB"] = 1000.0 * curlCpu / (mb * n);
  state.SetLabel(f.serverPid > 0 ? "server: tamsel-localserver process" : "server: in process");
}

// Real time, because curl's work runs in another process while this thread waits for it.
BENCHMARK(BM_Download64MB_OursVsCurl)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
