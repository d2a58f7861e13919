#pragma once
// The ear of the scene, and the global volume every source is heard at.
#include "engine/core/Component.h"

namespace engine {

class AudioListener : public Component {
 public:
  // The global volume, clamped to [0, 1]; 1 at start-up.
  static float volume();
  static void set_volume(float volume);
};

}  // namespace engine
