/*
 * Finds the device's address of one family by walking the system's interface list. GetIP turns the
 * request into a socket family and, for IPv6, first asks HasIPv6 whether the system knows it at
 * all. Unicast turns entries into text or an empty string, and the last interface with an address
 * gives the answer.
 */
#include "core/NetWorkUtils.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "engine/core/Log.h"

namespace {

bool HasIPv6() {
  int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
  // Only EAFNOSUPPORT means no IPv6; another failure, such as running out of descriptors, says
  // nothing about the family and counts as support.
  if (fd < 0) return errno != EAFNOSUPPORT;
  ::close(fd);
  return true;
}

// The address as text; empty when it is not a unicast address of the family.
std::string Unicast(const sockaddr* addr, int family) {
  // getifaddrs may list an interface with a null address, and it mixes all families in one list.
  if (!addr || addr->sa_family != family) return {};
  char text[INET6_ADDRSTRLEN] = {};
  if (family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return {};
    return text;
  }
  auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
  if (IN6_IS_ADDR_MULTICAST(&in6->sin6_addr) || IN6_IS_ADDR_UNSPECIFIED(&in6->sin6_addr)) return {};
  if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return {};
  std::string s = text;
  // A link-local address needs its interface to be usable, so a non-zero scope is added by number,
  // as in "%3".
  if (in6->sin6_scope_id != 0) s += "%" + std::to_string(in6->sin6_scope_id);
  return s;
}

}  // namespace

std::optional<std::string> NetWorkUtils::GetIP(ADDRESSFAM Addfam) {
  if (Addfam != ADDRESSFAM::IPv4 && Addfam != ADDRESSFAM::IPv6) {
    engine::Log::Warningf("NetWorkUtils.GetIP: unknown address family {}", static_cast<int>(Addfam));
    return std::string();
  }
  const int family = Addfam == ADDRESSFAM::IPv4 ? AF_INET : AF_INET6;
  if (family == AF_INET6 && !HasIPv6()) return std::nullopt;

  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) {
    engine::Log::Warningf("NetWorkUtils.GetIP: cannot list the network interfaces: {}", std::strerror(errno));
    return std::string();
  }
  // getifaddrs lists one entry per address; group them by interface, in the
  // order the interfaces first appear, keeping each one's first address.
  struct Interface {
    std::string name;
    std::string address;
  };
  std::vector<Interface> interfaces;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    std::string name = it->ifa_name ? it->ifa_name : "";
    Interface* current = nullptr;
    for (auto& i : interfaces)
      if (i.name == name) current = &i;
    if (!current) current = &interfaces.emplace_back(Interface{name, {}});
    // An entry of another family leaves the address empty, so a later entry of the same interface
    // can still fill it.
    if (current->address.empty()) current->address = Unicast(it->ifa_addr, family);
  }
  ::freeifaddrs(list);

  std::string answer;
  // Later interfaces overwrite earlier ones, so a loopback interface listed first gives way to a
  // network one after it.
  for (auto& i : interfaces)
    if (!i.address.empty()) answer = i.address;
  return answer;
}
