#pragma once
// Per-state data of the binding runtime (internal to engine/lua).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/lua/Registry.h"
#include "engine/lua/State.h"

namespace engine::lua::detail {

// What obj.OnDone (or host.X.OnY) gives Lua: the event and its owner.
struct EventProxy {
  static constexpr std::uint32_t kMagic = 0x45564e54;  // "EVNT"
  std::uint32_t magic = kMagic;
  const EventMember* event = nullptr;
  void* self = nullptr;  // typed as event->owner; null for static events
  Ref<Object> ref;
  std::shared_ptr<void> keep;
  bool weak = false;
  const void* identity = nullptr;  // the owner's identity (life token or pointer)
  bool Dead() const { return weak && !ref; }
};

// Handlers added from Lua to one event of one owner, for Remove(fn).
struct EventHandlers {
  std::weak_ptr<engine::detail::Life> pin;  // holds the life token's address while we key on it
  bool pinned = false;
  std::vector<std::pair<const void*, HandlerId>> byFunction;
};

// An instance member as the __index and __newindex tables hold it (a light
// userdata): for a record value, where the closures keep the record's
// metatable and field names (keys, see Target) and how many names there are.
struct MemberSlot {
  const Member* member = nullptr;
  const ClassDesc* record = nullptr;
  int keys = 0;
  std::size_t names = 0;
};

struct StateImpl {
  Core* core = nullptr;
  State* owner = nullptr;
  int cacheRef = LUA_NOREF;      // weak-valued: identity -> userdata
  int proxyMetaRef = LUA_NOREF;  // event proxy metatable
  int refMetaRef = LUA_NOREF;    // reference object metatable (Refs.h)
  std::vector<int> classMeta;    // per class index: instance metatable
  std::vector<int> recordMeta;   // per class index: record metatable, LUA_NOREF without methods
  std::deque<MemberSlot> memberSlots;  // stable addresses: the member tables point at them
  std::vector<State::Loader> loaders;
  State::NotFoundText notFoundText;
  std::map<std::pair<const void*, const EventMember*>, EventHandlers> events;
  std::size_t pruneEventsAt = 64;
  std::string warning;
  bool warningsOn = true;
};

inline StateImpl* ImplOf(lua_State* L) { return *static_cast<StateImpl**>(lua_getextraspace(L)); }

// The metatable of reference objects.
void InstallRefs(lua_State* L, StateImpl& s);
// The reference object at idx still finds its value.
bool RefAlive(lua_State* L, int idx) noexcept;

// Installs `host`, every registered class, record and enum, and IsNull.
void InstallBindings(lua_State* L, StateImpl& s);

// Loads a text chunk (refusing bytecode): pushes the function, or an error
// message, and returns the lua_load status.
int LoadText(lua_State* L, std::string_view text, const std::string& chunkName);

}  // namespace engine::lua::detail
