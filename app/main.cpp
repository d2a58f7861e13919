// tamsel-player: runs an app headless from its app description, or in a
// window with --window.
//
//   tamsel-player --app samples/app.json [--frames N] [--step SECONDS] [--data DIR] [--streaming DIR]
//                 [--server DIR] [--game NAME|FOLDER] [--timeout SECONDS]
//                 [--window [--script FILE] [--overlay] [--no-sound]]
//
// With --frames the run is scripted: N frames with a fixed step on a manual
// clock, the same every time. Without it frames follow the real clock until
// the app quits (or Ctrl-C). --streaming names the packaged folder (the
// shipped content packs), overriding the description's "streamingAssets".
// --server serves a folder as the maker's servers on loopback (the catalogue
// at "/summary" from the folder's summary.json, where "${SERVER}" stands for
// the server's own address, and the pack files below it), so the app
// downloads its content without any outside network. --game starts one game
// directly (see kUsage for it and the exit codes). --window shows the frames
// in a window of the description's screen size, takes the mouse, touches and
// keys from it and plays the sounds (app/window/).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDescription.h"
#include "app/PlayerBindings.h"
#ifdef TAMSEL_HAS_WINDOW
#include "app/window/WindowRun.h"
#endif
#include "content/Common.h"
#include "content/GameDownloaderManager.h"
#include "engine/core/GameObject.h"
#include "engine/lua/ScriptErrors.h"
#include "shell/lua/LuaHostBindings.h"
#include "content/SummaryModel.h"
#include "painting/coloring_server/UploadDataHelper.h"
#include "engine/core/Files.h"
#include "engine/native/Bridge.h"
#include "tools/localserver/LocalServer.h"
#include "tools/localserver/PromotionRoutes.h"
#include "start/GameLaunch.h"
#include "promotion/LogPrivacy.h"
#include "promotion/PromotionTypes.h"
#include "start/StartTypes.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/MainThread.h"
#include "engine/core/Paths.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Screen.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

namespace {

// The handler does nothing but set this flag, which the frame loop polls. A signal therefore
// leaves through the normal shutdown and the summary is still printed.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
  std::string app = "samples/app.json";
  // Negative means the real clock. Zero is a scripted run too: it loads the first scene, steps no
  // frame and prints the summary.
  long frames = -1;
  double step = 1.0 / 60.0;
  std::string data;
  std::string streaming;
  std::string server;
  std::string resources;
  std::string game;
  double timeout = 0;  // seconds of real time; 0: none
  bool verbose = false;
  bool window = false;
  std::string script;
  bool overlay = false;
  bool sound = true;
};

// Exit codes, most serious first: a run that had several faults reports the first of this list.
enum Exit : int {
  kExitOk = 0,
  kExitStartUp = 1,
  kExitUsage = 2,
  kExitScript = 3,
  kExitDownload = 4,
  kExitUnhandled = 5,
  kExitTimeout = 6,
  kExitWindow = 7,
};

const char* kUsage =
    "usage: tamsel-player [--app FILE] [--frames N] [--step SECONDS] [--data DIR] [--streaming DIR]\n"
    "                     [--server DIR] [--resources DIR] [--game NAME|FOLDER] [--timeout SECONDS] [--verbose]\n"
    "                     [--window [--script FILE] [--overlay] [--no-sound]]\n"
    "\n"
    "  --app FILE          the app description (default samples/app.json)\n"
    "  --frames N          a scripted run: at most N frames with a fixed step on a manual clock\n"
    "  --step SECONDS      the fixed step of a scripted run (default 1/60)\n"
    "  --data DIR          the persistent folder and the cache (installed packs, preferences)\n"
    "  --streaming DIR     the packaged folder (shipped packs and catalogue)\n"
    "  --server DIR        serves DIR as the maker's servers on a loopback port\n"
    "  --resources DIR     the build's copy of the built-in resources\n"
    "  --game NAME         the menu starts this game of the catalogue at once (downloading it first\n"
    "                      when it is not installed) and no other\n"
    "  --game FOLDER       the same for a pack folder packtool wrote (<output>/<pack>): it is\n"
    "                      installed as the game named by the folder, whatever the catalogue says\n"
    "  --timeout SECONDS   ends a run that has not quit after this much real time\n"
    "  --verbose           echoes the whole log\n"
    "  --window            shows the run in a window of the app's screen size: the mouse is the\n"
    "                      first finger, Escape the back key, F3 the frame-time overlay\n"
    "  --script FILE       window input from a script (app/window/WindowScript.h)\n"
    "  --overlay           the frame-time overlay from the start\n"
    "  --no-sound          no audio output\n"
    "\n"
    "exit codes:\n"
    "  0  the run ended: the app quit, or the frames of --frames ran out\n"
    "  1  start-up failed (the first scene or the main pack's launch object)\n"
    "  2  bad options, or the app description, the server or the pack folder could not be used\n"
    "  3  a script failed (a Lua syntax or run-time error, caught or not)\n"
    "  4  a game download failed\n"
    "  5  an unhandled error (a component or a routine threw)\n"
    "  6  --timeout passed before the app quit\n"
    "  7  no window: no display, or a scripted picture of the window could not be written\n";

