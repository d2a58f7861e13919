// tamsel-describe: writes what the host offers content authors, from its own
// registries: the script reference (Markdown) and the host-types file that
// packtool checks scenes and templates against.
//
//   tamsel-describe [--reference FILE.md] [--types FILE.json]
#include <cstdio>
#include <string>

#include "app/describe/Reference.h"
#include "engine/core/Files.h"
#include "engine/core/Log.h"

int main(int argc, char** argv) {
  std::string reference, types;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--reference" || a == "--types") && i + 1 < argc) {
      (a == "--reference" ? reference : types) = argv[++i];
    } else {
      std::fprintf(stderr, "usage: tamsel-describe [--reference FILE.md] [--types FILE.json]\n");
      return a == "--help" ? 0 : 2;
    }
  }
  engine::Log::SetEchoLevel(engine::LogType::Error);
  describe::RegisterDescribedTypes();
  std::string error;
  if (!reference.empty() && !engine::WriteFileAtomic(reference, describe::ScriptReference(), &error)) {
    std::fprintf(stderr, "tamsel-describe: %s\n", error.c_str());
    return 1;
  }
  if (!types.empty() && !engine::WriteFileAtomic(types, describe::HostTypes().dump(1) + "\n", &error)) {
    std::fprintf(stderr, "tamsel-describe: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
