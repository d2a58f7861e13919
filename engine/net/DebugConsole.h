#pragma once
// The web debug console a developer switches on from a hidden tap switch: a
// small HTTP server on the loopback address that shows the app's log and
// runs text commands. It listens on its own thread; commands run on the main
// thread (through MainThread), and the server thread waits for their answer.
//
//   GET  /              a page with the log and a command box
//   GET  /log           the captured log, oldest line first (text/plain)
//   POST /command/NAME  body "<prefix><text>": the command NAME registered
//                       with that prefix gets <text>; its answer is the reply
//
// Only requests whose Host is the console's own loopback address are served,
// and a request sent from another web origin is refused, so a web page open
// on the device cannot drive the console. Requests are capped in size.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

class DebugConsole {
 public:
  using Command = std::function<std::string(const std::string& text)>;

  static constexpr std::size_t kMaxRequestBytes = 64 * 1024;
  static constexpr std::size_t kMaxLogLines = 2000;
  static constexpr double kCommandTimeoutSeconds = 10.0;

  // Listens on 127.0.0.1:port (0: any free port); with captureLog the log
  // lines written from now on are kept for /log. False, with a log line, when
  // the port cannot be had. Starting while running restarts on the new port.
  static bool Start(int port, bool captureLog);
  static void Stop();
  static bool IsRunning();
  // The port listened on (0 when stopped).
  static int Port();

  // Registers (or replaces) the command NAME for texts starting with prefix.
  // Commands stay registered across stops and starts.
  static void RegisterCommand(const std::string& prefix, const std::string& name, Command command);
  static void ClearCommands();

  // The captured log lines, oldest first.
  static std::vector<std::string> CapturedLog();
};

}  // namespace engine
