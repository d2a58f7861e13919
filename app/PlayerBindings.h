#pragma once
// What a scripted run of the player asks of the container scripts: the one
// game to start (--game), seen by Lua as host.Player. On a device there is no
// player and host.Player is nil.
#include <string>

namespace player {

struct RequestedGame {
  std::string name;    // "" when the run starts no game of its own
  bool local = false;  // installed by the player from a pack folder, not in the catalogue
};

void SetRequestedGame(RequestedGame game);
const RequestedGame& GetRequestedGame();

// host.Player: the static properties game (text) and gameIsLocal (boolean).
void RegisterPlayerBindings();

}  // namespace player
