// File and folder helpers on real files in the test's temporary folder.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "content/FileHelper.h"
#include "content_test_support.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

using namespace content_test;
using engine::testing::LogCapture;

namespace {

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Shared base for the tests below. Tree flattens a folder into sorted "path=content" strings, so
// one comparison checks names, nesting and contents together. Only regular files are listed, so an
// empty subfolder does not show up in the result.
class FileHelperTest : public ContentTest {
 protected:
  // Every file below the folder as "relative path=content", sorted.
  static std::vector<std::string> Tree(const fs::path& folder) {
    std::vector<std::string> out;
    // A missing folder gives an empty list, the same as a folder without files. Without this check
    // the recursive iterator would throw on a path that does not exist.
    if (!fs::exists(folder)) return out;
    for (auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) out.push_back(e.path().lexically_relative(folder).generic_string() + "=" + Read(e.path()));
    // Directory iteration has no defined order, so callers that compare against a literal list
    // depend on this sort.
    std::sort(out.begin(), out.end());
    return out;
  }
};

// ---------------------------------------------------------------- copies

TEST_F(FileHelperTest, CopyRoutineFetchesPlainAndAddressedSourcesByWebRequest) {
  // The explicit length 7 keeps the zero byte and the 0xFF after it. Built from the literal alone,
  // the string would stop at the zero and hold 5 characters, and a copy that cuts binary data
  // short would go unnoticed.
  Write(temp / "src" / "data.bin", std::string("bytes\0\xff", 7));
  const std::string plain = (temp / "src" / "data.bin").string();  // becomes file:////...
  const std::vector<std::string> sources = {plain, "file://" + plain};  // the second holds "///" already
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i]);
    // Each source gets its own output folder, so the second copy cannot pass on the file left by
    // the first. Neither "out0/deep" nor "out1/deep" exists yet, so the copy has to create the
    // parent folders.
    fs::path dest = temp / ("out" + std::to_string(i)) / "deep" / "data.bin";
    LogCapture log;
    ASSERT_TRUE(Run(FileHelper::CopyStreamingAssetsToFile(sources[i], dest.string())));
    EXPECT_EQ(Read(dest), std::string("bytes\0\xff", 7));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  }
}

TEST_F(FileHelperTest, FailedCopyLogsTheAddressAndLeavesTheDestinationUntouched) {
  const std::string missing = (temp / "missing.bin").string();
  const fs::path dest = temp / "dest.bin";
  Write(dest, "good old content");

  LogCapture log;
  // Run must give true here although the copy fails: the routine finishes normally, and the
  // failure shows only in the log and in the unchanged destination.
  ASSERT_TRUE(Run(FileHelper::CopyStreamingAssetsToFile(missing, dest.string())));
  ASSERT_EQ(log.Count(engine::LogType::Error), 1);
  const std::string& line = log.lines().back().message;
  const std::string url = "file:///" + missing;
  EXPECT_NE(line.find("\nurl:" + url + "\nsrc :" + url + "\ndest:" + dest.string()), std::string::npos) << line;
  EXPECT_EQ(url.substr(0, 9), "file:////");
  EXPECT_EQ(Read(dest), "good old content");

  // Clearing first makes the next count of 1 belong to the synchronous copy alone. Its message
  // puts url, src and dest on one line with spaces, where the routine's message uses line breaks.
  log.Clear();
  FileHelper::SyncCopyStreamingAssetsToFile(missing, dest.string());
  ASSERT_EQ(log.Count(engine::LogType::Error), 1);
  EXPECT_NE(log.lines().back().message.find(":" + url + " src:" + url + " dest:" + dest.string()), std::string::npos)
      << log.lines().back().message;
  EXPECT_EQ(Read(dest), "good old content");
  EXPECT_EQ(Tree(temp).size(), 1u);  // no temporary left behind
}

TEST_F(FileHelperTest, SyncCopyIsDoneWhenItReturns) {
  Write(temp / "src.txt", "now");
  // No Run call is involved, so the file must be complete as soon as the call returns, with its
  // folder "a" created on the way.
  FileHelper::SyncCopyStreamingAssetsToFile((temp / "src.txt").string(), (temp / "a" / "b.txt").string());
  EXPECT_EQ(Read(temp / "a" / "b.txt"), "now");
}

