/*
 * Start chooses one language's widgets and measures the figure's starting place and the bar's
 * width. ProgressTo then animates the bar, and PlaceFigure derives the figure's position from the
 * bar's value at each step. Until Start has run the chosen widgets are unset, so ProgressTo has no
 * effect.
 */
#include "shell/LaunchSceneScript.h"

#include "core/G.h"
#include "core/I18N.h"
#include "core/SettingReader.h"
#include "engine/core/GameObject.h"
#include "engine/text/Utf8.h"
#include "engine/tween/Tween.h"
#include "engine/tween/TweenExtensions.h"

void LaunchSceneScript::Start() {
  const SettingAsset* settings = SettingReader::ScriptableObject();
  const bool showHealth = settings && settings->showHealthNotice;
  const bool showCode = settings && settings->showTamselGameCode;
  if (HealthText) HealthText->gameObject()->SetActive(showHealth);
  const bool chinese = I18N::isChinese();
  ProgressBar = chinese ? ProgressBar_CN : ProgressBar_EN;
  Loading = chinese ? Loading_CN : Loading_EN;
  LoadingText = chinese ? LoadingText_CN : LoadingText_EN;
  if (Panel_CN) Panel_CN->gameObject()->SetActive(chinese);
  if (Panel_EN) Panel_EN->gameObject()->SetActive(!chinese);
  loadingStr = I18N::Get("LOADING");
  if (LoadingText) LoadingText->set_font(I18N::Font(true));
  // Counted in code points, not bytes, because UpdateText cuts the decoded text by this length.
  loadingStrLength = static_cast<int>(engine::text::DecodeUtf8(loadingStr).size());
  // showCode can only be true when settings is non-null, so no further check is needed.
  if (CopyRightText) CopyRightText->set_text(chinese && showCode ? settings->GetCopyRightString() : "");
  if (Loading) {
    if (auto* rt = engine::ui::RectOf(Loading.get())) sourcePos = rt->anchoredPosition();
  }
  if (ProgressBar) {
    if (auto* rt = engine::ui::RectOf(ProgressBar.get())) progressBarWidth = rt->rect().width;
  }
}

void LaunchSceneScript::OnDestroy() {
  // The tween has the bar as its target, so this ends it together with the screen.
  if (ProgressBar) engine::DOKill(ProgressBar.get());
}

void LaunchSceneScript::PlaceFigure() {
  if (!Loading || !ProgressBar) return;
  auto* rt = engine::ui::RectOf(Loading.get());
  if (!rt) return;
  // A value of 0.5 on a bar 600 wide puts the figure 300 to the right of its start.
  rt->set_anchoredPosition({sourcePos.x + ProgressBar->value() * progressBarWidth, sourcePos.y});
}

void LaunchSceneScript::ProgressTo(float p) {
  if (!ProgressBar) return;
  engine::Ref<engine::ui::Slider> bar = ProgressBar;
  engine::Ref<LaunchSceneScript> self(this);
  engine::DOTween::To([bar] { return bar ? bar->value() : 0.f; },
                      [bar](float v) {
                        if (bar) bar->set_value(v);
                      },
                      p, kProgressSeconds)
      .SetTarget(bar.get())
      .OnUpdate([self] {
        if (self) self->PlaceFigure();
      });
}

engine::Routine LaunchSceneScript::UpdateText() {
  while (isActiveAndEnabled()) {
    // For a label of ten characters the lengths run 7, 8, 9, 10 and start again, so the last three
    // characters come and go. A label under three characters would start below zero, hence the
    // clamp.
    int shown = loadingStrLength - 3 + updateCount % 4;
    if (shown < 0) shown = 0;
    std::u32string all = engine::text::DecodeUtf8(loadingStr);
    if (LoadingText)
      LoadingText->set_text(engine::text::EncodeUtf8(std::u32string_view(all).substr(0, static_cast<std::size_t>(shown))));
    ++updateCount;
    co_await G::HalfSeconds;
  }
}