void Usage() { std::cerr << kUsage; }

// Fills o from the command line and returns false once a message has been printed. Number
// conversions may throw; the catch around each option turns that into a "bad value" message.
// Checks that involve several options wait until all are read, so the order of the options does
// not matter.
bool Parse(int argc, char** argv, Options& o) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Steps i on to the value, so the loop does not read it as an option of its own. The pointer
    // stays valid because args is not changed after it is built.
    auto value = [&](const char* flag) -> const std::string* {
      if (i + 1 >= args.size()) {
        std::cerr << "tamsel-player: " << flag << " needs a value\n";
        return nullptr;
      }
      return &args[++i];
    };
    // This reference stays on the flag even after value() has moved i, so the catch below names
    // "--frames" and not the text that failed to convert.
    const std::string& a = args[i];
    try {
      if (a == "--app") {
        auto v = value("--app");
        if (!v) return false;
        o.app = *v;
      } else if (a == "--frames") {
        auto v = value("--frames");
        if (!v) return false;
        o.frames = std::stol(*v);
      } else if (a == "--step") {
        auto v = value("--step");
        if (!v) return false;
        o.step = std::stod(*v);
      } else if (a == "--data") {
        auto v = value("--data");
        if (!v) return false;
        o.data = *v;
      } else if (a == "--streaming") {
        auto v = value("--streaming");
        if (!v) return false;
        o.streaming = *v;
      } else if (a == "--server") {
        auto v = value("--server");
        if (!v) return false;
        o.server = *v;
      } else if (a == "--resources") {
        auto v = value("--resources");
        if (!v) return false;
        o.resources = *v;
      } else if (a == "--game") {
        auto v = value("--game");
        if (!v) return false;
        o.game = *v;
      } else if (a == "--timeout") {
        auto v = value("--timeout");
        if (!v) return false;
        o.timeout = std::stod(*v);
        // Written as a negation so that NaN is refused along with zero and negative numbers. The
        // throw lands in the catch below and gives the same message as text that is not a number.
        if (!(o.timeout > 0)) throw std::invalid_argument("timeout");
      } else if (a == "--verbose") {
        o.verbose = true;
      } else if (a == "--window") {
        o.window = true;
      } else if (a == "--script") {
        auto v = value("--script");
        if (!v) return false;
        o.script = *v;
      } else if (a == "--overlay") {
        o.overlay = true;
      } else if (a == "--no-sound") {
        o.sound = false;
      } else if (a == "--help" || a == "-h") {
        std::cout << kUsage;
        // Leaves at once with 0, because returning false would make main print the usage as an
        // error and exit with 2.
        std::exit(0);
      } else {
        std::cerr << "tamsel-player: unknown option " << a << "\n";
        return false;
      }
    } catch (const std::exception&) {
      std::cerr << "tamsel-player: bad value for " << a << "\n";
      return false;
    }
  }
  if (o.step <= 0 || o.step > 1) {
    std::cerr << "tamsel-player: --step must be in (0, 1]\n";
    return false;
  }
  if (!o.window && (!o.script.empty() || o.overlay || !o.sound)) {
    std::cerr << "tamsel-player: --script, --overlay and --no-sound go with --window\n";
    return false;
  }
