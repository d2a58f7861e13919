// packtool: content packs, the server copy, the catalogue and hot-fix packages.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Files.h"
#include "tools/packtool/PackCheck.h"
#include "tools/packtool/PackTool.h"

namespace {

// One literal, joined from adjacent pieces, serves both the help on stdout and the misuse message
// on stderr. The option names in it are plain text, so a change to the lists that main passes to
// Split has to be repeated here by hand.
const char* kUsage =
    "usage:\n"
    "  packtool <source folder> <description.json> <output folder> [--server <server folder>]\n"
    "           [--types <host-types.json>] [--no-check]\n"
    "      checks the pack (as --check does; --no-check skips it), then builds it into\n"
    "      <output folder>/<pack>/ and, with --server, its server copy into\n"
    "      <server folder>/game/<pack>/<version>/AssetBundle/\n"
    "  packtool --check <source folder> <description.json> [--types <host-types.json>]\n"
    "      checks a pack without building it: the Lua syntax of every script (nothing is run),\n"
    "      the JSON of every scene, template and .json file (errors give line and column), and\n"
    "      every object member, component type and field name of the scenes and templates\n"
    "      against the host's types: the host-types.json the build writes beside packtool\n"
    "      (tamsel-describe --types), or the file --types names\n"
    "  packtool --catalogue <packs.json> <summary.json> [--server <server folder>]\n"
    "      writes the catalogue; with --server, the manifests' MD5s from the server copies\n"
    "  packtool --hotfix <files folder> --key <private.pem> (--command <text> | --command-file <file>) "
    "<package.zip>\n"
    "      writes the hot-fix package and <package.zip>.sig\n"
    "  packtool --keygen <private.pem>\n"
    "      writes a new Ed25519 key pair and prints the public key (64 hex digits)\n"
    "  packtool --public-key <private.pem>\n"
    "      prints the public key of a private key\n"
    "\n"
    "The pack description (description.json):\n"
    "  {\"pack\": \"colorbook\",            the pack's folder name, lower case (\"mainapp\" is the main app)\n"
    "   \"version\": 3,                     a whole number, raised for every release\n"
    "   \"bundles\": [                      the bundle files, each loaded as a unit\n"
    "     {\"name\": \"colorbook/scripts.bundle\",   lower case, below the pack's own folder\n"
    "      \"assets\": [\"Assets/Game/colorbook/LuaScripts/\"],  files, or folders ending in \"/\"\n"
    "      \"scenes\": [\"Assets/Game/colorbook/Scenes/ColorBook_Page.scene\"],  a scene bundle's scenes\n"
    "      \"dependencies\": [\"colorbook/textures.bundle\"],  bundles loaded before this one\n"
    "      \"loadOrder\": 0, \"isGeneral\": false,\n"
    "      \"compress\": false,               the server keeps it LZMA-compressed (name + \".7z\")\n"
    "      \"deflate\": true}],               deflates the assets inside the bundle file\n"
    "   \"packages\": {\"Page\": [\"assets/game/colorbook/luascripts/page.lua.txt\"]}}\n"
    "                                     named lists of lower-case asset paths\n"
    "  A game's scripts sit in Assets/Game/<pack>/LuaScripts/ as .lua.txt files, its entry\n"
    "  module being GameMain.lua.txt; its first scene is the first scene its bundles list.\n"
    "\n"
    "The catalogue description (packs.json, for --catalogue):\n"
    "  {\"packs\": [{\"name\": \"mainapp\", \"version\": 3},\n"
    "             {\"name\": \"colorbook\", \"version\": 2, \"showName\": \"Colour book\",\n"
    "              \"minMainVersion\": \"1.0.0\", \"icon\": {\"filename\": \"icon.png\", \"version\": 1},\n"
    "              \"adPic\": [], \"url_prefix\": \"http://...\", \"ab_urlprefix\": \"http://...\"}],\n"
    "   \"appver\": \"1.0.0\", \"hotfixInfo\": {\"url\": \"http://.../fix1.zip\", \"luaCmd\": \"...\"}}\n"
    "  \"mainapp\" gives the catalogue's main-app record (version, minVersion, url_prefix,\n"
    "  ab_urlprefix); every other pack is a game in \"gamelist\" and \"gameconfig\". The members\n"
    "  banner, appver, forceUpdate, disableInReview, upurl, img_prefix, hotfixInfo, otherinfo and\n"
    "  infoVersion are copied into the catalogue; with --server each pack's md5_AssetBundle and\n"
    "  md5_ResourcesManifest_cfg are the MD5s of its served manifests.\n";

// For a malformed command line. The exit code 2 lets a calling script tell it from a job that was
// understood but failed, which gives 1 through Failed.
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
  // Keyed by the option as typed, dashes included, so lookups use "--server" and not "server".
  std::map<std::string, std::string> options;
  std::vector<std::string> plain;
  // False after an unknown option, a repeated one or one with no value. The other two members then
  // hold just what came before the bad argument, so callers test this first.
  bool ok = true;
};

