#pragma once
// Multicast event: handlers are added and removed by identity (the token that
// Add returns). Raising iterates a copy, so a handler may remove itself or add
// others; those take effect from the next raise.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

using HandlerId = std::uint64_t;

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  HandlerId Add(Handler handler) {
    if (!handler) return 0;
    HandlerId id = ++lastId_;
    handlers_.push_back({id, std::make_shared<Handler>(std::move(handler))});
    return id;
  }
  // Removes the handler that Add returned this id for; false when it is not there.
  bool Remove(HandlerId id) {
    for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
      if (it->id == id) {
        handlers_.erase(it);
        return true;
      }
    }
    return false;
  }
  HandlerId operator+=(Handler handler) { return Add(std::move(handler)); }
  bool operator-=(HandlerId id) { return Remove(id); }

  void Clear() { handlers_.clear(); }
  bool Empty() const { return handlers_.empty(); }
  std::size_t Count() const { return handlers_.size(); }

  void Raise(Args... args) const {
    auto copy = handlers_;
    for (auto& entry : copy) {
      // A handler removed by an earlier one during this raise is skipped.
      if (!Contains(entry.id)) continue;
      (*entry.handler)(args...);
    }
  }
  void operator()(Args... args) const { Raise(args...); }
  // Raise, checking goOn() before each handler: once a handler has ended
  // what the event reports, the remaining ones are not told.
  template <typename Pred>
  void RaiseWhile(const Pred& goOn, Args... args) const {
    auto copy = handlers_;
    for (auto& entry : copy) {
      if (!goOn()) return;
      if (!Contains(entry.id)) continue;
      (*entry.handler)(args...);
    }
  }

 private:
  struct Entry {
    HandlerId id;
    std::shared_ptr<Handler> handler;
  };
  bool Contains(HandlerId id) const {
    for (auto& e : handlers_)
      if (e.id == id) return true;
    return false;
  }
  std::vector<Entry> handlers_;
  HandlerId lastId_ = 0;
};

}  // namespace engine