#ifndef TAMSEL_HAS_WINDOW
  if (o.window) {
    std::cerr << "tamsel-player: this build has no window (SDL2 was not installed when it was built)\n";
    return false;
  }
#endif
  return true;
}

// --game: a catalogue name, or a pack folder packtool wrote, which is
// installed into the persistent folder as the game the folder is named after.
std::optional<player::RequestedGame> RequestGame(const std::string& game, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // An existing directory is tested for first, so a bare name that matches a folder in the working
  // directory is taken as a pack folder. Otherwise a slash marks a mistyped path, and a name
  // without one is passed on unchecked as a catalogue name.
  if (!fs::is_directory(game, ec)) {
    if (game.find('/') != std::string::npos) {
      *why = "no such pack folder";
      return std::nullopt;
    }
    return player::RequestedGame{game, false};
  }
  fs::path folder = fs::absolute(game).lexically_normal();
  // A trailing slash leaves an empty last part: "out/colorbook/" has no filename, so its parent
  // "out/colorbook" is used and the name becomes "colorbook".
  if (folder.filename().empty()) folder = folder.parent_path();
  std::string name = folder.filename().string();
  if (!fs::is_regular_file(folder / "ResourcesManifest.cfg", ec) || !fs::is_regular_file(folder / "AssetBundle", ec)) {
    *why = "not a pack folder (it needs the ResourcesManifest.cfg and AssetBundle files packtool writes)";
    return std::nullopt;
  }
  // The name is also the destination folder, so installing under this one would replace the main
  // app's own installed pack.
  if (name == Common::MAINAPP) {
    *why = "the main app's pack is not a game";
    return std::nullopt;
  }
  // Uses the persistent folder, so main must have applied --data before calling this; otherwise
  // the pack would go to the default place.
  fs::path installed = fs::path(engine::Paths::persistentDataPath()) / Common::ROOT_FOLDER_NAME / name;
  // The earlier copy is removed whole. Files the new pack no longer has would otherwise stay, and
  // the copy, which has no overwrite option, would fail on files that already exist.
  fs::remove_all(installed, ec);
  fs::create_directories(installed.parent_path(), ec);
  fs::copy(folder, installed, fs::copy_options::recursive, ec);
  // Holds the result of the copy alone, since each call above overwrites ec. A folder that could
  // not be created shows up here as a failed copy.
  if (ec) {
    *why = "could not be installed into " + installed.string() + ": " + ec.message();
    return std::nullopt;
  }
  return player::RequestedGame{name, true};
}

}  // namespace

