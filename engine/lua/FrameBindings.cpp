// Time, input, screen, application facts, the log and preferences for scripts.
#include "engine/lua/EngineBindingParts.h"

namespace engine::lua::parts {

// Each chain below puts one name under host.engine. A StaticProperty given two functions has a
// reader and a writer, one given a single function has only a reader: a script can assign
// Time.timeScale, but Time.deltaTime has no setter to go through. Plain accessors are bound by
// address; lambdas appear only where an argument may be left out or a value has to be turned into
// text.
void BindFrameAndDevice() {
  Bind<Time>("engine.Time")
      .StaticProperty("deltaTime", &Time::deltaTime)
      .StaticProperty("unscaledDeltaTime", &Time::unscaledDeltaTime)
      .StaticProperty("time", &Time::time)
      .StaticProperty("unscaledTime", &Time::unscaledTime)
      .StaticProperty("fixedDeltaTime", &Time::fixedDeltaTime, &Time::set_fixedDeltaTime)
      .StaticProperty("fixedTime", &Time::fixedTime)
      .StaticProperty("timeScale", &Time::timeScale, &Time::set_timeScale)
      .StaticProperty("maximumDeltaTime", &Time::maximumDeltaTime, &Time::set_maximumDeltaTime)
      .StaticProperty("frameCount", &Time::frameCount)
      .StaticProperty("realtimeSinceStartup", &Time::realtimeSinceStartup);

  Record<Touch>("engine.Touch")
      .Field("fingerId", &Touch::fingerId)
      .Field("position", &Touch::position)
      .Field("deltaPosition", &Touch::deltaPosition)
      .Field("deltaTime", &Touch::deltaTime)
      .Field("tapCount", &Touch::tapCount)
      .Field("phase", &Touch::phase);

  // Polled state and the Queue functions share one class table. A script that queues a key and
  // polls for it in the same frame does not see it yet, so scripted input has to be checked a
  // frame later.
  Bind<Input>("engine.Input")
      .StaticProperty("touchCount", &Input::touchCount)
      .StaticMethod("GetTouch", &Input::GetTouch)
      .StaticProperty("touches", &Input::touches)
      .StaticProperty("multiTouchEnabled", &Input::multiTouchEnabled, &Input::set_multiTouchEnabled)
      .StaticProperty("touchSupported", &Input::touchSupported)
      .StaticMethod("GetMouseButton", &Input::GetMouseButton)
      .StaticMethod("GetMouseButtonDown", &Input::GetMouseButtonDown)
      .StaticMethod("GetMouseButtonUp", &Input::GetMouseButtonUp)
      .StaticProperty("mousePosition", &Input::mousePosition)
      .StaticMethod("GetKey", &Input::GetKey)
      .StaticMethod("GetKeyDown", &Input::GetKeyDown)
      .StaticMethod("GetKeyUp", &Input::GetKeyUp)
      .StaticProperty("anyKey", &Input::anyKey)
      .StaticProperty("anyKeyDown", &Input::anyKeyDown)
      // Scripted input, as the player and tests queue it: it takes effect at the next frame.
      .StaticMethod("QueueTouch", &Input::QueueTouch)
      .StaticMethod("QueueMouseButton", &Input::QueueMouseButton)
      .StaticMethod("QueueMouseMove", &Input::QueueMouseMove)
      .StaticMethod("QueueKey", &Input::QueueKey);

  Enum<TouchPhase>("engine.TouchPhase")
      .Value("Began", TouchPhase::Began)
      .Value("Moved", TouchPhase::Moved)
      .Value("Stationary", TouchPhase::Stationary)
      .Value("Ended", TouchPhase::Ended)
      .Value("Canceled", TouchPhase::Canceled);

  // The builder is kept in a variable because the loops below go on adding names to the same enum
  // after this chain ends.
  auto keys = Enum<KeyCode>("engine.KeyCode");
  keys.Value("None", KeyCode::None)
      .Value("Backspace", KeyCode::Backspace)
      .Value("Tab", KeyCode::Tab)
      .Value("Return", KeyCode::Return)
      .Value("Escape", KeyCode::Escape)
      .Value("Space", KeyCode::Space)
      .Value("Delete", KeyCode::Delete)
      .Value("UpArrow", KeyCode::UpArrow)
      .Value("DownArrow", KeyCode::DownArrow)
      .Value("RightArrow", KeyCode::RightArrow)
      .Value("LeftArrow", KeyCode::LeftArrow)
      .Value("Menu", KeyCode::Menu)
      .Value("Mouse0", KeyCode::Mouse0)
      .Value("Mouse1", KeyCode::Mouse1)
      .Value("Mouse2", KeyCode::Mouse2);
  // The digit names are computed: i = 3 gives "Alpha3" with the code Alpha0 + 3. This relies on
  // Alpha0 to Alpha9 being consecutive in KeyCode; a value inserted between them would give the
  // later names wrong codes.
  for (int i = 0; i <= 9; ++i)
    keys.Value("Alpha" + std::to_string(i), static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + i));
  // Letters work the same way from A: i = 2 gives "C" with the code A + 2, so the 26 letter codes
  // have to follow one another in alphabetical order.
  for (int i = 0; i < 26; ++i)
    keys.Value(std::string(1, static_cast<char>('A' + i)), static_cast<KeyCode>(static_cast<int>(KeyCode::A) + i));
  // Key names count from one while i counts from zero, so only the name adds 1: i = 0 is "F1" at
  // F1 + 0, and i = 11 is "F12" at F1 + 11.
  for (int i = 0; i < 12; ++i)
    keys.Value("F" + std::to_string(i + 1), static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i));

  Bind<Screen>("engine.Screen")
      .StaticProperty("width", &Screen::width)
      .StaticProperty("height", &Screen::height)
      .StaticProperty("dpi", &Screen::dpi)
      .StaticProperty("safeArea", &Screen::safeArea)
      .StaticProperty("orientation", &Screen::orientation, &Screen::set_orientation)
      .StaticProperty("sleepNever", &Screen::sleepNever, &Screen::set_sleepNever);
  Enum<ScreenOrientation>("engine.ScreenOrientation")
      .Value("Portrait", ScreenOrientation::Portrait)
      .Value("PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown)
      .Value("LandscapeLeft", ScreenOrientation::LandscapeLeft)
      .Value("LandscapeRight", ScreenOrientation::LandscapeRight)
      .Value("AutoRotation", ScreenOrientation::AutoRotation);

  // The three path properties are read from Paths, though scripts find them on Application.
  // EventOf turns each event function into a callable with the same return type, so a function
  // that returns a reference still hands out the event itself and not a copy.
  Bind<Application>("engine.Application")
      .StaticProperty("version", &Application::version)
      .StaticProperty("identifier", &Application::identifier)
      .StaticProperty("productName", &Application::productName)
      .StaticProperty("platform", &Application::platform)
      .StaticProperty("systemLanguage", &Application::systemLanguage)
      .StaticProperty("internetReachability", &Application::internetReachability)
      .StaticProperty("targetFrameRate", &Application::targetFrameRate, &Application::set_targetFrameRate)
      .StaticProperty("runInBackground", &Application::runInBackground, &Application::set_runInBackground)
      .StaticProperty("isFocused", &Application::isFocused)
      .StaticProperty("isPaused", &Application::isPaused)
      .StaticProperty("isQuitting", &Application::isQuitting)
      .StaticProperty("persistentDataPath", &Paths::persistentDataPath)
      .StaticProperty("streamingAssetsPath", &Paths::streamingAssetsPath)
      .StaticProperty("temporaryCachePath", &Paths::temporaryCachePath)
      .StaticMethod("Quit", &Application::Quit)
      .StaticEvent("quitting", EventOf<&Application::quitting>())
      .StaticEvent("pauseChanged", EventOf<&Application::pauseChanged>())
      .StaticEvent("focusChanged", EventOf<&Application::focusChanged>());
  Enum<RuntimePlatform>("engine.RuntimePlatform")
      .Value("LinuxPlayer", RuntimePlatform::LinuxPlayer)
      .Value("Android", RuntimePlatform::Android)
      .Value("IPhonePlayer", RuntimePlatform::IPhonePlayer);
  Enum<SystemLanguage>("engine.SystemLanguage")
      .Value("Chinese", SystemLanguage::Chinese)
      .Value("English", SystemLanguage::English)
      .Value("ChineseSimplified", SystemLanguage::ChineseSimplified)
      .Value("ChineseTraditional", SystemLanguage::ChineseTraditional)
      .Value("Unknown", SystemLanguage::Unknown);
  Enum<NetworkReachability>("engine.NetworkReachability")
      .Value("NotReachable", NetworkReachability::NotReachable)
      .Value("ReachableViaCarrierDataNetwork", NetworkReachability::ReachableViaCarrierDataNetwork)
      .Value("ReachableViaLocalAreaNetwork", NetworkReachability::ReachableViaLocalAreaNetwork);

  // Log lines take any printable value, as print does.
  auto log = Bind<Log>("engine.Log");
  // Registers four overloads under one name, for text, numbers, booleans and nil, so a script need
  // not convert a value before logging it. addLevel holds log by reference because it runs only
  // inside this function; the registered lambdas live on after it and therefore copy the write
  // pointer.
  auto addLevel = [&log](std::string_view name, void (*write)(std::string_view)) {
    log.StaticMethod(name, [write](std::string_view m) { write(m); })
        .StaticMethod(name, [write](double v) {
          // Whole numbers are printed without a fraction: 3.0 becomes "3", while 0.5 goes to fmt
          // and stays "0.5". The 1e15 limit keeps the cast well inside the range of long long. It
          // also turns away infinity, which equals its own floor; NaN already fails the comparison
          // with its floor.
          write(std::floor(v) == v && std::abs(v) < 1e15 ? std::to_string(static_cast<long long>(v)) : fmt::format("{}", v));
        })
        .StaticMethod(name, [write](bool v) { write(v ? "true" : "false"); })
        .StaticMethod(name, [write](std::nullptr_t) { write("nil"); });
  };
  // The levels differ only in the function passed, so another printable type added to addLevel
  // reaches all three at once.
  addLevel("Info", &Log::Info);
  addLevel("Warning", &Log::Warning);
  addLevel("Error", &Log::Error);
  log.StaticProperty("enabled", &Log::Enabled, &Log::SetEnabled);

  // The getters are wrapped so that scripts may leave out the default: GetInt then passes 0,
  // GetFloat 0 and GetString empty text. A script that must tell a stored 0 from a key that was
  // never set should ask HasKey.
  Bind<Prefs>("engine.Prefs")
      .StaticMethod("SetInt", &Prefs::SetInt)
      .StaticMethod("GetInt", [](std::string_view key, std::optional<int> def) { return Prefs::GetInt(key, def.value_or(0)); })
      .StaticMethod("SetFloat", &Prefs::SetFloat)
      .StaticMethod("GetFloat",
                    [](std::string_view key, std::optional<float> def) { return Prefs::GetFloat(key, def.value_or(0.f)); })
      .StaticMethod("SetString", &Prefs::SetString)
      .StaticMethod("GetString",
                    [](std::string_view key, std::optional<std::string> def) {
                      // def is a by-value parameter of the lambda, so the view made from it stays
                      // valid for the whole GetString call.
                      return Prefs::GetString(key, def ? std::string_view(*def) : std::string_view());
                    })
      .StaticMethod("HasKey", &Prefs::HasKey)
      .StaticMethod("DeleteKey", &Prefs::DeleteKey)
      .StaticMethod("DeleteAll", &Prefs::DeleteAll)
      .StaticMethod("Save", &Prefs::Save);
}

}  // namespace engine::lua::parts
