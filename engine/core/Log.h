#pragma once
// The engine log: levels, an on/off switch and hooks. Messages logged on other
// threads are queued and reach the hooks on the main thread when the frame
// drains its posted work.
#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/Event.h"

namespace engine {

enum class LogType { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

const char* LogTypeName(LogType type);

class Log {
 public:
  // Hook: (message, stack text, kind).
  using MessageEvent = Event<const std::string&, const std::string&, LogType>;

  static void Write(LogType type, std::string_view message, std::string_view stack = {});
  static void Info(std::string_view message) { Write(LogType::Log, message); }
  static void Warning(std::string_view message) { Write(LogType::Warning, message); }
  static void Error(std::string_view message) { Write(LogType::Error, message); }
  static void Exception(std::string_view message, std::string_view stack = {}) {
    Write(LogType::Exception, message, stack);
  }

  template <typename... A>
  static void Infof(fmt::format_string<A...> f, A&&... a) { Info(fmt::format(f, std::forward<A>(a)...)); }
  template <typename... A>
  static void Warningf(fmt::format_string<A...> f, A&&... a) { Warning(fmt::format(f, std::forward<A>(a)...)); }
  template <typename... A>
  static void Errorf(fmt::format_string<A...> f, A&&... a) { Error(fmt::format(f, std::forward<A>(a)...)); }

  // The logger switch: when off, nothing is written and no hook is called.
  static void SetEnabled(bool enabled);
  static bool Enabled();

  // Hooks run on the main thread, in the order they were added.
  static MessageEvent& MessageReceived();

  // Echo to standard error: messages at or above this severity are printed
  // (Error is most severe). Default: warnings and errors.
  static void SetEchoLevel(LogType least);
  static void SetEcho(bool on);

  // Counters for summaries and tests (errors include exceptions and asserts).
  static std::uint64_t ErrorCount();
  static std::uint64_t WarningCount();

  // Marks the calling thread as the main thread (the player and tests do this).
  static void SetMainThread();
  static bool IsMainThread();
  // Delivers messages queued from other threads to the hooks.
  static void DrainQueued();

  static void Reset();
};

}  // namespace engine
