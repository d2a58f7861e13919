/*
 * Swaps two values, preferring a swap found beside their type.
 */
#pragma once
#include <utility>

class Utility {
 public:
  Utility() = delete;

  template <typename T>
  static void Swap(T& a, T& b) {
    using std::swap;
    swap(a, b);
  }
};