TEST_F(FileHelperTest, SourceWithTripleSlashButNoSchemeIsReadAsAPlainPath) {
  // "///" inside a path is one separator to the file system.
  Write(temp / "dir" / "f.txt", "plain");
  // This source contains "///" but does not begin with "file:", so the triple slash alone must not
  // make it count as an address.
  const std::string src = (temp / "dir").string() + "///f.txt";
  ASSERT_TRUE(Run(FileHelper::CopyStreamingAssetsToFile(src, (temp / "copy.txt").string())));
  EXPECT_EQ(Read(temp / "copy.txt"), "plain");

  LogCapture log;
  const std::string missing = (temp / "dir").string() + "///none.txt";
  ASSERT_TRUE(Run(FileHelper::CopyStreamingAssetsToFile(missing, (temp / "copy2.txt").string())));
  EXPECT_TRUE(log.Contains("Not exist: " + missing));
  FileHelper::SyncCopyStreamingAssetsToFile(missing, (temp / "copy2.txt").string());
  EXPECT_EQ(log.Count("Not exist: " + missing), 2);
  EXPECT_FALSE(fs::exists(temp / "copy2.txt"));
}

// ---------------------------------------------------------------- writes

TEST_F(FileHelperTest, WriteBytesWritesTheFirstLengthBytesWhole) {
  const auto data = Bytes("0123456789");
  struct Case {
    std::span<const std::uint8_t> bytes;
    std::int64_t length;
    std::string expected;
  };
  // With 10 bytes of data, length 4 writes "0123", while 0 and -3 both leave an empty file. An
  // empty span with length 5 also writes an empty file and does not throw, unlike the too long
  // length tested after the loop. The spans only view data, so data must outlive this table.
  const std::vector<Case> cases = {
      {data, 10, "0123456789"}, {data, 4, "0123"}, {data, 0, ""}, {data, -3, ""}, {{}, 5, ""},
  };
  const fs::path path = temp / "new" / "folder" / "out.bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The old content is 31 characters, longer than any expected result, so a write that fails to
    // truncate would leave a visible tail.
    Write(path, "previous content that is longer");
    FileHelper::WriteBytesToFile(path.string(), c.bytes, c.length);
    EXPECT_EQ(Read(path), c.expected);
  }
  // Length 11 exceeds the 10 bytes available and must throw. The file was left empty by the last
  // case, so reading "" afterwards shows that none of the bytes were written.
  EXPECT_THROW(FileHelper::WriteBytesToFile(path.string(), data, 11), std::invalid_argument);
  EXPECT_EQ(Read(path), "");

  FileHelper::WriteTextToFile((temp / "t" / "text.txt").string(), "画画 colour");
  EXPECT_EQ(Read(temp / "t" / "text.txt"), "画画 colour");  // UTF-8, no byte-order mark
}

TEST_F(FileHelperTest, CreateAssetbundleFileNeedsItsFolder) {
  const auto data = Bytes("bundle");
  const fs::path missing = temp / "nofolder" / "a.bundle";
  // Unlike WriteTextToFile, which creates its folder in the test above, this call must throw when
  // the parent folder is missing and must not create it. The same call works once the folder
  // exists, and length 3 of "bundle" gives "bun".
  EXPECT_THROW(FileHelper::CreateAssetbundleFile(missing.string(), data, 6), std::filesystem::filesystem_error);
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  fs::create_directories(missing.parent_path());
  FileHelper::CreateAssetbundleFile(missing.string(), data, 3);
  EXPECT_EQ(Read(missing), "bun");
}

TEST_F(FileHelperTest, CopyFileReplacesOnlyWithOverwrite) {
  const fs::path src = temp / "src.txt", dest = temp / "made" / "dest.txt";
  // A missing source is reported by returning false, even with overwrite on. An existing
  // destination without overwrite throws instead, so callers have two kinds of failure to handle.
  EXPECT_FALSE(FileHelper::CopyFile(src.string(), dest.string(), true));
  Write(src, "first");
  EXPECT_TRUE(FileHelper::CopyFile(src.string(), dest.string(), false));
  EXPECT_EQ(Read(dest), "first");
  Write(src, "second");
  EXPECT_THROW(FileHelper::CopyFile(src.string(), dest.string(), false), std::filesystem::filesystem_error);
  EXPECT_EQ(Read(dest), "first");
  EXPECT_TRUE(FileHelper::CopyFile(src.string(), dest.string(), true));
  EXPECT_EQ(Read(dest), "second");
}

// ---------------------------------------------------------------- folders

