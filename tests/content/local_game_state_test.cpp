// The local game state file: first run, a save and reload keeping every
// member and the file's game order, damaged files moved aside, state events;
// the cached pictures: icon, advertisement-picture and banner downloads from
// the loopback server, their events and saves, the 64-pixel rule and unsafe
// names.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "content/LocalGameStateInfo.h"
#include "engine/core/Files.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Texture2D.h"
#include "engine/testing/WorldTest.h"
#include "tests/content/content_test_support.h"
#include "tools/localserver/LocalServer.h"

namespace {

namespace fs = std::filesystem;
using engine::testing::LogCapture;

// Exercises the state file alone in the first fixture, and the picture downloads with a catalogue
// and a loopback server in the second. Instance loads the file on first use and keeps the object
// until World::Reset, which stands for a new run. A download routine compares the catalogue's
// entry with the local record, fetches what differs, updates the record, calls the subscribers and
// saves, while a failed fetch ends it before the save. Several tests therefore delete the state
// file first and check whether it comes back.
class LocalGameStateTest : public engine::testing::WorldTest {
 protected:
  // A fatal failure here leaves only this helper, not the test that called it.
  static void WriteState(const std::string& text) { ASSERT_TRUE(engine::WriteFileAtomic(LocalGameStateInfo::FilePath(), text)); }
};

TEST_F(LocalGameStateTest, FirstRunStartsEmptyAndTheFirstSaveCreatesTheFile) {
  auto state = LocalGameStateInfo::Instance();
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->GetGameList().empty());
  EXPECT_EQ(state->GetGameStateInfo("paint"), nullptr);
  EXPECT_FALSE(state->GetBannerInfo("paint"));
  // Loading and asking must not create the file; only Save does.
  EXPECT_FALSE(fs::exists(LocalGameStateInfo::FilePath()));
  LogCapture log;
  EXPECT_TRUE(state->Save());
  EXPECT_TRUE(fs::exists(LocalGameStateInfo::FilePath()));
  EXPECT_EQ(log.lines().back().message.rfind("LocalGameStateInfo Save use ", 0), 0u);
  EXPECT_EQ(LocalGameStateInfo::Instance(), state);  // loaded once per run
}

TEST_F(LocalGameStateTest, SavedStateReadsBackWholeInFileOrder) {
  auto state = LocalGameStateInfo::Instance();
  // The order is neither ascending nor descending, so a container that sorts its keys would be
  // noticed after the reload.
  for (const char* name : {"zebra", "apple", "mango"}) {
    auto g = std::make_shared<GameStateInfo>();
    g->gameName = name;
    state->mLocalGameStateInfo[name] = g;
  }
  auto apple = state->GetGameStateInfo("apple");
  apple->gameState = static_cast<int>(GameState::CanUpdate);
  apple->isNewGame = true;
  apple->showName = "Äpfel";
  // Does not fit in 32 bits, so a narrower type anywhere on the way to the file and back would
  // change it.
  apple->version = 9000000000LL;
  apple->iconInfo = {"icon.png", 4};
  apple->adPic = {{"video", "a.mp4", 2, "top"}, {"image", "b.png", 3, ""}};
  state->mLocalBannerInfoDic["apple"] = BannerInfo{"apple", "https://img.test", "banner.png", 7};
  state->mLocalMainAppStateInfo = MainAppStateInfo{"1.2.0", 5};
  state->MainResourcesManifest = "manifest text";
  // ResAssetBundleInfo is left unset beside these two, to show that an absent member reads back as
  // absent and not as an empty value.
  state->SugGameResourcesManifest = std::map<std::string, std::string>{{"apple", "m"}};
  ASSERT_TRUE(state->Save());

  engine::World::Reset();  // a new run
  auto again = LocalGameStateInfo::Instance();
  // The old object is still held by state, so its address cannot be reused and a different pointer
  // proves that the file was loaded again.
  ASSERT_NE(again, state);
  EXPECT_EQ(again->GetGameList(), (std::vector<std::string>{"zebra", "apple", "mango"}));
  auto read = again->GetGameStateInfo("apple");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->gameState, 1);
  EXPECT_TRUE(read->isNewGame);
  EXPECT_EQ(read->showName, "Äpfel");
  EXPECT_EQ(read->version, 9000000000LL);
  EXPECT_EQ(read->iconInfo.filename, "icon.png");
  EXPECT_EQ(read->iconInfo.version, 4);
  ASSERT_EQ(read->adPic.size(), 2u);
  EXPECT_EQ(read->adPic[0].type, "video");
  EXPECT_EQ(read->adPic[0].subtype, "top");
  EXPECT_EQ(read->adPic[1].version, 3);
  ASSERT_TRUE(again->GetBannerInfo("apple"));
  EXPECT_EQ(again->GetBannerInfo("apple")->version, 7);
  ASSERT_TRUE(again->mLocalMainAppStateInfo);
  EXPECT_EQ(again->mLocalMainAppStateInfo->minVersion, "1.2.0");
  EXPECT_EQ(again->MainResourcesManifest.value_or(""), "manifest text");
  EXPECT_FALSE(again->ResAssetBundleInfo);
  // Covers the members that are not checked one by one above.
  EXPECT_EQ(again->ToJson(), state->ToJson());
}

