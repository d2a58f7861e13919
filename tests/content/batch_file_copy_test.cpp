// The copy thread of pack installs: files written whole and in order over
// frames, a failed file logged and the rest copied, and a copy stopped part
// way leaving only whole files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/BatchFileCopy.h"
#include "content_test_support.h"
#include "engine/core/GameObject.h"

using namespace content_test;
using engine::testing::LogCapture;

namespace {

class BatchFileCopyTest : public ContentTest {
 protected:
  // n source files of different sizes, and their jobs into "out/".
  std::vector<BatchFileCopy::Job> Sources(int n) {
    std::vector<BatchFileCopy::Job> jobs;
    for (int i = 0; i < n; ++i) {
      const fs::path src = temp / "src" / ("d" + std::to_string(i % 3)) / ("f" + std::to_string(i));
      Write(src, Filler("file " + std::to_string(i), static_cast<std::size_t>(i) * 97));
      jobs.push_back({src.string(), (temp / "out" / src.lexically_relative(temp / "src")).string()});
    }
    return jobs;
  }
  // Every file below out/, so temporaries show.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    if (!fs::exists(temp / "out")) return names;
    for (auto& e : fs::recursive_directory_iterator(temp / "out"))
      if (e.is_regular_file()) names.push_back(e.path().lexically_relative(temp / "out").generic_string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(BatchFileCopyTest, CopiesEveryFileWholeOverFramesAndLogsAMissingOne) {
  for (double budget : {0.0, 30.0}) {
    SCOPED_TRACE("frame budget " + std::to_string(budget));
    fs::remove_all(temp / "out");
    BatchFileCopy::SetFrameBudget(budget);
    auto jobs = Sources(120);
    jobs.insert(jobs.begin() + 7, {(temp / "src" / "none").string(), (temp / "out" / "none").string()});
    // A target that exists is replaced whole.
    Write(jobs[3].dest, "old");
    LogCapture log;
    ASSERT_TRUE(Run(BatchFileCopy::CopyAll(jobs)));
    for (const auto& job : jobs) {
      if (job.src.ends_with("none")) continue;
      EXPECT_EQ(Read(job.dest), Read(job.src)) << job.dest;
    }
    EXPECT_FALSE(fs::exists(temp / "out" / "none"));
    EXPECT_TRUE(log.Contains("Not exist: " + (temp / "src" / "none").string()));
    EXPECT_EQ(OutFiles().size(), 120u);  // no temporary left
  }
}

// The batches grow from one file: the first frames land a file, then a few,
// so an interruption early on finds the copy part way, never all or nothing.
TEST_F(BatchFileCopyTest, TheFirstFramesCopyOneFileThenAFew) {
  BatchFileCopy::SetFrameBudget(30.0);  // every batch ends within its frame
  auto jobs = Sources(40);
  if (!host) host = engine::GameObject::Create("RoutineHost")->AddComponent<RoutineHost>();
  auto handle = host->StartRoutine(BatchFileCopy::CopyAll(jobs));
  std::vector<std::size_t> seen = {OutFiles().size()};
  while (!handle.IsDone() && seen.size() < 100) {
    Step();
    seen.push_back(OutFiles().size());
  }
  ASSERT_TRUE(handle.IsDone());
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], 1u);
  EXPECT_GT(seen[1], seen[0]);
  EXPECT_LE(seen[1], 5u);
  EXPECT_EQ(seen.back(), 40u);
  EXPECT_LE(seen.size(), 6u) << "forty files took " << seen.size() << " frames";
}

// A copy whose routine is stopped (its object destroyed, the app ending)
// finishes the file in hand and leaves whole files only.
TEST_F(BatchFileCopyTest, AStoppedCopyLeavesOnlyWholeFiles) {
  BatchFileCopy::SetFrameBudget(0.0);
  auto jobs = Sources(300);
  auto* holder = engine::GameObject::Create("Holder")->AddComponent<RoutineHost>();
  holder->StartRoutine(BatchFileCopy::CopyAll(jobs));
  Step();
  Step();
  engine::Destroy(holder->gameObject());
  Step();
  const auto names = OutFiles();
  EXPECT_LT(names.size(), 300u);
  for (const std::string& name : names) {
    EXPECT_EQ(Read(temp / "out" / name), Read(temp / "src" / name)) << name;  // no temporary, nothing torn
  }
}

}  // namespace
