#pragma once
// Address lookup for scripts: this device's address of one family.
#include <optional>
#include <string>

class NetWorkUtils {
 public:
  enum class ADDRESSFAM { IPv4 = 0, IPv6 = 1 };

  // The first unicast address of the family in the last interface that has
  // one; empty when none has one; nullopt when IPv6 is asked and the device
  // has no IPv6 support.
  static std::optional<std::string> GetIP(ADDRESSFAM Addfam);
};