// Runs in a fixed order: options and description, paths and app settings, registrations, the local
// server and native table, listeners, window, first scene, then the frame loop. Afterwards the
// results that the world reset would lose are copied out, the world is torn down, and the summary
// is printed from the copies. Failures before the loop return directly without a summary; faults
// during the loop are gathered and turned into one exit code at the end.
int main(int argc, char** argv) {
  Options options;
  if (!Parse(argc, argv, options)) {
    Usage();
    return kExitUsage;
  }
  engine::Log::SetMainThread();
  engine::Log::SetEchoLevel(options.verbose ? engine::LogType::Log : engine::LogType::Warning);

  std::string error;
  auto app = player::LoadAppDescription(options.app, &error);
  if (!app) {
    std::cerr << "tamsel-player: " << error << "\n";
    return kExitUsage;
  }
  // The build's copy of the built-in resources (with the fonts it takes from
  // the system) stands in for the description's source folder when given.
  engine::Paths::SetResourcesPath(options.resources.empty() ? app->resources
                                                            : std::filesystem::absolute(options.resources).string());
  // The option wins over the description. A relative option is taken from the working directory,
  // whereas the description's path was already made absolute from its own folder. When both are
  // empty the engine's path is left alone.
  std::string streaming = options.streaming.empty() ? app->streamingAssets
                                                    : std::filesystem::absolute(options.streaming).string();
  if (!streaming.empty()) engine::Paths::SetStreamingAssetsPath(streaming);
  // Has to come before RequestGame, which installs a pack folder below the persistent path.
  if (!options.data.empty()) {
    std::filesystem::path data = std::filesystem::absolute(options.data);
    engine::Paths::SetPersistentDataPath((data / "persistent").string());
    engine::Paths::SetTemporaryCachePath((data / "cache").string());
  }
  engine::Application::set_productName(app->name);
  engine::Application::set_version(app->version);
  engine::Application::set_identifier(app->identifier);
  engine::Application::set_targetFrameRate(app->targetFrameRate);
  engine::Screen::SetResolution(app->screenWidth, app->screenHeight);
  // Nobody taps a headless run: content may go on by itself.
  engine::Application::set_isBatchMode(!options.window);

  RegisterStartTypes();
  {
    std::string why;
    if (!ApplyPromotionDeployment(app->deployment, &why)) {
      std::cerr << "tamsel-player: " << options.app << ": " << why << "\n";
      return 2;
    }
  }
  AddLuaBindingRegistrar(&player::RegisterPlayerBindings);
  if (!options.game.empty()) {
    std::string why;
    auto game = RequestGame(options.game, &why);
    if (!game) {
      std::cerr << "tamsel-player: --game " << options.game << ": " << why << "\n";
      return kExitUsage;
    }
    player::SetRequestedGame(*game);
  }

  // promotionRoutes is built on *server, so it is declared second: locals are destroyed in reverse
  // order, and the routes go before the server they refer to.
  std::unique_ptr<localserver::LocalServer> server;
  std::unique_ptr<localserver::PromotionRoutes> promotionRoutes;
  if (!options.server.empty()) {
    std::filesystem::path root = std::filesystem::absolute(options.server);
    server = std::make_unique<localserver::LocalServer>(root);
    // The address is read from url() only after a successful start, so everything that must point
    // at the server is set up below this line.
    if (!server->Start(0)) {
      std::cerr << "tamsel-player: the local server could not start on " << root << "\n";
      return kExitUsage;
    }
    if (auto summary = engine::ReadFileText(root / "summary.json")) {
      std::string text = *summary;
      // 9 is the length of "${SERVER}". The search resumes at the place just replaced and ends
      // when no placeholder is left, so a summary may name the server any number of times.
      for (std::size_t at = text.find("${SERVER}"); at != std::string::npos; at = text.find("${SERVER}", at))
        text.replace(at, 9, server->url());
      server->SetSummary(text);
    }
    // Reads the current set, changes two entries and writes it back, which keeps the others.
    // Production and debug get the same address, so either choice stays on the local server.
    SummaryModel::Servers servers = SummaryModel::servers();
    servers.production = servers.debug = server->url();
    SummaryModel::SetServers(servers);
    // The coloring uploader posts the install message at start-up.
    using Game::ColoringDraw::Data::UploadDataHelper;
    UploadDataHelper::Servers uploads = UploadDataHelper::servers();
    uploads.production = uploads.debug = server->url();
    UploadDataHelper::SetServers(uploads);
    // The promotion, report and tracking servers answer on the same port.
    promotionRoutes = std::make_unique<localserver::PromotionRoutes>(*server);
    promotionRoutes->UseSampleReplies();
    // Applied after the description's own deployment, so these four addresses are the last ones
    // given. The domestic tracking host shares the port and is told apart by its "/cn" prefix,
    // which the request count further down relies on.
    ApplyPromotionDeployment({{"promoteServer", server->url()},
                              {"reportServer", server->url()},
                              {"trackingHost", server->url()},
                              {"trackingDomesticHost", server->url() + "/cn"}});
  }
  // A description without a native table skips the load and is no error; only a table that is
  // present and refused stops the run.
  if (!app->native.is_null() && !engine::native::Bridge::LoadTable(app->native)) {
    std::cerr << "tamsel-player: the \"native\" table of " << options.app << " is not valid\n";
    return kExitUsage;
  }

  // What ran: the information lines of the run, by frame (the summary shows them).
  struct Line {
    int frame;
    std::string text;
  };
  std::vector<Line> infoLines;
  std::vector<std::string> errorLines;
  std::size_t unhandled = 0;
  // Keeps the first line of each message, so a stack trace below it does not reach the summary. An
  // exception goes into errorLines and also raises unhandled, which later decides the exit code; a
  // plain error only gets listed. Warnings are not kept here.
  engine::Log::MessageReceived().Add([&](const std::string& message, const std::string&, engine::LogType type) {
    std::string first = message.substr(0, message.find('\n'));
    if (type == engine::LogType::Log) infoLines.push_back({engine::Time::frameCount(), first});
    if (type == engine::LogType::Error || type == engine::LogType::Exception) errorLines.push_back(first);
    if (type == engine::LogType::Exception) ++unhandled;
  });
  // Failed game downloads, from the download queue once a script has made it.
  std::vector<std::string> failedDownloads;
  engine::Ref<GameDownloaderManager> downloads;
  engine::HandlerId downloadsWatched{};
  // Runs after every frame because the download manager may not exist until a script creates it.
  // Once it is found the early return keeps the handler from being added a second time, which
  // would list each failure twice.
  auto watchDownloads = [&] {
    if (downloads) return;
    downloads = engine::FindObjectOfType<GameDownloaderManager>();
    if (!downloads) return;
    downloadsWatched = downloads->OnDone.Add([&](GameDownloader* d) {
      if (d && d->IsFailed())
        failedDownloads.push_back(d->GamePackName + " (error " + std::to_string(static_cast<int>(d->ErrorCode())) + ")");
    });
  };
  // The final figure is the difference from this value, so errors counted before this point are
  // not charged to the run.
  const std::uint64_t scriptErrorsBefore = engine::lua::ScriptErrorCount();

  std::vector<std::string> scenesLoaded;
  // Added before the first LoadScene call, so that the first scene can appear in the list too.
  engine::SceneManager::sceneLoaded().Add(
      [&](engine::Scene* scene, engine::LoadSceneMode) { scenesLoaded.push_back(scene->name()); });

  engine::ManualClock manual;
  bool scripted = options.frames >= 0;
  // The clock is switched before the first scene loads, so start-up code already sees manual time.
  // Time stands still between calls to Advance.
  if (scripted) engine::Time::SetClock(manual.Source());

  // Until here a Ctrl-C ends the process in the default way; from here on it only asks the frame
  // loop to stop.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

#ifdef TAMSEL_HAS_WINDOW
  std::unique_ptr<player::WindowRun> window;
  if (options.window) {
    player::WindowRun::Options w;
    w.title = app->name;
    w.width = app->screenWidth;
    w.height = app->screenHeight;
    if (!options.script.empty()) {
      // The script is read before the window is opened, so a bad script ends with the usage code
      // and no window appears, while a failed Open has a code of its own.
      w.script = player::WindowScript::Load(options.script, &error);
      if (!w.script) {
        std::cerr << "tamsel-player: " << error << "\n";
        if (server) server->Stop();
        return kExitUsage;
      }
    }
    w.overlay = options.overlay;
    w.sound = options.sound;
    window = player::WindowRun::Open(w, &error);
    if (!window) {
      std::cerr << "tamsel-player: " << error << "\n";
      if (server) server->Stop();
      return kExitWindow;
    }
  }
#endif

  if (!engine::SceneManager::LoadScene(app->firstScene)) {
    std::cerr << "tamsel-player: start-up failed: the first scene \"" << app->firstScene << "\" could not be loaded from "
              << app->resources << "\n";
    engine::World::Reset();
    return kExitStartUp;
  }

  long frames = 0;
  // last moves with each real-clock frame and gives the frame time; started stays put and is what
  // --timeout is measured from.
  auto last = std::chrono::steady_clock::now();
  const auto started = last;
  bool timedOut = false;
  bool windowFailed = false;
  while (!g_stop && !engine::Application::quitRequested() && (!scripted || frames < options.frames)) {
    // Measured on the steady clock even in a scripted run, whose own time may go much faster. It
    // is tested between frames, so a long frame can overrun the limit before the run ends.
    if (options.timeout > 0 && std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() >=
                                   options.timeout) {
      timedOut = true;
      break;
    }
#ifdef TAMSEL_HAS_WINDOW
    if (window) {
      // Receives the number of the frame about to run. frames is raised after the step, so
      // AfterFrame gets the same number: 1 and 1 for the first frame.
      window->BeforeFrame(frames + 1);
      // Window input can itself ask to quit; leaving here avoids stepping one more frame after
      // that request.
      if (engine::Application::quitRequested()) break;
      // Minimised on the real clock: no frames until the window is back.
      if (!scripted && window->paused()) {
        // The wait is short so that the loop comes back to test signals, quit and the timeout.
        // last is moved along; otherwise ten minimised seconds would arrive as one frame of ten
        // seconds.
        window->WaitForEvent(100);
        last = std::chrono::steady_clock::now();
        continue;
      }
    }
#endif
    float dt;
    if (scripted) {
      // The clock and dt advance by the same step without sleeping: 120 frames at the default 1/60
      // make two seconds of app time, however quickly they are computed.
      manual.Advance(options.step);
      dt = static_cast<float>(options.step);
    } else {
      // Read again on each frame, so a rate changed by the app takes effect at once. Zero or a
      // negative rate falls back to 60, which also keeps the division below valid.
      int fps = engine::Application::targetFrameRate() > 0 ? engine::Application::targetFrameRate() : 60;
      // At 60 frames the next one is due about 16.7 ms after last. If the work took 40 ms that
      // moment has passed, sleep_until returns at once and dt is the full 40 ms; since last
      // becomes now, missed frames are not made up.
      auto next = last + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / fps));
      std::this_thread::sleep_until(next);
      auto now = std::chrono::steady_clock::now();
      dt = std::chrono::duration<float>(now - last).count();
      last = now;
    }
    // Taken after the sleep, so the time handed to the window covers the work of the frame and not
    // the wait for its turn.
    auto work = std::chrono::steady_clock::now();
    engine::World::Step(dt);
    ++frames;
    watchDownloads();
