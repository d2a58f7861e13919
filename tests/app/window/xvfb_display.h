#pragma once
// A private X server for window tests: Xvfb on a display number it picks
// itself, started once for the test program and stopped at its end.
// Tests skip when Xvfb is not installed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app_test {

class XvfbDisplay {
 public:
  // The display (":N"), empty when no server could be started.
  static const std::string& Get() {
    static XvfbDisplay server;
    return server.display_;
  }

 private:
  XvfbDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // The server goes with the test program, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      std::string fd = std::to_string(fds[1]);
      // Quiet: the server's own notices are not the test's.
      freopen("/dev/null", "w", stderr);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) return;
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XvfbDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid_ = -1;
  std::string display_;
};

// Points DISPLAY at the test server (skipping the test without one).
#define REQUIRE_XVFB()                                                  \
  do {                                                                  \
    const std::string& display = ::app_test::XvfbDisplay::Get();        \
    if (display.empty()) GTEST_SKIP() << "Xvfb is not installed";       \
    setenv("DISPLAY", display.c_str(), 1);                              \
    unsetenv("WAYLAND_DISPLAY");                                        \
    unsetenv("SDL_VIDEODRIVER");                                        \
  } while (0)

}  // namespace app_test
