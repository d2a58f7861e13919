#pragma once
// This thread's CPU time in seconds: comparisons timed in turn on it stay fair
// on a machine busy with other work.
#include <ctime>

namespace bench {

inline double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace bench
