// tamsel-localserver --root DIR [--port N]: serves a pack folder (as packtool
// writes it) on 127.0.0.1 until interrupted.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/Log.h"
#include "tools/localserver/LocalServer.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tamsel-localserver --root DIR [--port N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string root;
  int port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--root" && i + 1 < argc) {
      root = argv[++i];
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long value = std::strtol(argv[++i], &end, 10);
      if (!end || *end != '\0' || value < 0 || value > 65535) return Usage();
      port = static_cast<int>(value);
    } else {
      return Usage();
    }
  }
  if (root.empty()) return Usage();

  // The signals are waited for on this thread; the server's threads inherit the mask.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  engine::Log::SetMainThread();
  localserver::LocalServer server(root);
  if (!server.Start(port)) {
    engine::Log::DrainQueued();
    std::fprintf(stderr, "tamsel-localserver: cannot listen on port %d\n", port);
    return 1;
  }
  std::printf("serving %s on %s\n", root.c_str(), server.url().c_str());
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  server.Stop();
  engine::Log::DrainQueued();
  return 0;
}