TEST_F(LocalGameStateTest, DamagedFilesAreMovedAsideAndGiveAnEmptyState) {
  // The faults go from a text that is no JSON to a wrong type deep inside one game. Even the
  // deepest one costs the whole state, not just that game.
  const char* damaged[] = {
      "not json",
      "[1, 2]",
      R"({"mLocalGameStateInfo": {"paint": {"version": "nine"}}})",
      R"({"mLocalGameStateInfo": {"paint": {"iconInfo": {"version": []}}}})",
      R"({"mLocalBannerInfoDic": {"paint": 5}})",
  };
  for (const char* text : damaged) {
    // The reset comes before the write, so that the Instance call below loads this row's text and
    // not the state of the row before.
    engine::World::Reset();
    WriteState(text);
    LogCapture log;
    auto state = LocalGameStateInfo::Instance();
    EXPECT_TRUE(state->GetGameList().empty()) << text;
    EXPECT_EQ(log.Count(engine::LogType::Warning), 2) << text;  // why, and where it went
    EXPECT_FALSE(fs::exists(LocalGameStateInfo::FilePath())) << text;
    EXPECT_EQ(engine::ReadFileText(LocalGameStateInfo::FilePath() + ".corrupt").value_or(""), text);
  }
}

TEST_F(LocalGameStateTest, SettingTheGameStateTellsTheSubscribers) {
  GameStateInfo game;
  game.gameName = "paint";
  std::vector<std::string> heard;
  game.OnGameStateChangeCallback.Add([&](const std::string& name) { heard.push_back(name); });
  game.SetGameState(static_cast<int>(GameState::Latest));
  // Latest has the value 2, which is also the number stored in the file. Subscribers get the
  // game's name, not the state.
  EXPECT_EQ(game.GetGameState(), 2);
  EXPECT_EQ(heard, (std::vector<std::string>{"paint"}));
}

// ---------------------------------------------------------------- pictures

std::string Png(int width, int height) {
  // One opaque colour throughout, since the tests only look at the size of the pictures.
  std::vector<engine::Color32> pixels(static_cast<std::size_t>(width * height), engine::Color32{10, 20, 30, 255});
  auto bytes = engine::image::EncodePng(pixels.data(), width, height, true);
  return std::string(bytes.begin(), bytes.end());
}

// Joins the three sides a download works with: the catalogue says what should be there, the game's
// record says what is there, and the server has the files. A test changes one side and watches the
// requests.
class LocalPicturesTest : public content_test::ContentTest {
 protected:
  void SetUp() override {
    ContentTest::SetUp();
    server = std::make_unique<localserver::LocalServer>(temp / "server");
    fs::create_directories(temp / "server");
    ASSERT_TRUE(server->Start());
    prefix = server->url() + "/cdn";
    game = std::make_shared<GameStateInfo>();
    game->gameName = "paint";
    // The test and the singleton share this object, so a save made by a routine includes what the
    // test set on it.
    LocalGameStateInfo::Instance()->mLocalGameStateInfo["paint"] = game;
  }
  void TearDown() override {
    server.reset();
    ContentTest::TearDown();
  }
  // The extra cdn folder matches the end of prefix, so paths here and in Requests are written as
  // they follow the prefix.
  void Serve(const std::string& path, const std::string& bytes) { Write(temp / "server/cdn" / path, bytes); }
  std::size_t Requests(const std::string& path) const { return server->RequestsFor("/cdn/" + path).size(); }
  // A catalogue with the paint game (and whatever the test adds).
  AppResInfo& Catalogue() {
    // The model is created on the first call only, so a test that has not called this yet runs
    // without a catalogue. Repeated calls return the same entry with its earlier settings.
    if (!SummaryModel::Instance) SummaryModel::Instance = std::make_shared<SummaryModel>();
    AppResInfo& info = SummaryModel::Instance->gameconfig["paint"];
    info.url_prefix = prefix;
    return info;
  }
  static std::string Folder(const std::string& kind) { return engine::Paths::temporaryCachePath() + "/paint/" + kind + "/"; }

