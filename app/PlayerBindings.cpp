#include "app/PlayerBindings.h"

#include "engine/lua/Lua.h"

namespace player {
namespace {

RequestedGame& Requested() {
  static RequestedGame game;
  return game;
}

// Only a name for the class table; it has no instances.
struct PlayerRun {};

}  // namespace

void SetRequestedGame(RequestedGame game) { Requested() = std::move(game); }
const RequestedGame& GetRequestedGame() { return Requested(); }

void RegisterPlayerBindings() {
  engine::lua::Bind<PlayerRun>("Player")
      .StaticProperty("game", [] { return Requested().name; })
      .StaticProperty("gameIsLocal", [] { return Requested().local; });
}

}  // namespace player
