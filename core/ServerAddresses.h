#pragma once
// Where one of the maker's servers is: its production address and a test
// server's on the local network. Deployment values: the app sets them (tests
// point them at a loopback server); each client keeps its own, with its own
// defaults.
#include <string>

struct ServerAddresses {
  std::string production;
  std::string debug;
#ifdef NDEBUG
  bool debugBuild = false;
#else
  bool debugBuild = true;
#endif

  // The address requests go to: a debug build uses the test server unless
  // production is asked for.
  const std::string& Pick(bool productionInDebug = false) const {
    return debugBuild && !productionInDebug ? debug : production;
  }

  // The same addresses without trailing slashes, as paths are appended to them.
  ServerAddresses Trimmed() const {
    ServerAddresses out = *this;
    for (std::string* s : {&out.production, &out.debug})
      while (!s->empty() && s->back() == '/') s->pop_back();
    return out;
  }
};
