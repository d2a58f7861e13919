#pragma once
// Memory figures of the running program, for reports such as the texture
// cache's status line.
#include <cstdint>

namespace engine {

class Profiler {
 public:
  Profiler() = delete;
  // Bytes the C heap has handed out and not yet taken back (every
  // allocation of the process, textures included); 0 where the C library
  // does not say.
  static std::int64_t GetTotalAllocatedMemoryLong();
};

}  // namespace engine