TEST_F(FileHelperTest, CopyDirectoryAllChildrenSkipsIgnoredFilesAndFoldersAndKeepsTargetsUnlessCovering) {
  const fs::path src = temp / "src", dest = temp / "dest";
  Write(src / "a.txt", "a1");
  Write(src / "b.meta", "meta");
  Write(src / "sub" / "c.txt", "c1");
  Write(src / "sub" / "deeper" / "d.txt", "d1");
  Write(src / "Temp" / "skip.txt", "skip");
  // This file exists in both trees with different content, so it shows whether the covering flag
  // is obeyed: "kept" must survive the first copy and become "a1" in the second.
  Write(dest / "a.txt", "kept");

  std::vector<std::string> notified;
  // Paths are recorded in call order and not sorted, so the comparisons also fix the order: a
  // folder's own file comes before those in its subfolder. A file that is kept, such as a.txt in
  // the first run, must not be notified.
  auto note = [&](const std::string& path) { notified.push_back(fs::path(path).lexically_relative(dest).generic_string()); };
  EXPECT_TRUE(FileHelper::CopyDirectoryAllChildren(src.string(), dest.string(), {".meta"}, {"Temp"}, false, note));
  EXPECT_EQ(Tree(dest), (std::vector<std::string>{"a.txt=kept", "sub/c.txt=c1", "sub/deeper/d.txt=d1"}));
  EXPECT_EQ(notified, (std::vector<std::string>{"sub/c.txt", "sub/deeper/d.txt"}));

  Write(src / "sub" / "c.txt", "c2");
  notified.clear();
  // The destination now ends in a slash, which must not change where files land or which paths are
  // passed to the callback.
  EXPECT_TRUE(FileHelper::CopyDirectoryAllChildren(src.string(), dest.string() + "/", {".meta"}, {"Temp"}, true, note));
  EXPECT_EQ(Tree(dest), (std::vector<std::string>{"a.txt=a1", "sub/c.txt=c2", "sub/deeper/d.txt=d1"}));
  EXPECT_EQ(notified, (std::vector<std::string>{"a.txt", "sub/c.txt", "sub/deeper/d.txt"}));
}

TEST_F(FileHelperTest, CopyDirectoryAllChildrenOfAnIgnoredOrMissingFolderCopiesNothing) {
  Write(temp / "Editor" / "x.txt", "x");
  // The ignore list applies to the source folder itself, not just to its subfolders. The result is
  // still true, and the destination folder is not even created.
  EXPECT_TRUE(FileHelper::CopyDirectoryAllChildren((temp / "Editor").string(), (temp / "out").string(), {}, {"Editor"}));
  EXPECT_FALSE(fs::exists(temp / "out"));

  LogCapture log;
  // A missing source also returns true, so the single logged error is the only sign that nothing
  // was copied.
  EXPECT_TRUE(FileHelper::CopyDirectoryAllChildren((temp / "none").string(), (temp / "out").string()));
  EXPECT_EQ(log.Count(engine::LogType::Error), 1);
  EXPECT_FALSE(fs::exists(temp / "out"));
}

TEST_F(FileHelperTest, IgnoreRulesMatchExtensionWithItsDotAndTheLastFolderName) {
  const std::vector<std::string> exts = {".meta", ".DS_Store"};
  struct FileCase {
    std::string name;
    bool ignored;
  };
  // The extension runs from the last dot of the file name and is compared with case: "b.meta.txt"
  // counts as ".txt", and the dot in "dir.meta/b" belongs to a folder. ".DS_Store" matches as a
  // whole, which std::filesystem's extension() would not give, as it treats a name with only a
  // leading dot as having no extension.
  for (const FileCase& c : std::vector<FileCase>{{"a/b.meta", true},
                                                 {"b.META", false},
                                                 {"b.meta.txt", false},
                                                 {"dir.meta/b", false},
                                                 {"x/.DS_Store", true},
                                                 {"noext", false}})
    EXPECT_EQ(FileHelper::IsIgnoreFile(c.name, exts), c.ignored) << c.name;
  EXPECT_FALSE(FileHelper::IsIgnoreFile("b.meta", {}));

  const std::vector<std::string> folders = {"Temp", ".git"};
  // Both slash kinds separate names and a trailing slash is dropped, so "a/Temp/" still ends in
  // "Temp". In "Temp/a" the last name is "a", so an ignored parent does not count here.
  for (const FileCase& c : std::vector<FileCase>{{"/a/Temp", true},
                                                 {"a\\b\\Temp", true},
                                                 {"a/Temp/", true},
                                                 {"Temp/a", false},
                                                 {"temp", false},
                                                 {"x/.git", true}})
    EXPECT_EQ(FileHelper::IsIgnoreFolder(c.name, folders), c.ignored) << c.name;
  EXPECT_FALSE(FileHelper::IsIgnoreFolder("Temp", {}));
}

