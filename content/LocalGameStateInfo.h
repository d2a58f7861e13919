#pragma once
// The device's local record of the games it knows. Only the game list is here
// so far, for the main pack manager's clearing step; the full local game state
// (records, banners, pictures, saving) replaces this class.
#include <string>
#include <vector>

class LocalGameStateInfo {
 public:
  LocalGameStateInfo() = delete;

  static inline const std::string localGameStateInfoFileName = "localgamestateinfo.json";

  // The game names of the state file in the persistent data folder, in file
  // order; empty when there is no such file or it does not parse.
  static std::vector<std::string> GetGameList();
};