// Reads from index 1, taking index 0 for the program name. With "--server" in valued, the
// arguments "src --server out desc.json" give options {"--server": "out"} and plain {"src",
// "desc.json"}, so options may stand before, between or after the plain arguments.
Arguments Split(int argc, char** argv, std::initializer_list<const char*> valued) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool takesValue = false;
    for (const char* v : valued) takesValue |= arg == v;
    if (takesValue) {
      // The count test refuses a second use of an option, so neither value silently wins.
      if (i + 1 >= argc || a.options.count(arg)) {
        a.ok = false;
        break;
      }
      // The increment consumes the value, so the loop never examines it as an argument of its own.
      // A value may therefore itself begin with "--", as a command text might.
      a.options[arg] = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      // Just a leading "--" marks an option. An argument with a single dash, such as "-x", is kept
      // as a plain one.
      a.ok = false;
      break;
    } else {
      a.plain.push_back(arg);
    }
  }
  return a;
}

// Checks a pack; prints each problem and a summary line. True when it is sound.
bool Check(const std::string& source, const std::string& descriptionFile, const std::string& typesOption,
           std::string& error) {
  auto text = engine::ReadFileText(descriptionFile);
  if (!text) {
    error = "cannot read the description " + descriptionFile;
    return false;
  }
  packtool::PackDescription description;
  if (!packtool::ParseDescription(*text, description, error)) return false;
  packtool::HostTypes types;
  bool haveTypes = false;
  std::filesystem::path typesFile =
      typesOption.empty() ? packtool::DefaultHostTypesFile() : std::filesystem::path(typesOption);
  // The error_code overload of exists does not throw; a failed lookup counts as no file.
  std::error_code ec;
  // A file named with --types is loaded without looking for it first, so failing to load it ends
  // the check. The default file may be absent, which merely narrows the check and prints a notice.
  if (!typesOption.empty() || std::filesystem::exists(typesFile, ec)) {
    if (!packtool::LoadHostTypes(typesFile, types, error)) return false;
    haveTypes = true;
  } else {
    std::fprintf(stderr,
                 "packtool: no host-types.json beside packtool and no --types: component types and fields are not "
                 "checked\n");
  }
  packtool::CheckReport report;
  // A false result means the check itself could not be completed, with the reason in error. Faults
  // found in the sources arrive in report.problems instead, and a null types pointer leaves out
  // the comparison with the host's types.
  if (!packtool::CheckPack(source, description, haveTypes ? &types : nullptr, report, error)) return false;
  for (const auto& p : report.problems) std::fprintf(stderr, "%s\n", p.c_str());
  // The problems are already printed one to a line, so error carries just the total, such as
  // "colorbook: 2 problem(s) in the sources", and the false result makes main exit with 1.
  if (!report.problems.empty()) {
    error = description.pack + ": " + std::to_string(report.problems.size()) + " problem(s) in the sources";
    return false;
  }
  std::printf("packtool: %s: checked %d script(s) and %d scene(s) and template(s)\n", description.pack.c_str(),
              report.scripts, report.documents);
  return true;
}

}  // namespace