#ifdef TAMSEL_HAS_WINDOW
    if (window) {
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - work).count();
      if (!window->AfterFrame(frames, seconds, &error)) {
        std::cerr << "tamsel-player: " << error << "\n";
        windowFailed = true;
        break;
      }
    }
#else
    (void)work;
#endif
    // A scripted frame gives the work of other threads (transfers, file
    // copies) a moment to finish, so that short ones land on the same frame
    // on every machine.
    if (scripted) engine::MainThread::WaitForBackgroundWork(0.05);
  }

  // Removed before the shutdown steps, so a download that ends while the app is being torn down is
  // not listed as failed.
  if (downloads) downloads->OnDone.Remove(downloadsWatched);
  engine::Application::RunQuit();
  // Read after RunQuit, so a script that fails while the app quits still counts.
  const std::uint64_t scriptErrors = engine::lua::ScriptErrorCount() - scriptErrorsBefore;
  // Taken before shutdown: the world reset clears the bridge's call log.
  auto nativeCalls = engine::native::Bridge::Calls();
  // Keys and the device id go to the native part, never to the summary.
  for (auto& call : nativeCalls) call.param = TAMSEL::LogPrivacy::Mask(call.param);
  // Copied before the world is reset, like the native calls, so that the summary and the exit code
  // describe the run and not the state after it.
  GameLaunch::Outcome outcome = GameLaunch::LastOutcome();
  engine::World::Reset();
  engine::MainThread::Drain();