  std::unique_ptr<localserver::LocalServer> server;
  std::string prefix;
  std::shared_ptr<GameStateInfo> game;
};

TEST_F(LocalPicturesTest, TheIconIsFetchedOnlyWhenMissingOrOlderAndTheStateIsSavedEachTime) {
  Catalogue().icon = {"icon.png", 3};
  // The address is built from the kind, the game, the version and the file name, so a new version
  // has a new address even when the name stays the same.
  Serve("icon/paint/3/icon.png", Png(80, 80));
  std::vector<IconInfo> heard;
  game->OnIconDownloadCallback.Add([&](const IconInfo& icon) { heard.push_back(icon); });

  LogCapture log;
  ASSERT_TRUE(Run(game->DownloadIcon()));
  EXPECT_EQ(Requests("icon/paint/3/icon.png"), 1u);
  EXPECT_EQ(game->iconInfo.filename, "icon.png");
  EXPECT_EQ(game->iconInfo.version, 3);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].version, 3);
  EXPECT_TRUE(log.Contains("save icon :paint"));
  // Parsed straight from the file, since Instance would return the object in memory whether it was
  // saved or not.
  auto saved = LocalGameStateInfo::FromJson(Read(LocalGameStateInfo::FilePath()));
  ASSERT_TRUE(saved && saved->GetGameStateInfo("paint"));
  EXPECT_EQ(saved->GetGameStateInfo("paint")->iconInfo.version, 3);

  // Same version, file on disk: not fetched, saved all the same.
  fs::remove(LocalGameStateInfo::FilePath());
  ASSERT_TRUE(Run(game->DownloadIcon()));
  EXPECT_EQ(Requests("icon/paint/3/icon.png"), 1u);
  EXPECT_EQ(heard.size(), 1u);
  EXPECT_TRUE(fs::exists(LocalGameStateInfo::FilePath()));

  log.Clear();
  auto icon = game->GetIcon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width(), 80);
  EXPECT_TRUE(log.Contains(Folder("icon") + "icon.png"));

  // A newer icon the server does not have: logged, the record and file kept, nothing saved.
  Catalogue().icon = {"icon.png", 4};
  fs::remove(LocalGameStateInfo::FilePath());
  log.Clear();
  ASSERT_TRUE(Run(game->DownloadIcon()));
  EXPECT_TRUE(log.Contains("download error icon :paint error: download Error url:" + prefix + "/icon/paint/4/icon.png"));
  // The record keeps version 3, so the next run will again see a difference to 4 and try once
  // more.
  EXPECT_EQ(game->iconInfo.version, 3);
  EXPECT_FALSE(fs::exists(LocalGameStateInfo::FilePath()));
  EXPECT_TRUE(game->GetIcon());
}

