#pragma once
// The launch screen: the Chinese or the English layout by the texts'
// language, the health notice and the approval lines when the settings ask
// for them, and a progress bar with a figure walking along it as the scripts
// report progress.
#include <string>

#include "engine/assets/Serialization.h"
#include "engine/core/Component.h"
#include "engine/core/Routine.h"
#include "engine/math/Vector2.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

class LaunchSceneScript : public engine::Component {
 public:
  static constexpr float kProgressSeconds = 0.3f;

  engine::Ref<engine::ui::RectTransform> Panel_EN, Panel_CN;
  engine::Ref<engine::ui::Slider> ProgressBar_CN, ProgressBar_EN;
  // The walking figures (an animated graphic on the bar).
  engine::Ref<engine::ui::Graphic> Loading_CN, Loading_EN;
  engine::Ref<engine::ui::Text> LoadingText_CN, LoadingText_EN;
  engine::Ref<engine::ui::Text> HealthText;
  engine::Ref<engine::ui::Text> CopyRightText;
  // The chosen layout's parts.
  engine::Ref<engine::ui::Slider> ProgressBar;
  engine::Ref<engine::ui::Graphic> Loading;
  engine::Ref<engine::ui::Text> LoadingText;
  engine::Vector2 sourcePos;
  float progressBarWidth = 0.f;
  std::string loadingStr;
  int loadingStrLength = 0;
  int updateCount = 0;

  // Moves the bar to p (0 to 1) in 0.3 s, the figure following at every step.
  void ProgressTo(float p);
  // The label's dots appearing one by one, every half second, while enabled.
  engine::Routine UpdateText();

  void Start() override;
  void OnDestroy() override;

  static void Describe(engine::Fields<LaunchSceneScript>& f) {
    using L = LaunchSceneScript;
    f.Field("Panel_EN", &L::Panel_EN)
        .Field("Panel_CN", &L::Panel_CN)
        .Field("ProgressBar_CN", &L::ProgressBar_CN)
        .Field("ProgressBar_EN", &L::ProgressBar_EN)
        .Field("Loading_CN", &L::Loading_CN)
        .Field("Loading_EN", &L::Loading_EN)
        .Field("LoadingText_CN", &L::LoadingText_CN)
        .Field("LoadingText_EN", &L::LoadingText_EN)
        .Field("HealthText", &L::HealthText)
        .Field("CopyRightText", &L::CopyRightText);
  }

 private:
  void PlaceFigure();
};