// The first argument picks the mode; each mode returns from its own block, and anything else falls
// through to the build at the end. With no arguments, first is empty and the build's count of
// plain arguments leads to the usage text.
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
    // The key is printed bare, without the "packtool:" prefix, so that a script can capture the
    // output as it is.
    std::printf("%s\n", hex.c_str());
    return 0;
  }

  if (first == "--catalogue") {
    // Moving argv on by one puts the mode word at index 0, which Split skips. Otherwise
    // "--catalogue" would be refused as an unknown option.
    Arguments a = Split(argc - 1, argv + 1, {"--server"});
    if (!a.ok || a.plain.size() != 2) return Usage();
    std::string server = a.options.count("--server") ? a.options["--server"] : "";
    // The order differs from the command line: the catalogue file, second plain argument, goes
    // last, after the server folder. An empty server string means no server folder.
    if (!packtool::WriteCatalogue(a.plain[0], server, a.plain[1], error)) return Failed(error);
    std::printf("packtool: catalogue written to %s\n", a.plain[1].c_str());
    return 0;
  }

  if (first == "--hotfix") {
    Arguments a = Split(argc - 1, argv + 1, {"--key", "--command", "--command-file"});
    // A map's count is 0 or 1, so equal counts mean that both command options were given or
    // neither was. Exactly one is required.
    if (!a.ok || a.plain.size() != 2 || !a.options.count("--key") ||
        a.options.count("--command") == a.options.count("--command-file"))
      return Usage();
    std::string command;
    if (a.options.count("--command")) {
      command = a.options["--command"];
    } else {
      // The text is not trimmed here. The signature covers the command's bytes, so a newline at
      // the end of this text counts as part of the command.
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

  if (first == "--check") {
    Arguments a = Split(argc - 1, argv + 1, {"--types"});
    if (!a.ok || a.plain.size() != 2) return Usage();
    if (!Check(a.plain[0], a.plain[1], a.options.count("--types") ? a.options["--types"] : "", error))
      return Failed(error);
    return 0;
  }

  std::vector<char*> args(argv, argv + argc);
  bool check = true;
  // "--no-check" takes no value and Split would refuse it, so it is removed beforehand. The
  // assignment runs just for a matching argument; it yields false, which the negation turns into
  // true, so one expression both clears check and erases the argument.
  std::erase_if(args, [&](char* arg) { return std::string(arg) == "--no-check" && !(check = false); });
  Arguments a = Split(static_cast<int>(args.size()), args.data(), {"--server", "--types"});
  if (!a.ok || a.plain.size() != 3) return Usage();
  std::string server = a.options.count("--server") ? a.options["--server"] : "";
  // This comes before Run so that a pack with problems leaves the output and server folders
  // untouched, as the added "; nothing written" tells the user.
  if (check && !Check(a.plain[0], a.plain[1], a.options.count("--types") ? a.options["--types"] : "", error))
    return Failed(error + "; nothing written");
  packtool::BuiltPack pack;
  if (!packtool::Run(a.plain[0], a.plain[1], a.plain[2], error, &pack, server)) return Failed(error);
  // The checksum is padded to eight hex digits, so 0x1a2b prints as 00001a2b and the width stays
  // the same.
  for (const auto& b : pack.bundles)
    std::printf("%s  %zu bytes  crc %08x  hash %s\n", b.name.c_str(), b.bytes.size(), b.crc, b.hash.ToString().c_str());
  std::printf("packtool: %s: %zu bundles written to %s/%s\n", pack.pack.c_str(), pack.bundles.size(),
              a.plain[2].c_str(), pack.pack.c_str());
  // For pack "colorbook" at version 3 the path shown is <server>/game/colorbook/3/AssetBundle.
  if (!server.empty())
    std::printf("packtool: %s: server copy written to %s/%s\n", pack.pack.c_str(), server.c_str(),
                packtool::ServerFolder(pack.pack, pack.version).c_str());
  return 0;
}
