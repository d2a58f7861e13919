/*
 * Answers calls from a table keyed by Java class and action code, and keeps a log of them. Both
 * CallStatic forms end in Record, which logs the call, queues the scripted replies for its action
 * and then looks up the answer. Replies go through SendMessage, which posts work to the main
 * thread and finds the target object only when that work runs. Table, log and generation counter
 * share one State without a lock, so callers must stay on one thread.
 */
#include "engine/native/Bridge.h"

#include <any>
#include <charconv>
#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace engine::native {
namespace {

constexpr const char* kLibraryClass = "zn.utils.KPLibraryAndroidOrvane";
// When the log reaches this size the older half goes.
constexpr std::size_t kMaxCalls = 1 << 16;

struct State {
  // Keyed by class and action together, whereas replies below are keyed by action alone and fire
  // for any class.
  std::map<std::pair<std::string, int>, std::string> answers;
  std::map<int, std::vector<std::string>> replies;
  std::vector<Bridge::Call> calls;
  // Bumped by Reset so that messages posted before it are dropped.
  unsigned generation = 0;
};

State& S() {
  static State state;
  return state;
}

// World::Reset clears the stand-in with everything else.
const bool g_resetHooked = [] {
  World::hooks().reset.Add([] { Bridge::Reset(); });
  return true;
}();

bool IsVoidMethod(const std::string& method) { return method.find("void") != std::string::npos; }

// Accepts a key only when the whole of it is a decimal int: "51" gives 51, while "51a", " 51", an
// empty key and a number too large for int give nullopt.
std::optional<int> ParseActionKey(const std::string& key) {
  int value = 0;
  const char* end = key.data() + key.size();
  auto [ptr, ec] = std::from_chars(key.data(), end, value);
  if (key.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

std::string Record(const std::string& javaClass, const std::string& method, int action,
                   std::optional<int> callbackTag, const std::string& param) {
  auto& s = S();
  // At 65536 entries the oldest 32768 go in one erase. Dropping a single entry per call would
  // shift the whole vector each time.
  if (s.calls.size() >= kMaxCalls) s.calls.erase(s.calls.begin(), s.calls.begin() + kMaxCalls / 2);
  s.calls.push_back({javaClass, method, action, callbackTag, param, Time::frameCount()});

  // This comes before the void check so that void calls trigger their replies too.
  if (auto it = s.replies.find(action); it != s.replies.end())
    for (const std::string& message : it->second)
      Bridge::SendMessage(Bridge::kCallbackObject, Bridge::kCallbackMethod, message);

  if (IsVoidMethod(method)) return {};
  auto it = s.answers.find({javaClass, action});
  return it == s.answers.end() ? std::string() : it->second;
}

// Reads one table into `out`; false when any part of it was wrong (logged).
bool ReadTable(const nlohmann::json& table, State& out) {
  bool ok = true;
  // Records the failure but does not stop the loop, so one load reports every bad entry and still
  // keeps the good ones.
  auto bad = [&ok](const std::string& what) {
    Log::Error("native bridge table: " + what);
    ok = false;
  };

  for (auto& [key, value] : table.items()) {
    if (key == "answers") {
      if (!value.is_object()) {
        bad("\"answers\" must be an object of Java classes");
        continue;
      }
      for (auto& [javaClass, codes] : value.items()) {
        if (!codes.is_object()) {
          bad("answers of \"" + javaClass + "\" must be an object of action codes");
          continue;
        }
        for (auto& [code, text] : codes.items()) {
          auto action = ParseActionKey(code);
          if (!action) {
            bad("\"" + code + "\" under \"" + javaClass + "\" is not an action code");
          } else if (!text.is_string()) {
            bad("the answer to " + code + " of \"" + javaClass + "\" must be a text");
          } else {
            out.answers[{javaClass, *action}] = text.get<std::string>();
          }
        }
      }
    } else if (key == "replies") {
      if (!value.is_object()) {
        bad("\"replies\" must be an object of action codes");
        continue;
      }
      for (auto& [code, messages] : value.items()) {
        auto action = ParseActionKey(code);
        if (!action) {
          bad("reply key \"" + code + "\" is not an action code");
          continue;
        }
        if (!messages.is_array()) {
          bad("the replies to " + code + " must be a list of texts");
          continue;
        }
        std::vector<std::string> list;
        for (auto& m : messages) {
          if (m.is_string()) list.push_back(m.get<std::string>());
          else bad("a reply to " + code + " is not a text");
        }
        // A list left empty is stored as well and simply sends nothing.
        out.replies[*action] = std::move(list);
      }
    } else if (key == "channelName" || key == "packageName" || key == "appVersion" || key == "deviceUID") {
      if (!value.is_string()) {
        bad("\"" + key + "\" must be a text");
        continue;
      }
      // The last branch stands for deviceUID without testing for it, so a key added to the
      // condition above needs its own case here.
      int action = key == "channelName" ? 126 : key == "packageName" ? 73 : key == "appVersion" ? 18 : 105;
      // The JSON object iterates in sorted key order, so "answers" comes before these shortcuts,
      // and channelName overwrites an entry for 126 of the same class.
      out.answers[{kLibraryClass, action}] = value.get<std::string>();
    } else if (key == "rewardedVideoReady" || key == "networkAvailable") {
      if (!value.is_boolean()) {
        bad("\"" + key + "\" must be true or false");
        continue;
      }
      bool on = value.get<bool>();
      if (key == "rewardedVideoReady") out.answers[{kLibraryClass, 52}] = on ? "1" : "0";
      else out.answers[{kLibraryClass, 64}] = on ? "Y" : "N";
    } else {
      bad("unknown key \"" + key + "\"");
    }
  }
  return ok;
}

}  // namespace

std::string Bridge::CallStatic(const std::string& javaClass, const std::string& method, int action,
                               const std::string& param) {
  return Record(javaClass, method, action, std::nullopt, param);
}

std::string Bridge::CallStatic(const std::string& javaClass, const std::string& method, int action,
                               int callbackTag, const std::string& param) {
  return Record(javaClass, method, action, callbackTag, param);
}

// This is the live log, not a copy: a later call can move or trim its entries, so references into
// it must not be kept.
const std::vector<Bridge::Call>& Bridge::Calls() { return S().calls; }

void Bridge::ClearCalls() { S().calls.clear(); }

bool Bridge::LoadTable(const nlohmann::json& table) {
  if (!table.is_object()) {
    Log::Error("native bridge table: expected a JSON object, got " + std::string(table.type_name()));
    return false;
  }
  // Parsing into a separate State keeps old entries from mixing with new ones. Only the two maps
  // are taken over, so the call log and messages already posted survive a reload, and the swap
  // happens even when some entries were bad.
  State fresh;
  bool ok = ReadTable(table, fresh);
  auto& s = S();
  s.answers = std::move(fresh.answers);
  s.replies = std::move(fresh.replies);
  return ok;
}

bool Bridge::LoadTableFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Error("native bridge table: cannot read \"" + path + "\"");
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  auto table = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  // With exceptions turned off, a parse error shows up as a discarded value, which must be caught
  // before LoadTable sees it.
  if (table.is_discarded()) {
    Log::Error("native bridge table: \"" + path + "\" is not valid JSON");
    return false;
  }
  return LoadTable(table);
}

void Bridge::SetAnswer(const std::string& javaClass, int action, const std::string& text) {
  S().answers[{javaClass, action}] = text;
}

void Bridge::SetReplies(int action, std::vector<std::string> messages) {
  // An empty list removes the entry, so the action goes back to sending nothing.
  if (messages.empty()) S().replies.erase(action);
  else S().replies[action] = std::move(messages);
}

void Bridge::SendMessage(const std::string& objectName, const std::string& method, const std::string& text) {
  // The number is captured at posting time: a message posted under generation 0 finds 1 after a
  // Reset and drops itself.
  unsigned generation = S().generation;
  MainThread::Post([objectName, method, text, generation] {
    if (generation != S().generation) return;
    // The lookup happens at delivery, so an object created after the post can still receive the
    // message.
    GameObject* go = GameObject::Find(objectName);
    if (!go) {
      Log::Warning("native message " + method + "(\"" + text + "\") dropped: no active object named \"" +
                   objectName + "\"");
      return;
    }
    // The payload is a std::string inside the std::any, so a receiver has to cast it to exactly
    // that type.
    go->SendMessage(method, std::any(std::string(text)));
  });
}

void Bridge::Reset() {
  auto& s = S();
  s.answers.clear();
  s.replies.clear();
  s.calls.clear();
  // Counted up and not cleared with the rest, because going back to an earlier number would let
  // old messages match again.
  ++s.generation;
}

}  // namespace engine::native