TEST_F(LocalPicturesTest, AdvertisementPicturesFollowTheCatalogueList) {
  Catalogue().adPic = {{"image", "a.png", 2, "top"}, {"video", "v.mp4", 1, "top"}, {"image", "b.png", 1, "side"}};
  Serve("adc/top/paint/2/a.png", Png(64, 64));
  Serve("adc/side/paint/1/b.png", Png(100, 70));
  game->adPic = {{"video", "a.png", 2, "top"}};  // was a video: fetched although the version is the same
  std::vector<std::pair<std::string, int>> heard;
  game->OnAdPicDownloadCallback.Add([&](const AdPicInfo& p, int i) { heard.emplace_back(p.filename, i); });

  LogCapture log;
  ASSERT_TRUE(Run(game->DownloadAdPic()));
  ASSERT_EQ(game->adPic.size(), 3u);
  EXPECT_EQ(game->adPic[0].type, "image");
  EXPECT_EQ(game->adPic[1].type, "video");  // appended with version 0, never fetched
  EXPECT_EQ(game->adPic[1].version, 0);
  EXPECT_EQ(game->adPic[2].version, 1);
  EXPECT_EQ(game->adPic[2].subtype, "side");
  // The index is the position in the list. The video at 1 is not fetched, so b.png reports 2.
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, int>>{{"a.png", 0}, {"b.png", 2}}));
  EXPECT_EQ(log.Count("save AdPic :paint"), 2);
  EXPECT_TRUE(fs::exists(LocalGameStateInfo::FilePath()));

  // The next run fetches nothing; a renamed picture already on disk only changes the record.
  heard.clear();
  // Only the name changes and the version stays 1. As the file is already in the imgs folder no
  // request is made, but the subscribers are still told.
  Catalogue().adPic[2].filename = "b2.png";
  Write(Folder("imgs") + "b2.png", Png(70, 70));
  ASSERT_TRUE(Run(game->DownloadAdPic()));
  EXPECT_EQ(Requests("adc/top/paint/2/a.png"), 1u);
  EXPECT_EQ(Requests("adc/side/paint/1/b.png"), 1u);
  EXPECT_EQ(heard, (std::vector<std::pair<std::string, int>>{{"b2.png", 2}}));
  EXPECT_EQ(game->adPic[2].filename, "b2.png");

  // A failed fetch ends the routine without saving.
  Catalogue().adPic[0].version = 3;
  fs::remove(LocalGameStateInfo::FilePath());
  ASSERT_TRUE(Run(game->DownloadAdPic()));
  EXPECT_TRUE(log.Contains("download error AdPic :paint error: download Error" + prefix + "/adc/top/paint/3/a.png"));
  EXPECT_FALSE(fs::exists(LocalGameStateInfo::FilePath()));
}

TEST_F(LocalPicturesTest, AdvertisementPictureTexturesAndTheSixtyFourPixelRule) {
  auto state = LocalGameStateInfo::Instance();
  game->adPic = {{"image", "big.png", 1, "top"},   {"image", "small.png", 1, "top"},
                 {"image", "broken.png", 1, "top"}, {"image", "gone.png", 1, "top"},
                 {"image", "wide.png", 1, "side"}};
  Write(Folder("imgs") + "big.png", Png(64, 64));
  // Wide enough but one pixel too low: both sides need at least 64, and the 64 by 64 picture above
  // just passes.
  Write(Folder("imgs") + "small.png", Png(200, 63));
  Write(Folder("imgs") + "broken.png", "not a picture");
  Write(Folder("imgs") + "wide.png", Png(120, 80));

  auto top = state->GetAdPicTexture("paint", std::string("top"));
  ASSERT_TRUE(top);
  ASSERT_EQ(top->size(), 1u);  // big only: small and broken are deleted, gone has no file
  EXPECT_EQ((*top)[0]->width(), 64);
  EXPECT_FALSE(fs::exists(Folder("imgs") + "small.png"));
  EXPECT_FALSE(fs::exists(Folder("imgs") + "broken.png"));
  EXPECT_FALSE(state->GetAdPicTexture("paint", std::string("bottom")));                  // no such subtype
  // The fallback holds one null element and so has size 1. A size of 0 therefore proves that an
  // empty list came back, unlike the unknown subtype above, which gives no list at all.
  EXPECT_EQ(state->GetAdPicTexture("zoo", std::string("top")).value_or(std::vector<std::shared_ptr<engine::Texture2D>>{{}}).size(), 0u);  // unknown game

  struct Case {
    std::string game;
    int index;
    int width;  // 0: empty
  };
  // Five records give the indexes 0 to 4. The file of 1 was deleted above and 3 had none, while 5
  // and -1 lie just outside the list.
  for (const Case& c : std::vector<Case>{{"paint", 4, 120}, {"paint", 0, 64}, {"paint", 1, 0}, {"paint", 3, 0},
                                         {"paint", 5, 0}, {"paint", -1, 0}, {"zoo", 0, 0}}) {
    SCOPED_TRACE(c.game + " " + std::to_string(c.index));
    auto texture = state->GetAdPicTexture(c.game, c.index);
    EXPECT_EQ(texture ? texture->width() : 0, c.width);
  }
  // Too narrow this time, and asked for by index: this way in applies the same rule and deletes
  // the file too.
  Write(Folder("imgs") + "small.png", Png(63, 100));
  EXPECT_FALSE(state->GetAdPicTexture("paint", 1));
  EXPECT_FALSE(fs::exists(Folder("imgs") + "small.png"));
}

