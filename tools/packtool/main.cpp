// packtool: content packs, the server copy, the catalogue and hot-fix packages.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "tools/packtool/PackTool.h"

namespace {

const char* kUsage =
    "usage:\n"
    "  packtool <source folder> <description.json> <output folder> [--server <server folder>]\n"
    "      builds one pack into <output folder>/<pack>/ and, with --server, its server copy\n"
    "      into <server folder>/game/<pack>/<version>/AssetBundle/\n"
    "  packtool --catalogue <packs.json> <summary.json> [--server <server folder>]\n"
    "      writes the catalogue; with --server, the manifests' MD5s from the server copies\n"
    "  packtool --hotfix <files folder> --key <private.pem> (--command <text> | --command-file <file>) "
    "<package.zip>\n"
    "      writes the hot-fix package and <package.zip>.sig\n"
    "  packtool --keygen <private.pem>\n"
    "      writes a new Ed25519 key pair and prints the public key (64 hex digits)\n"
    "  packtool --public-key <private.pem>\n"
    "      prints the public key of a private key\n";

int Usage() {
  std::fprintf(stderr, "%s", kUsage);
  return 2;
}

int Failed(const std::string& error) {
  std::fprintf(stderr, "packtool: %s\n", error.c_str());
  return 1;
}

// Options taking a value, and the plain arguments in order.
struct Arguments {
  std::map<std::string, std::string> options;
  std::vector<std::string> plain;
  bool ok = true;
};

Arguments Split(int argc, char** argv, std::initializer_list<const char*> valued) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool takesValue = false;
    for (const char* v : valued) takesValue |= arg == v;
    if (takesValue) {
      if (i + 1 >= argc || a.options.count(arg)) {
        a.ok = false;
        break;
      }
      a.options[arg] = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      a.ok = false;
      break;
    } else {
      a.plain.push_back(arg);
    }
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::printf("%s", kUsage);
    return 0;
  }
  std::string error;

  if (first == "--keygen" || first == "--public-key") {
    if (argc != 3) return Usage();
    std::string hex;
    bool ok = first == "--keygen" ? packtool::GenerateKey(argv[2], hex, error)
                                  : packtool::PublicKeyHex(argv[2], hex, error);
    if (!ok) return Failed(error);
    std::printf("%s\n", hex.c_str());
    return 0;
  }

  if (first == "--catalogue") {
    Arguments a = Split(argc - 1, argv + 1, {"--server"});
    if (!a.ok || a.plain.size() != 2) return Usage();
    std::string server = a.options.count("--server") ? a.options["--server"] : "";
    if (!packtool::WriteCatalogue(a.plain[0], server, a.plain[1], error)) return Failed(error);
    std::printf("packtool: catalogue written to %s\n", a.plain[1].c_str());
    return 0;
  }

  if (first == "--hotfix") {
    Arguments a = Split(argc - 1, argv + 1, {"--key", "--command", "--command-file"});
    if (!a.ok || a.plain.size() != 2 || !a.options.count("--key") ||
        a.options.count("--command") == a.options.count("--command-file"))
      return Usage();
    std::string command;
    if (a.options.count("--command")) {
      command = a.options["--command"];
    } else {
      auto text = engine::ReadFileText(a.options["--command-file"]);
      if (!text) return Failed("cannot read the command file " + a.options["--command-file"]);
      command = std::move(*text);
    }
    packtool::HotfixPackage package;
    if (!packtool::WriteHotfix(a.plain[0], command, a.options["--key"], a.plain[1], error, &package))
      return Failed(error);
    for (const auto& e : package.entries) std::printf("%s\n", e.c_str());
    std::printf("packtool: hot-fix package %s (%zu files, %zu bytes) and %s written\n", a.plain[1].c_str(),
                package.entries.size(), package.zip.size(), packtool::SignatureFile(a.plain[1]).c_str());
    return 0;
  }

  Arguments a = Split(argc, argv, {"--server"});
  if (!a.ok || a.plain.size() != 3) return Usage();
  std::string server = a.options.count("--server") ? a.options["--server"] : "";
  packtool::BuiltPack pack;
  if (!packtool::Run(a.plain[0], a.plain[1], a.plain[2], error, &pack, server)) return Failed(error);
  for (const auto& b : pack.bundles)
    std::printf("%s  %zu bytes  crc %08x  hash %s\n", b.name.c_str(), b.bytes.size(), b.crc, b.hash.ToString().c_str());
  std::printf("packtool: %s: %zu bundles written to %s/%s\n", pack.pack.c_str(), pack.bundles.size(),
              a.plain[2].c_str(), pack.pack.c_str());
  if (!server.empty())
    std::printf("packtool: %s: server copy written to %s/%s\n", pack.pack.c_str(), server.c_str(),
                packtool::ServerFolder(pack.pack, pack.version).c_str());
  return 0;
}
