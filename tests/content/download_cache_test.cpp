// "DownloadCache.cfg": the interrupted update's record of fetched bundles.
#include <string>
#include <vector>

#include "content/Common.h"
#include "content/DownloadCache.h"
#include "content_test_support.h"

using namespace content_test;
using engine::testing::LogCapture;

namespace {

// Fills byte i with seed * 16 + i, cut to eight bits: HashOf(1) begins 0x10, 0x11, 0x12 and
// HashOf(2) begins 0x20, 0x21, 0x22. Small seeds thus give hashes that are easy to tell apart.
engine::Hash128 HashOf(std::uint8_t seed) {
  engine::Hash128 h;
  for (std::size_t i = 0; i < h.bytes.size(); ++i) h.bytes[i] = static_cast<std::uint8_t>(seed * 16 + i);
  return h;
}

class DownloadCacheTest : public ContentTest {
 protected:
  // Asks for the pack as "Paint", while the folder in the resulting path is "paint".
  std::string CacheFile() const { return Common::GetCacheFileFullName("DownloadCache.cfg", "Paint"); }
};

TEST_F(DownloadCacheTest, LivesInThePackStagingFolder) {
  EXPECT_EQ(CacheFile(), persistent.string() + "/AssetBundle/Cache/paint/DownloadCache.cfg");
}

TEST_F(DownloadCacheTest, MissingFileLeavesTheCacheEmpty) {
  DownloadCache cache;
  // Captured from before the load, since a missing file must not log a line, unlike a damaged one.
  LogCapture log;
  EXPECT_FALSE(cache.Load(CacheFile()));
  EXPECT_FALSE(cache.HasData());
  EXPECT_FALSE(cache.IsExist("paint/a.bundle"));
  EXPECT_EQ(cache.GetHash("paint/a.bundle"), "");
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(DownloadCacheTest, RecordReadsQueriesAndSavesBackToTheSameText) {
  // Not in name order, so that the file's order is what is kept.
  const std::vector<std::pair<std::string, engine::Hash128>> fetched = {{"paint/z.bundle", HashOf(1)},
                                                                        {"paint/a.bundle", HashOf(2)}};
  std::string error;
  // packtool writes the file here, not DownloadCache, so the later text comparisons check the two
  // writers against each other.
  ASSERT_TRUE(packtool::WriteDownloadCache(CacheFile(), fetched, error)) << error;

  DownloadCache cache;
  ASSERT_TRUE(cache.Load(CacheFile()));
  EXPECT_TRUE(cache.HasData());
  EXPECT_TRUE(cache.IsExist("paint/z.bundle"));
  EXPECT_FALSE(cache.IsExist("paint/b.bundle"));
  EXPECT_EQ(cache.GetHash("paint/a.bundle"), HashOf(2).ToString());
  EXPECT_EQ(cache.Data.AssetBundles.at("paint/z.bundle").AssetBundleName, "paint/z.bundle");
  EXPECT_EQ(cache.Data.AssetBundles.begin()->first, "paint/z.bundle");

  // Nothing here creates the "copy" folder first, so Save has to make it.
  const std::string copy = (temp / "copy" / "DownloadCache.cfg").string();
  ASSERT_TRUE(cache.Save(copy));
  EXPECT_EQ(Read(copy), Read(CacheFile()));
  EXPECT_EQ(Read(copy), packtool::DownloadCacheText(fetched));

  // Adding an entry and saving again gives a file the next update reads.
  cache.Data.AssetBundles["paint/m.bundle"] = {"paint/m.bundle", HashOf(3).ToString()};
  ASSERT_TRUE(cache.Save(CacheFile()));
  DownloadCache next;
  ASSERT_TRUE(next.Load(CacheFile()));
  EXPECT_EQ(next.GetHash("paint/m.bundle"), HashOf(3).ToString());
  EXPECT_EQ(std::prev(next.Data.AssetBundles.end())->first, "paint/m.bundle");
}

TEST_F(DownloadCacheTest, DamagedRecordIsReportedMovedAsideAndNotOverwrittenBlindly) {
  // The text breaks off inside a string, as a half-written file would, so it cannot be parsed as
  // JSON.
  const std::string damaged = "{\"AssetBundles\": {\"paint/a.bundle\": {\"AssetBundleName\": \"paint/a.bun";
  fs::create_directories(fs::path(CacheFile()).parent_path());
  Write(CacheFile(), damaged);

  DownloadCache cache;
  // Put in before the load, to show that a failed load does not clear the entries already held.
  cache.Data.AssetBundles["paint/kept.bundle"] = {"paint/kept.bundle", HashOf(4).ToString()};
  LogCapture log;
  EXPECT_FALSE(cache.Load(CacheFile()));
  EXPECT_TRUE(cache.IsExist("paint/kept.bundle"));  // the record keeps what it had
  EXPECT_TRUE(log.Contains("DownloadCache.cfg"));
  EXPECT_TRUE(log.Contains("moved damaged file"));
  EXPECT_FALSE(fs::exists(CacheFile()));
  EXPECT_EQ(Read(CacheFile() + ".corrupt"), damaged);

  // Saving writes a new file under the normal name and leaves the damaged copy beside it as it
  // was.
  ASSERT_TRUE(cache.Save(CacheFile()));
  EXPECT_EQ(Read(CacheFile() + ".corrupt"), damaged);
  DownloadCache next;
  ASSERT_TRUE(next.Load(CacheFile()));
  EXPECT_TRUE(next.IsExist("paint/kept.bundle"));
}

TEST_F(DownloadCacheTest, WrongShapedEntriesCountAsDamage) {
  // Both texts are valid JSON of the wrong shape: a list where entries are keyed by name, and a
  // number where the hash text belongs. The second pass also shows that a newer damaged file
  // replaces the older ".corrupt" one.
  for (const std::string text : {R"({"AssetBundles": ["paint/a.bundle"]})",
                                 R"({"AssetBundles": {"paint/a.bundle": {"Hash": 5}}})"}) {
    SCOPED_TRACE(text);
    Write(CacheFile(), text);
    DownloadCache cache;
    EXPECT_FALSE(cache.Load(CacheFile()));
    EXPECT_FALSE(cache.HasData());
    EXPECT_EQ(Read(CacheFile() + ".corrupt"), text);
  }
}

}  // namespace
