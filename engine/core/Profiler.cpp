#include "engine/core/Profiler.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

std::int64_t Profiler::GetTotalAllocatedMemoryLong() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = mallinfo2();
  // Small blocks in use plus the large ones mapped on their own.
  return static_cast<std::int64_t>(info.uordblks) + static_cast<std::int64_t>(info.hblkhd);
#else
  return 0;
#endif
}

}  // namespace engine
