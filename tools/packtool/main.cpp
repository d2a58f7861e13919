// packtool <source folder> <description.json> <output folder>
// Builds one content pack into <output folder>/<pack>/.
#include <cstdio>
#include <string>

#include "tools/packtool/PackTool.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf("usage: packtool <source folder> <description.json> <output folder>\n");
    return 0;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: packtool <source folder> <description.json> <output folder>\n");
    return 2;
  }
  std::string error;
  packtool::BuiltPack pack;
  if (!packtool::Run(argv[1], argv[2], argv[3], error, &pack)) {
    std::fprintf(stderr, "packtool: %s\n", error.c_str());
    return 1;
  }
  for (const auto& b : pack.bundles)
    std::printf("%s  %zu bytes  crc %08x  hash %s\n", b.name.c_str(), b.bytes.size(), b.crc, b.hash.ToString().c_str());
  std::printf("packtool: %s: %zu bundles written to %s/%s\n", pack.pack.c_str(), pack.bundles.size(), argv[3],
              pack.pack.c_str());
  return 0;
}