TEST_F(LocalPicturesTest, BannersWaitForTheCatalogueAndComeOneFrameApart) {
  auto state = LocalGameStateInfo::Instance();
  Serve("banner/paint/5/b1.png", Png(300, 100));
  Serve("banner/zoo/2/b2.png", Png(300, 100));
  std::vector<int> frames;
  std::vector<std::string> heard;
  state->OnBannerDownloadCallback.Add([&](const BannerInfo& b) {
    heard.push_back(b.app + ":" + b.filename + ":" + std::to_string(b.version));
    frames.push_back(engine::Time::frameCount());
  });
  host = engine::GameObject::Create("RoutineHost")->AddComponent<content_test::RoutineHost>();
  // Started by hand and not through Run, because the routine has to stay waiting while the test
  // goes on and supplies the catalogue.
  auto handle = host->StartRoutine(state->DownloadBanner());
  Step(5);
  EXPECT_TRUE(server->Requests().empty());  // no catalogue yet

  SummaryModel::Instance = std::make_shared<SummaryModel>();
  SummaryModel::Instance->banner = {{"paint", prefix, "b1.png", 5}, {"zoo", prefix, "b2.png", 2}};
  LogCapture log;
  ASSERT_TRUE(StepUntil([&] { return handle.IsDone(); }));
  EXPECT_EQ(heard, (std::vector<std::string>{"paint:b1.png:5", "zoo:b2.png:2"}));
  ASSERT_EQ(frames.size(), 2u);
  // The second banner must be reported in a later frame than the first, so the work is spread over
  // frames.
  EXPECT_GT(frames[1], frames[0]);
  EXPECT_TRUE(log.Contains("save banner :b1.png"));
  EXPECT_EQ(state->GetBannerInfo("zoo")->url_prefix, prefix);
  auto saved = LocalGameStateInfo::FromJson(Read(LocalGameStateInfo::FilePath()));
  ASSERT_TRUE(saved && saved->GetBannerInfo("paint"));
  EXPECT_EQ(saved->GetBannerInfo("paint")->version, 5);
  auto texture = state->GetBannerTexture("paint");
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->width(), 300);
  EXPECT_FALSE(state->GetBannerTexture("nowhere"));

  // Up to date: nothing fetched; a newer banner the server lacks ends the routine unsaved.
  SummaryModel::Instance->banner[1].version = 3;
  fs::remove(LocalGameStateInfo::FilePath());
  ASSERT_TRUE(Run(state->DownloadBanner()));
  // Still the one request from the first run: paint was up to date and was passed over before zoo
  // failed.
  EXPECT_EQ(Requests("banner/paint/5/b1.png"), 1u);
  EXPECT_TRUE(log.Contains("download error banner :b2.png error: download Error" + prefix + "/banner/zoo/3/b2.png"));
  EXPECT_FALSE(fs::exists(LocalGameStateInfo::FilePath()));
}

TEST_F(LocalPicturesTest, UnknownGamesAndUnsafeNamesFetchNothing) {
  auto state = LocalGameStateInfo::Instance();
  LogCapture log;
  // Has to come before the first call of Catalogue, which would create the model and list the
  // game.
  ASSERT_TRUE(Run(game->DownloadIcon()));  // no catalogue at all
  EXPECT_TRUE(log.Contains("the catalogue does not list the game \"paint\""));

  Catalogue().icon = {"../../escape.png", 1};
  Catalogue().adPic = {{"image", "../x.png", 1, "top"}};
  SummaryModel::Instance->banner = {{"../up", prefix, "b.png", 1}, {"zoo", prefix, "/abs.png", 1}};
  ASSERT_TRUE(Run(game->DownloadIcon()));
  ASSERT_TRUE(Run(game->DownloadAdPic()));
  ASSERT_TRUE(Run(state->DownloadBanner()));
  EXPECT_TRUE(server->Requests().empty());
  // One for the icon, one for the advertisement picture and one for each banner: the first has a
  // bad app name, the second an absolute file name. The first refusal does not keep the second
  // banner from being looked at.
  EXPECT_EQ(log.Count("is not a safe relative path"), 4);
  // The name in the local record is checked as well, so a state file cannot lead GetIcon out of
  // the icon folder.
  game->iconInfo = {"../icon.png", 1};
  EXPECT_FALSE(game->GetIcon());
}

}  // namespace
