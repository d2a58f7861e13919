/*
 * Exercises the collection, number-parsing, date and folder helpers of Extensions. The parsing
 * tests pair tables of accepted text with lists that must throw, and they compare the lines
 * ToIntArray logs on the way. The folder tests build small trees inside a temporary folder, run a
 * delete or a move and read the files back from disk. Many of them also check what must remain
 * after a refusal or a failure, since a mistake there would lose files.
 */
#include "core/Extensions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "engine/core/Files.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"

namespace fs = std::filesystem;
using TollbrookMain::Extensions;

namespace {

// Named after the running test and the process id, and removed when it goes out of scope. A test
// may make several in turn, one per table row, since each is gone before the next takes the same
// name. Two alive at once in one test would wipe each other.
class TempFolder {
 public:
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("ext-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() {
    // Errors go into this variable because a destructor must not throw.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Returns void because ASSERT_TRUE needs it. A failed assertion therefore leaves only this helper,
// and the calling test goes on. The tests pass files in folders that do not exist yet and rely on
// WriteFileAtomic to make them.
void Write(const fs::path& file, std::string_view text) {
  ASSERT_TRUE(engine::WriteFileAtomic(file, text)) << file;
}

// A file that cannot be read gives "<missing>", a text no test writes, so a comparison fails with
// a message that explains itself.
std::string Read(const fs::path& file) { return engine::ReadFileText(file).value_or("<missing>"); }

// Collects plain log messages while it lives, leaving out warnings and errors.
class LogCapture {
 public:
  LogCapture() {
    id_ = engine::Log::MessageReceived().Add(
        [this](const std::string& message, const std::string&, engine::LogType type) {
          if (type == engine::LogType::Log) infos.push_back(message);
        });
  }
  // The handler holds a pointer to this object, so it must be taken off before the object is gone.
  ~LogCapture() { engine::Log::MessageReceived().Remove(id_); }
  std::vector<std::string> infos;

 private:
  engine::HandlerId id_ = 0;
};

// ---- Collections ----

TEST(ExtensionsCollections, IsEmptyOfPointersAndReferences) {
  const std::vector<int> empty;
  const std::vector<int> one{1};
  const std::vector<int>* none = nullptr;
  // Two zeros: it is the number of elements that counts, not their values.
  const auto shared = std::make_shared<std::vector<int>>(2, 0);

  // A null pointer counts as empty, so callers need no null check of their own.
  EXPECT_TRUE(Extensions::IsEmpty(none));
  EXPECT_TRUE(Extensions::IsEmpty(&empty));
  EXPECT_FALSE(Extensions::IsEmpty(&one));
  EXPECT_TRUE(Extensions::IsEmpty(empty));
  EXPECT_FALSE(Extensions::IsEmpty(one));
  EXPECT_FALSE(Extensions::IsEmpty(shared));
  EXPECT_TRUE(Extensions::IsEmpty(std::string()));

  EXPECT_FALSE(Extensions::IsNotEmpty(none));
  EXPECT_FALSE(Extensions::IsNotEmpty(empty));
  EXPECT_TRUE(Extensions::IsNotEmpty(&one));
  EXPECT_TRUE(Extensions::IsNotEmpty(one));
}

TEST(ExtensionsCollections, GetRandomOfEmptyIsTheEmptyValue) {
  // With nothing to choose from, the result is a value-initialised element: 0, an empty string or
  // a null pointer.
  EXPECT_EQ(Extensions::GetRandom(std::vector<int>{}), 0);
  EXPECT_EQ(Extensions::GetRandom(std::vector<std::string>{}), "");
  EXPECT_EQ(Extensions::GetRandom(std::vector<std::shared_ptr<int>>{}), nullptr);
}

TEST(ExtensionsCollections, GetRandomReachesEveryElement) {
  // The fixed seed makes the draws below the same on every run.
  engine::Random::InitState(42);
  const std::vector<std::string> list{"a", "b", "c", "d"};
  std::set<std::string> seen;
  // With 400 draws from four elements, an even choice has practically no chance of missing one, so
  // a gap points to an index that is out of reach, such as the last.
  for (int i = 0; i < 400; ++i) seen.insert(Extensions::GetRandom(list));
  EXPECT_EQ(seen, std::set<std::string>(list.begin(), list.end()));
  EXPECT_EQ(Extensions::GetRandom(std::vector<int>{7}), 7);
}

TEST(ExtensionsCollections, DistinctByKeepsFirstOfEachKeyInOrder) {
  const std::vector<std::string> words{"pear", "fig", "plum", "kiwi", "apple", "date", "lime"};
  // The lengths are 4, 3, 4, 4, 5, 4, 4, so the first words of length 4, 3 and 5 stay, in the
  // order of the list.
  const auto byLength = Extensions::DistinctBy(words, [](const std::string& w) { return w.size(); });
  EXPECT_EQ(byLength, (std::vector<std::string>{"pear", "fig", "apple"}));

  const auto byInitial = Extensions::DistinctBy(words, [](const std::string& w) { return w.front(); });
  EXPECT_EQ(byInitial, (std::vector<std::string>{"pear", "fig", "kiwi", "apple", "date", "lime"}));

  // A key without a hash falls back to ordering.
  const std::vector<std::pair<int, int>> points{{1, 2}, {1, 2}, {2, 1}, {1, 2}};
  // The standard library has no hash for std::pair. The point {1, 2} occurs three times and {2, 1}
  // once, which leaves 2.
  EXPECT_EQ(Extensions::DistinctBy(points, [](const auto& p) { return p; }).size(), 2u);
  EXPECT_TRUE(Extensions::DistinctBy(std::vector<int>{}, [](int v) { return v; }).empty());
}

// ---- Texts and numbers ----

TEST(ExtensionsNumbers, ToIntArrayParsesEveryPart) {
  struct Case {
    const char* text;
    char delimiter;
    std::vector<int> expected;
  };
  // Blanks and tabs around a part are dropped, a sign is allowed and leading zeros stay decimal,
  // so "007" is 7. The smallest int is written as -2147483647 - 1 because 2147483648 does not fit
  // an int before the minus is applied.
  const Case cases[] = {
      {"1,2,3", ',', {1, 2, 3}},
      {"7", ',', {7}},
      {" 4 ,\t-5 , +6 ", ',', {4, -5, 6}},
      {"10|20", '|', {10, 20}},
      {"007,-0", ',', {7, 0}},
      {"2147483647,-2147483648", ',', {2147483647, -2147483647 - 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Extensions::ToIntArray(c.text, c.delimiter), c.expected);
  }
  // The form with a text as delimiter splits at its first character and ignores the rest.
  EXPECT_EQ(Extensions::ToIntArray("1;2", ";ignored"), (std::vector<int>{1, 2}));
}

TEST(ExtensionsNumbers, ToIntArrayRejectsBadParts) {
  // An empty text is one empty part, not a list of none, so it throws. Blanks are dropped only at
  // the ends of a part: "1 2" and "- 3" are refused.
  for (const char* text : {"", "1,,2", "1,a", "1,", "1.5", "1 2", "+", "- 3", "0x10", "1e3"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Extensions::ToIntArray(text, ','), std::invalid_argument);
  }
  // The first two lie one beyond the int range. The third exceeds 64 bits as well, so parsing into
  // a wider integer without an overflow check would not catch it.
  for (const char* text : {"2147483648", "-2147483649", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Extensions::ToIntArray(text, ','), std::out_of_range);
  }
  // An empty delimiter has no first character to split at.
  EXPECT_THROW(Extensions::ToIntArray("1", ""), std::invalid_argument);
}

TEST(ExtensionsNumbers, ToIntArrayLogsEveryPart) {
  LogCapture log;
  Extensions::ToIntArray("1, 2", ',');
  // The part is logged before its blanks are dropped, hence the extra space before the 2.
  EXPECT_EQ(log.infos, (std::vector<std::string>{"===>1    with ,", "===> 2    with ,"}));

  log.infos.clear();
  Extensions::ToIntArray("3;4", "; ");
  // The message shows the whole delimiter text although only its first character splits.
  EXPECT_EQ(log.infos, (std::vector<std::string>{"===>3    with ; ", "===>4    with ; "}));

  log.infos.clear();
  EXPECT_THROW(Extensions::ToIntArray("5,x,6", ','), std::invalid_argument);
  // Each part is logged before it is parsed, so the bad "x" still appears, while 6 is never
  // reached.
  EXPECT_EQ(log.infos, (std::vector<std::string>{"===>5    with ,", "===>x    with ,"}));
}

TEST(ExtensionsNumbers, ToFloatArrayParsesEveryPart) {
  struct Case {
    const char* text;
    char delimiter;
    std::vector<float> expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Unlike the integer form, values out of range do not throw: 1e40 becomes infinity and 1e-60
  // becomes 0. The comparison is exact, so "0.1" must give the float nearest to 0.1.
  const Case cases[] = {
      {"1.5,2,-3", ',', {1.5f, 2.0f, -3.0f}},
      {" .5 | 1. |+0.25", '|', {0.5f, 1.0f, 0.25f}},
      {"1e3;-2.5E-1;4e+1", ';', {1000.0f, -0.25f, 40.0f}},
      {"0.1", ',', {0.1f}},
      {"1e40,-1e40,1e-60", ',', {inf, -inf, 0.0f}},
      {"Infinity,-infinity", ',', {inf, -inf}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Extensions::ToFloatArray(c.text, c.delimiter), c.expected);
  }
  // Checked apart from the table because NaN is not equal to itself.
  const auto nan = Extensions::ToFloatArray("NaN", ",");
  ASSERT_EQ(nan.size(), 1u);
  EXPECT_TRUE(std::isnan(nan[0]));
  // The comma separates here and is not read as a decimal point.
  EXPECT_EQ(Extensions::ToFloatArray("1,5", ",x"), (std::vector<float>{1.0f, 5.0f}));
}

TEST(ExtensionsNumbers, ToFloatArrayRejectsBadParts) {
  // "Inf" and the suffix in "1f" are refused although "Infinity" is accepted, and an exponent
  // needs digits both before and after its e.
  for (const char* text : {"", "abc", "1,,2", "1.2.3", ".", "e5", "1e", "1e+", "0x10", "1 .5", "--1", "1f", "Inf"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Extensions::ToFloatArray(text, ','), std::invalid_argument);
  }
  EXPECT_THROW(Extensions::ToFloatArray("1", ""), std::invalid_argument);
}

TEST(ExtensionsDate, TamselDateString) {
  std::tm time{};
  // tm_year counts from 1900 and tm_mon from 0, so month 2 is March and must print as "03". Every
  // field after the year is padded to two digits.
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 5;
  time.tm_hour = 7;
  time.tm_min = 8;
  time.tm_sec = 9;
  EXPECT_EQ(Extensions::GetTamselDateString(time), "20240305070809");

  time.tm_mon = 11;
  time.tm_mday = 31;
  time.tm_hour = 23;
  time.tm_min = 59;
  time.tm_sec = 58;
  EXPECT_EQ(Extensions::GetTamselDateString(time), "20241231235958");

  // The time point form reads local time.
  std::tm local = time;
  // With -1, mktime works out for itself whether daylight saving applies; a wrong fixed value
  // could shift the hour.
  local.tm_isdst = -1;
  // Both conversions use the local zone, so the expected text does not depend on where the test
  // runs. A copy is passed because mktime may change the fields it is given.
  const auto point = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(Extensions::GetTamselDateString(point), "20241231235958");
}

// ---- Folders ----

TEST(ExtensionsFolders, DeleteDirectoryRemovesTheWholeTree) {
  TempFolder temp;
  const fs::path tree = temp.path() / "tree";
  Write(tree / "a.txt", "a");
  Write(tree / "sub" / "b.txt", "b");
  Write(tree / "sub" / "deeper" / "c.txt", "c");
  // A folder without files must go too.
  fs::create_directories(tree / "empty");

  Extensions::DeleteDirectory(tree);
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_TRUE(fs::exists(temp.path()));
}

TEST(ExtensionsFolders, DeleteDirectoryRemovesLinksNotWhatTheyPointTo) {
  TempFolder temp;
  const fs::path outside = temp.path() / "outside";
  Write(outside / "keep.txt", "precious");
  const fs::path tree = temp.path() / "tree";
  Write(tree / "own.txt", "x");
  fs::create_directory_symlink(outside, tree / "folder-link");
  fs::create_directories(tree / "sub");
  fs::create_symlink(outside / "keep.txt", tree / "sub" / "file-link");

  Extensions::DeleteDirectory(tree);
  // symlink_status does not follow links, so a link left behind would count as existing even if
  // its target were gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_EQ(Read(outside / "keep.txt"), "precious");

  // A link given as the folder itself goes as a link.
  const fs::path link = temp.path() / "link";
  fs::create_directory_symlink(outside, link);
  Extensions::DeleteDirectory(link);
  // The target folder still exists here, so a check that followed the link could not tell whether
  // the link itself was removed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_EQ(Read(outside / "keep.txt"), "precious");
}

TEST(ExtensionsFolders, DeleteDirectoryOfAMissingFolderThrows) {
  TempFolder temp;
  // std::filesystem::remove_all treats a missing path as nothing to do, so this error has to be
  // raised separately.
  EXPECT_THROW(Extensions::DeleteDirectory(temp.path() / "missing"), fs::filesystem_error);
}

TEST(ExtensionsFolders, MoveDirectoryMovesNestedFilesAndReplacesExisting) {
  TempFolder temp;
  const fs::path source = temp.path() / "source";
  const fs::path target = temp.path() / "target";
  Write(source / "top.txt", "new top");
  Write(source / "a" / "one.txt", "one");
  Write(source / "a" / "b" / "two.txt", "two");
  // The target exists already: a file of the same name is overwritten, and files the source does
  // not have stay.
  Write(target / "top.txt", "old top");
  Write(target / "unrelated.txt", "stays");

  // Trailing back-slashes and blanks are dropped.
  Extensions::MoveDirectory(source.string() + "\\ ", target.string() + " ");

  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(Read(target / "top.txt"), "new top");
  EXPECT_EQ(Read(target / "a" / "one.txt"), "one");
  EXPECT_EQ(Read(target / "a" / "b" / "two.txt"), "two");
  EXPECT_EQ(Read(target / "unrelated.txt"), "stays");
}

TEST(ExtensionsFolders, MoveDirectoryReplacesOnlyTheLeadingSourcePath) {
  TempFolder temp;
  const fs::path source = temp.path() / "src";
  // For a source /tmp/t/src the file below lies at /tmp/t/src/tmp/t/src/deep.txt. Replacing each
  // occurrence of the source text, and not just the leading one, would spoil the inner part of
  // that path.
  const fs::path target = temp.path() / "dst";
  // The source's whole path text again further down: <source>/<source without its leading "/">.
  const fs::path echo = source.relative_path();
  Write(source / echo / "deep.txt", "deep");
  // The same trap with only the folder's own name repeated.
  Write(source / "src" / "src.txt", "inner");

  Extensions::MoveDirectory(source.string(), target.string());

  EXPECT_EQ(Read(target / echo / "deep.txt"), "deep");
  EXPECT_EQ(Read(target / "src" / "src.txt"), "inner");
  EXPECT_FALSE(fs::exists(source));
}

TEST(ExtensionsFolders, MoveDirectoryAcceptsBackSlashes) {
  TempFolder temp;
  const fs::path source = temp.path() / "from";
  Write(source / "x" / "f.txt", "f");
  std::string text = source.string();
  // On Linux a back-slash is an ordinary character in file names, so the folder is found only if
  // the helper turns it into a separator.
  std::replace(text.begin(), text.end(), '/', '\\');

  Extensions::MoveDirectory(text, (temp.path() / "to").string());
  EXPECT_EQ(Read(temp.path() / "to" / "x" / "f.txt"), "f");
  EXPECT_FALSE(fs::exists(source));
}

TEST(ExtensionsFolders, MoveDirectoryRefusesATargetInsideTheSource) {
  TempFolder temp;
  const fs::path source = temp.path() / "source";
  Write(source / "keep.txt", "keep");
  Write(source / "inner" / "also.txt", "also");

  // The targets are an existing folder inside, one not yet made, the source itself, and the source
  // spelled with dots: source/./x/.. comes back to source although x does not exist.
  for (const fs::path& target : {source / "inner", source / "new" / "deeper", source, source / "." / "x" / ".."}) {
    SCOPED_TRACE(target.string());
    EXPECT_THROW(Extensions::MoveDirectory(source.string(), target.string()), std::invalid_argument);
  }
  // A link outside that leads back in is inside too.
  fs::create_directory_symlink(source / "inner", temp.path() / "sneaky");
  // By its text this path lies beside the source, so it must be resolved before the two are
  // compared.
  EXPECT_THROW(Extensions::MoveDirectory(source.string(), (temp.path() / "sneaky").string()),
               std::invalid_argument);

  EXPECT_EQ(Read(source / "keep.txt"), "keep");
  EXPECT_EQ(Read(source / "inner" / "also.txt"), "also");
  // The refusal comes before anything is created or moved.
  EXPECT_FALSE(fs::exists(source / "new"));

  // A sibling whose name merely starts with the source's name is outside.
  Extensions::MoveDirectory(source.string(), source.string() + "2");
  // Comparing the paths as plain text would refuse this one, since "source2" starts with "source".
  EXPECT_EQ(Read(temp.path() / "source2" / "inner" / "also.txt"), "also");
  EXPECT_FALSE(fs::exists(source));
}

// Moving a folder into one of its ancestors: files whose new place lies
// inside the source tree must survive the deletion of that tree.
TEST(ExtensionsFolders, MoveDirectoryIntoAnAncestorKeepsEveryFile) {
  struct Row {
    const char* what;
    const char* source;  // below the temporary folder "a"
    const char* target;
    std::vector<std::pair<std::string, std::string>> files;     // below the source
    std::vector<std::pair<std::string, std::string>> expected;  // below the target
  };
  // In the first row a/b/b/x moves to a/b/x, which is still inside the source a/b. Deleting the
  // source tree after the move would take that file with it, so the order of moving and deleting
  // matters.
  const std::vector<Row> rows = {
      {"a/b into a, a/b/b/x present", "a/b", "a", {{"b/x", "x"}, {"y", "y"}}, {{"b/x", "x"}, {"y", "y"}}},
      {"a/b into a, a/b/c/x and a/b/b/c/x present", "a/b", "a", {{"c/x", "first"}, {"b/c/x", "second"}},
       {{"c/x", "first"}, {"b/c/x", "second"}}},
      {"a/b/c into a", "a/b/c", "a", {{"b/c/x", "deep"}, {"b/z", "z"}}, {{"b/c/x", "deep"}, {"b/z", "z"}}},
      {"a/b/c into a/b", "a/b/c", "a/b", {{"c/c/x", "x"}, {"w", "w"}}, {{"c/c/x", "x"}, {"w", "w"}}},
      {"the target's own file is replaced", "a/b", "a", {{"top", "new"}}, {{"top", "new"}, {"keep", "kept"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Made for each row, so files of one row cannot satisfy the next.
    TempFolder temp;
    // Both lie in the folder "a". Only the last row has a file called top, so it checks that top
    // is replaced while keep is left alone.
    Write(temp.path() / "a" / "top", "old");
    Write(temp.path() / "a" / "keep", "kept");
    const fs::path source = temp.path() / row.source;
    const fs::path target = temp.path() / row.target;
    for (const auto& [name, text] : row.files) Write(source / name, text);

    Extensions::MoveDirectory(source.string(), target.string());

    for (const auto& [name, text] : row.expected) EXPECT_EQ(Read(target / name), text) << name;
    // No name with ".moving" in it may remain anywhere in the temporary folder, not just below the
    // target.
    for (const auto& entry : fs::recursive_directory_iterator(temp.path()))
      EXPECT_EQ(entry.path().filename().string().find(".moving"), std::string::npos) << entry.path();
  }
}

TEST(ExtensionsFolders, MoveDirectoryIntoAnAncestorThatFailsKeepsWhatItCouldNotMove) {
  TempFolder temp;
  const fs::path source = temp.path() / "a" / "b";
  Write(source / "clash", "file");
  // The file clash must go where a folder with content stands, and a file cannot replace a folder,
  // so the move fails.
  fs::create_directories(temp.path() / "a" / "clash" / "in-the-way");
  EXPECT_THROW(Extensions::MoveDirectory(source.string(), (temp.path() / "a").string()), fs::filesystem_error);
  // After the failure the file must be back, or still be, under its old path with its old text.
  EXPECT_EQ(Read(source / "clash"), "file");
}

TEST(ExtensionsFolders, MoveDirectoryMovesLinksAsLinks) {
  TempFolder temp;
  const fs::path outside = temp.path() / "outside";
  Write(outside / "keep.txt", "precious");
  const fs::path source = temp.path() / "source";
  Write(source / "own.txt", "own");
  fs::create_directory_symlink(outside, source / "link");

  Extensions::MoveDirectory(source.string(), (temp.path() / "target").string());
  const fs::path moved = temp.path() / "target" / "link";
  EXPECT_TRUE(fs::is_symlink(moved));
  // The link keeps its text. That text is an absolute path, so it still leads to the same folder
  // from the new place.
  EXPECT_EQ(fs::read_symlink(moved), outside);
  EXPECT_EQ(Read(outside / "keep.txt"), "precious");
  EXPECT_EQ(Read(temp.path() / "target" / "own.txt"), "own");
  // The source tree is gone although it held a link, and the file behind the link was not touched.
  EXPECT_FALSE(fs::exists(fs::symlink_status(source)));
}

TEST(ExtensionsFolders, MoveDirectoryFailuresReachTheCaller) {
  TempFolder temp;
  EXPECT_THROW(Extensions::MoveDirectory((temp.path() / "missing").string(), (temp.path() / "t").string()),
               fs::filesystem_error);
  // Only a blank and a back-slash: once both are dropped the source path is empty, which is
  // refused as a bad argument and not as a file system error.
  EXPECT_THROW(Extensions::MoveDirectory(" \\", (temp.path() / "t").string()), std::invalid_argument);

  // A folder where a file must go stops the move; the source keeps that file.
  const fs::path source = temp.path() / "source";
  Write(source / "clash", "file");
  fs::create_directories(temp.path() / "t" / "clash");
  EXPECT_THROW(Extensions::MoveDirectory(source.string(), (temp.path() / "t").string()), fs::filesystem_error);
  // A file that could not be moved must not be deleted with the source.
  EXPECT_EQ(Read(source / "clash"), "file");
}

}  // namespace