TEST_F(FileHelperTest, SizesAndChecksums) {
  Write(temp / "sizes" / "a.bin", std::string(1600, 'a'));
  Write(temp / "sizes" / "sub" / "b.bin", std::string(1600, 'b'));
  Write(temp / "sizes" / "small.bin", std::string(1023, 'c'));
  // The result is in units of 1024 bytes: 1600 gives 1, 1600 gives 1 and 1023 gives 0, in total 2.
  // Adding the bytes first would give 4223 / 1024 = 4. GetFileSize below returns plain bytes.
  EXPECT_EQ(FileHelper::GetAllFileSize((temp / "sizes").string()), 2);  // each file rounded down on its own
  EXPECT_EQ(FileHelper::GetAllFileSize((temp / "none").string()), 0);

  EXPECT_EQ(FileHelper::GetFileSize((temp / "sizes" / "a.bin").string()), 1600);
  EXPECT_EQ(FileHelper::GetFileSize((temp / "none").string()), 0);

  Write(temp / "check.txt", "123456789");
  // This is the well-known CRC-32 check value for the text "123456789". A missing file gives 0,
  // which is also the CRC-32 of empty data, so 0 alone does not prove that a file is absent.
  EXPECT_EQ(FileHelper::GetFileCrc((temp / "check.txt").string()), 0xCBF43926u);
  EXPECT_EQ(FileHelper::GetFileCrc((temp / "none").string()), 0u);
}

TEST_F(FileHelperTest, DeleteHelpers) {
  const fs::path dir = temp / "del";
  Write(dir / "one.txt", "1");
  Write(dir / "two.txt", "2");
  FileHelper::DeleteFile(dir.string() + "/", "one.txt");
  EXPECT_FALSE(fs::exists(dir / "one.txt"));
  FileHelper::DeleteFile(dir.string() + "/", "one.txt");  // already gone: nothing happens

  // DeleteFiles takes the folder without a trailing slash and tells whether it removed something:
  // true the first time, then false for a file already gone and for a missing folder.
  EXPECT_TRUE(FileHelper::DeleteFiles(dir.string(), "two.txt"));
  EXPECT_FALSE(fs::exists(dir / "two.txt"));
  EXPECT_FALSE(FileHelper::DeleteFiles(dir.string(), "two.txt"));
  EXPECT_FALSE(FileHelper::DeleteFiles((temp / "nodir").string(), "two.txt"));

  FileHelper::ConfirmDirectory((temp / "made" / "deep").string());
  EXPECT_TRUE(fs::is_directory(temp / "made" / "deep"));
  FileHelper::ConfirmDirectory((temp / "made" / "deep").string());
}

TEST_F(FileHelperTest, DeleteHelpersRefuseUnsafeNames) {
  Write(temp / "outside.txt", "keep");
  Write(temp / "del" / "x", "keep");
  // The names cover a step to the parent, an absolute path, a backslash and an empty name, which
  // would point at the folder itself. Each helper must log one refusal, hence the count of 2 per
  // name.
  for (const std::string& name :
       std::vector<std::string>{"../outside.txt", (temp / "outside.txt").string(), "..\\outside.txt", ""}) {
    SCOPED_TRACE(name);
    LogCapture log;
    FileHelper::DeleteFile((temp / "del").string() + "/", name);
    EXPECT_FALSE(FileHelper::DeleteFiles((temp / "del").string(), name));
    EXPECT_EQ(log.Count("refused file name"), 2);
  }
  EXPECT_EQ(Read(temp / "outside.txt"), "keep");
  EXPECT_EQ(Read(temp / "del" / "x"), "keep");
}

TEST_F(FileHelperTest, DeleteAllChildKeepsWhatTheFilterNames) {
  const fs::path dir = temp / "children";
  Write(dir / "plain.txt", "p");
  Write(dir / ".hidden", "h");
  Write(dir / "folder" / "inside.txt", "i");
  Write(dir / "locked.txt", "l");
  Write(temp / "target" / "kept.txt", "t");
  fs::create_directory_symlink(temp / "target", dir / "link");
  fs::permissions(dir / "locked.txt", fs::perms::owner_write, fs::perm_options::remove);

  EXPECT_EQ(FileHelper::GetAttributes((dir / "plain.txt").string()), FileAttributes::Normal);
  // A link to a folder carries both flags. Deletion has to notice ReparsePoint, because going by
  // Directory alone would lead it into the target and remove kept.txt.
  EXPECT_EQ(FileHelper::GetAttributes((dir / "link").string()), FileAttributes::Directory | FileAttributes::ReparsePoint);

  // The filter lists attributes to spare, and having either one is enough: .hidden stays for the
  // first and locked.txt for the second. The plain file, the link and the folder with its content
  // go.
  FileHelper::DeleteAllChild(dir.string(), FileAttributes::Hidden | FileAttributes::ReadOnly);
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".hidden", "locked.txt"}));
  EXPECT_EQ(Read(temp / "target" / "kept.txt"), "t");  // the link went, not what it pointed to

  // With None nothing is spared, so the read-only file must go as well.
  FileHelper::DeleteAllChild(dir.string(), FileAttributes::None);
  EXPECT_TRUE(fs::is_empty(dir));
  FileHelper::DeleteAllChild((temp / "none").string(), FileAttributes::None);
}