#ifdef TAMSEL_HAS_WINDOW
  // Closed only after the world is gone, so components destroyed by the reset still have their
  // window while they clean up.
  window.reset();
#endif

  std::size_t serverRequests = server ? server->Requests().size() : 0;
  // The promotion and tracking requests, by path, in the order first seen.
  std::vector<std::pair<std::string, int>> promotionRequests;
  if (server) {
    for (const auto& request : server->Requests()) {
      const bool promotion = request.path.starts_with("/promote_app/") || request.path == "/v2/promo" ||
                             request.path == "/track.do" || request.path.starts_with("/cn/installs.do/");
      if (!promotion) continue;
      // A linear search in a vector keeps the order of first appearance, which a map would lose.
      // GET /v2/promo twice and POST /track.do once give two entries with counts 2 and 1.
      auto it = std::find_if(promotionRequests.begin(), promotionRequests.end(),
                             [&](const auto& p) { return p.first == request.method + " " + request.path; });
      if (it == promotionRequests.end()) promotionRequests.push_back({request.method + " " + request.path, 1});
      else ++it->second;
    }
  }
  if (server) server->Stop();

  std::printf("tamsel-player: %s %s\n", app->name.c_str(), app->version.c_str());
  std::printf("  frames run:      %ld\n", frames);
  std::string scenes;
  for (auto& s : scenesLoaded) scenes += (scenes.empty() ? "" : ", ") + s;
  std::printf("  scenes loaded:   %zu (%s)\n", scenesLoaded.size(), scenes.c_str());
  std::printf("  errors logged:   %llu\n", static_cast<unsigned long long>(engine::Log::ErrorCount()));
  std::printf("  warnings logged: %llu\n", static_cast<unsigned long long>(engine::Log::WarningCount()));
  const char* startup = "not started";
  switch (outcome) {
    case GameLaunch::Outcome::NotStarted: break;
    case GameLaunch::Outcome::Running: startup = "still running"; break;
    case GameLaunch::Outcome::Done: startup = "done"; break;
    case GameLaunch::Outcome::NoLaunchObject: startup = "failed (no launch object in the main pack)"; break;
  }
  std::printf("  start-up:        %s\n", startup);
  if (!options.game.empty()) std::printf("  game:            %s\n", player::GetRequestedGame().name.c_str());
  std::printf("  script errors:   %llu\n", static_cast<unsigned long long>(scriptErrors));
  for (const auto& d : failedDownloads) std::printf("  failed download: %s\n", d.c_str());
  if (timedOut) std::printf("  timed out:       the app had not quit after %g s\n", options.timeout);
  for (const auto& e : errorLines) std::printf("  error:           %s\n", e.c_str());
  std::printf("  what ran:        %zu lines\n", infoLines.size());
  constexpr std::size_t kShown = 120;
  // Prints at most 120 lines: with 150 collected, the line after the loop says "30 more".
  for (std::size_t i = 0; i < infoLines.size() && i < kShown; ++i)
    std::printf("    frame %-5d %s\n", infoLines[i].frame, infoLines[i].text.c_str());
  if (infoLines.size() > kShown) std::printf("    ... %zu more (--verbose shows the whole log)\n", infoLines.size() - kShown);
  if (server) std::printf("  local server:    %s, %zu requests\n", options.server.c_str(), serverRequests);
  if (server) {
    int total = 0;
    for (const auto& p : promotionRequests) total += p.second;
    std::printf("  promotion and tracking requests: %d\n", total);
    for (const auto& [what, count] : promotionRequests) std::printf("    %-48s %d\n", what.c_str(), count);
  }
  std::printf("  native calls:    %zu\n", nativeCalls.size());
  for (const auto& call : nativeCalls) {
    // Keeps the class name without its package: "a.b.Utils" becomes "Utils". Without a dot rfind
    // gives npos, and adding 1 wraps to 0, so the whole name stays.
    std::string cls = call.javaClass.substr(call.javaClass.rfind('.') + 1);
    // The tag is printed only when the call has one: action 3 with tag 7 shows "3, 7", without it
    // just "3". The temporary string behind c_str() lives until the end of the printf statement.
    std::printf("    frame %d  %s.%s(%d%s, \"%s\")\n", call.frame, cls.c_str(), call.method.c_str(), call.action,
                call.callbackTag ? (", " + std::to_string(*call.callbackTag)).c_str() : "", call.param.c_str());
  }
  int code = kExitOk;
  // The first match wins, so a run with a script error that also timed out returns 3. The usage
  // code is missing because those cases returned earlier. A start-up that never began or is still
  // running is not a fault in itself and leaves 0.
  if (outcome == GameLaunch::Outcome::NoLaunchObject) code = kExitStartUp;
  else if (scriptErrors > 0) code = kExitScript;
  else if (!failedDownloads.empty()) code = kExitDownload;
  else if (unhandled > 0) code = kExitUnhandled;
  else if (timedOut) code = kExitTimeout;
  else if (windowFailed) code = kExitWindow;
  if (code != kExitOk) std::printf("  exit code:       %d\n", code);
  std::fflush(stdout);
  return code;
}
