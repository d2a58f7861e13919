/*
 * Filters, counts, echoes and dispatches log messages. Write does the counting and the echo at
 * once on the calling thread, while hooks are raised through Deliver on the main thread, directly
 * or as work posted to MainThread. The switches and counters are atomics because Write may run on
 * several threads.
 */
#include "engine/core/Log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "engine/core/MainThread.h"

namespace engine {
namespace {
std::atomic<bool> g_enabled{true};
std::atomic<bool> g_echo{true};
std::atomic<int> g_echoLevel{static_cast<int>(LogType::Warning)};
std::atomic<std::uint64_t> g_errors{0};
std::atomic<std::uint64_t> g_warnings{0};
std::mutex g_echoMutex;

Log::MessageEvent& Hooks() {
  // Built on first use, so code that logs during static initialization finds it ready.
  static Log::MessageEvent hooks;
  return hooks;
}

// Severity rank: lower is more severe.
int Rank(LogType t) {
  // The enum values are not in severity order (Exception is 4 yet ranks 0), so severities are
  // compared through these ranks.
  switch (t) {
    case LogType::Exception: return 0;
    case LogType::Error: return 1;
    case LogType::Assert: return 2;
    case LogType::Warning: return 3;
    case LogType::Log: return 4;
  }
  return 4;
}

void Deliver(LogType type, const std::string& message, const std::string& stack) {
  // Queued from another thread before the switch went off: still silenced.
  if (!g_enabled.load()) return;
  Hooks().Raise(message, stack, type);
}
}  // namespace

const char* LogTypeName(LogType type) {
  switch (type) {
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Warning: return "Warning";
    case LogType::Log: return "Log";
    case LogType::Exception: return "Exception";
  }
  return "Log";
}

void Log::Write(LogType type, std::string_view message, std::string_view stack) {
  if (!g_enabled.load()) return;
  // Ranks 0 to 2 count as errors: Exception, Error and Assert.
  if (Rank(type) <= Rank(LogType::Assert)) ++g_errors;
  if (type == LogType::Warning) ++g_warnings;
  // At the default level Warning (rank 3), an Assert (2) is printed and a Log (4) is not.
  if (g_echo.load() && Rank(type) <= Rank(static_cast<LogType>(g_echoLevel.load()))) {
    std::lock_guard lock(g_echoMutex);
    // A string_view need not end in a null character, so its length is passed along.
    std::fprintf(stderr, "[%s] %.*s\n", LogTypeName(type), static_cast<int>(message.size()), message.data());
  }
  // Owned copies, since posted work may run after the caller's text is gone.
  std::string msg(message), st(stack);
  if (MainThread::IsCurrent()) {
    Deliver(type, msg, st);
  } else {
    MainThread::Post([type, msg = std::move(msg), st = std::move(st)] { Deliver(type, msg, st); });
  }
}

void Log::SetEnabled(bool enabled) { g_enabled = enabled; }
bool Log::Enabled() { return g_enabled.load(); }
Log::MessageEvent& Log::MessageReceived() { return Hooks(); }
void Log::SetEchoLevel(LogType least) { g_echoLevel = static_cast<int>(least); }
void Log::SetEcho(bool on) { g_echo = on; }
std::uint64_t Log::ErrorCount() { return g_errors.load(); }
std::uint64_t Log::WarningCount() { return g_warnings.load(); }
void Log::SetMainThread() { MainThread::SetCurrent(); }
bool Log::IsMainThread() { return MainThread::IsCurrent(); }
void Log::DrainQueued() { MainThread::Drain(); }

void Log::Reset() {
  // The echo switch and echo level keep their values.
  g_enabled = true;
  g_errors = 0;
  g_warnings = 0;
  Hooks().Clear();
}

}  // namespace engine