// ---------------------------------------------------------------- paths

TEST_F(FileHelperTest, PathTexts) {
  // The text is cut at its last dot, wherever that is: "a.b/c" becomes "a" because the dot in the
  // folder name counts too. Without a dot the text comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> withoutExtension = {
      {"a/b/c.txt", "a/b/c"}, {"a.b/c", "a"}, {"plain", "plain"}, {"x.tar.gz", "x.tar"}};
  for (const auto& [path, expected] : withoutExtension) EXPECT_EQ(FileHelper::GetPathWithoutExtension(path), expected);

  struct Case {
    std::string root, path, expected;
  };
  // Backslashes are turned into slashes before the root is looked for, and the root works with or
  // without its final slash. If the root does not occur, the whole path is returned with its
  // slashes converted.
  const std::vector<Case> relative = {
      {"Assets/Resources/", "D:\\proj\\Assets\\Resources\\UI\\a", "UI/a"},
      {"Assets/Resources", "D:\\proj\\Assets\\Resources\\UI\\a", "UI/a"},
      {"Assets/Resources/", "D:\\proj\\Other\\UI\\a", "D:/proj/Other/UI/a"},
      {"Res/", "Res/x/Res/y", "y"},  // the last occurrence counts
  };
  for (const Case& c : relative) EXPECT_EQ(FileHelper::AbsoluteToRelativePath(c.root, c.path), c.expected) << c.path;
}

// ---------------------------------------------------------------- bundles

TEST_F(FileHelperTest, LoadAssetbundleFromLocalInstantiatesItsTemplate) {
  engine::AssetBundleContent content;
  content.name = "paint/prefabs.bundle";
  // The text asset comes first on purpose: loading must pass over it and still find the template
  // behind it, without logging an error.
  content.assets.push_back({"assets/paint/readme.txt", ".txt", "text", "not a template"});
  content.assets.push_back({"assets/paint/prefabs/board.prefab", ".prefab", "template",
                            R"({"objects": [{"name": "Board", "children": [{"name": "Tile"}]}]})"});
  Write(temp / "packs" / "paint" / "prefabs.bundle", engine::EncodeAssetBundle(content));

  LogCapture log;
  ASSERT_TRUE(Run(FileHelper::LoadAssetbundleFromLocal((temp / "packs").string(), "paint/prefabs.bundle")));
  int boards = 0;
  engine::World::ForEachObject([&](engine::GameObject* go) {
    // Only names that begin with "Board" count, so a suffix on the instance's name would not
    // matter and the child "Tile" is left out. Exactly one match means the template was
    // instantiated once.
    if (go->name().rfind("Board", 0) == 0) ++boards;
  });
  EXPECT_EQ(boards, 1);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0) << (log.lines().empty() ? "" : log.lines()[0].message);
}

TEST_F(FileHelperTest, LoadAssetbundleFromLocalRefusesUnsafeNamesAndReportsMissingFiles) {
  // A slash inside a relative name is allowed, as "paint/prefabs.bundle" shows above. A parent
  // step, a leading slash and a backslash are each refused with a log entry, while the routine
  // still finishes.
  for (const std::string name : {"../paint.bundle", "/abs/paint.bundle", "paint\\x.bundle"}) {
    LogCapture log;
    ASSERT_TRUE(Run(FileHelper::LoadAssetbundleFromLocal(temp.string(), name)));
    EXPECT_TRUE(log.Contains("refused file name")) << name;
  }
  LogCapture log;
  ASSERT_TRUE(Run(FileHelper::LoadAssetbundleFromLocal(temp.string(), "missing.bundle")));
  EXPECT_TRUE(log.Contains("url:file:///" + temp.string() + "/missing.bundle"));
  // Checked after all four loads, so neither the three refused names nor the missing file may have
  // left an object behind.
  EXPECT_EQ(engine::World::ObjectCount(), 1);  // the routine host only
}

}  // namespace
