#pragma once
// Small text helpers shared by every layer.
#include <string>
#include <string_view>

namespace engine {

// ASCII lower case: names, paths and header fields compare this way whatever
// the process locale is.
inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace engine
