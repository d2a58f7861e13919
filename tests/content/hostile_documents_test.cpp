// Crafted documents through every reader of stored and served JSON: nesting
// far past the depth limit is refused by each, huge objects are read, and
// nothing crashes (CI runs this under the sanitizers too).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "content/BackgroundResManager.h"
#include "content/DownloadCache.h"
#include "content/LocalGameStateInfo.h"
#include "content/ResourcesManifest.h"
#include "content/ResourcesPackages.h"
#include "content/SimpleJsonReader.h"
#include "content/SummaryModel.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Document.h"
#include "engine/core/Files.h"
#include "engine/core/Prefs.h"
#include "engine/testing/CraftedJson.h"
#include "engine/testing/WorldTest.h"

namespace hostile_documents_test {

// Feeds one table of crafted texts to a list of readers, each wrapped so that its own way of
// saying no (an empty optional, a null pointer, a missing key) becomes one bool. Only texts marked
// tooDeep have an asserted result; for the others the test is that the reader returns at all. The
// second test looks at both ends of objects with 100000 entries, so a reader that stops early is
// noticed. Preferences go through a file and static state, so the tests that write them reset
// Prefs at the end.
class HostileDocuments : public engine::testing::WorldTest {};

struct Reader {
  const char* name;
  std::function<bool(const std::string&)> read;  // true when the text was taken
};

std::vector<Reader> Readers(const std::filesystem::path& persistent) {
  return {
      {"catalogue", [](const std::string& t) { return SummaryModel::Parse(t).has_value(); }},
      {"bundle index", [](const std::string& t) { return engine::AssetBundleManifest::FromJson(t, "crafted") != nullptr; }},
      {"pack manifest",
       [](const std::string& t) { return SimpleJsonReader::ReadFromString<ResourcesManifestRawData>(t) != nullptr; }},
      {"pack packages",
       [](const std::string& t) { return SimpleJsonReader::ReadFromString<ResourcesPackagesData>(t) != nullptr; }},
      {"download cache",
       [](const std::string& t) { return SimpleJsonReader::ReadFromString<DownloadCacheData>(t) != nullptr; }},
      {"local game state", [](const std::string& t) { return LocalGameStateInfo::FromJson(t) != nullptr; }},
      {"task list", [](const std::string& t) { return BGDTasks::FromJson(t).has_value(); }},
      {"scene", [](const std::string& t) { return engine::Document::Parse(t, "crafted") != nullptr; }},
      {"preferences",
       [persistent](const std::string& t) {
         // The file has to be written before Reset, because the HasKey calls that follow must
         // answer from the new text and not from the previous row.
         engine::WriteFileAtomic(persistent / "prefs.json", t);
         engine::Prefs::Reset();
         // Not a preferences file in any row: refused, and the host starts with empty preferences.
         return engine::Prefs::HasKey("k0") || engine::Prefs::HasKey("same");
       }},
  };
}

TEST_F(HostileDocuments, DeepNestingIsRefusedByEveryReaderAndHugeObjectsAreRead) {
  const auto readers = Readers(persistent);
  for (const auto& doc : engine::testing::CraftedJsonTable()) {
    for (const auto& reader : readers) {
      // Names the reader and the text in a failure, and since the check below is not fatal, the
      // remaining pairs still run.
      SCOPED_TRACE(std::string(reader.name) + " / " + doc.name);
      const bool taken = reader.read(doc.text);
      if (doc.tooDeep) {
        EXPECT_FALSE(taken);
      }
    }
  }
  engine::Prefs::Reset();
}

TEST_F(HostileDocuments, HugeDocumentsKeepWhatTheyHold) {
  auto catalogue = SummaryModel::Parse(engine::testing::CatalogueWithGames(100000));
  ASSERT_TRUE(catalogue);
  EXPECT_EQ(catalogue->gamelist.size(), 100000u);
  // Names count from 0, so the last of 100000 games is game99999.
  EXPECT_EQ(catalogue->gamelist.back(), "game99999");

  engine::WriteFileAtomic(persistent / "prefs.json", engine::testing::PrefsWithKeys(100000));
  engine::Prefs::Reset();
  EXPECT_EQ(engine::Prefs::GetInt("k99999"), 99999);
  EXPECT_EQ(engine::Prefs::GetInt("k0"), 0);
  // The value 0 alone would not tell a stored zero from a fallback of zero, so the key itself is
  // checked too.
  EXPECT_TRUE(engine::Prefs::HasKey("k0"));
  engine::Prefs::Reset();
}

}  // namespace hostile_documents_test
