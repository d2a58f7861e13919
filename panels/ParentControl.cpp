/*
 * Asks for three random digits, shown as words, and compares them with what is tapped on the
 * keypad. StartUp draws the question and binds the buttons, and OnDigit fills one slot per tap and
 * judges at the third. A right answer is reported through OnClosed, which is wrapped for this
 * before Close is called, while a wrong one empties the slots for another try.
 */
#include "panels/ParentControl.h"

#include <charconv>
#include <string_view>

#include "core/Extensions.h"
#include "core/I18N.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/tween/TweenExtensions.h"

namespace TAMSEL::MODULE {

namespace {

std::string Format3(const char* gap, const std::string& a, const std::string& b, const std::string& c) {
  return a + gap + b + gap + c;
}

// A missing label is skipped, and without a font the label keeps its own.
void SetText(const engine::Ref<engine::ui::Text>& text, const std::string& value) {
  if (engine::ui::Text* t = text.get()) {
    t->set_text(value);
    if (auto font = I18N::Font(true)) t->set_font(font);
  }
}

}  // namespace

engine::Routine ParentControlScript::StartUp() {
  SetText(title1, I18N::Get("PARENT_VERIFY"));
  SetText(title2, I18N::Get("NUM_CONTINUE"));
  targetNums.assign(3, 0);
  for (int& digit : targetNums) digit = engine::Random::Range(0, 10);
  ClearSlots();
  auto word = [](int digit) { return I18N::Get("NUM_" + std::to_string(digit)); };
  const char* gap = I18N::isChinese() ? "         " : "     ";
  SetText(targetTexts, Format3(gap, word(targetNums[0]), word(targetNums[1]), word(targetNums[2])));
  engine::Ref<ParentControlScript> self(this);
  for (const auto& button : numBtns) {
    if (!button) continue;
    TollbrookMain::Extensions::OnUpClick(
        button->gameObject(),
        [self](engine::GameObject* tapped, engine::ui::PointerEventData*) {
          if (ParentControlScript* gate = self.get()) gate->OnDigit(tapped);
        },
        true);
  }
  co_await BaseStartUp();
}

void ParentControlScript::Show(bool /*isChinese*/, engine::Transform* tran) {
  mOrigin = tran;
  StartRoutine(Open(tran));
}

// Three taps make one attempt. With targetNums {4, 0, 7}, the taps 4, 0 and 7 fill slots 0 to 2,
// the labels then read "407", and that equals the joined target.
void ParentControlScript::OnDigit(engine::GameObject* button) {
  if (answered_ || !button) return;
  PlaySound("button");
  const std::string& name = button->name();
  int digit = -1;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), digit);
  // The whole name must parse: "7" gives 7, while "7b" stops early and "-1" is negative, so both
  // are logged and no slot is used up.
  if (ec != std::errc() || end != name.data() + name.size() || digit < 0) {
    engine::Log::Error("ParentControl: a digit button must be named by its digit, not \"" + name + "\"");
    return;
  }
  if (displayNums.size() < 3) displayNums.resize(3, -1);
  displayNums[static_cast<std::size_t>(clickCount)] = digit;
  ++clickCount;
  ShowSlots();
  if (clickCount < 3) return;
  // Reset before the check, so the next attempt starts at slot 0 again.
  clickCount = 0;
  auto joined = [](const std::vector<int>& v) {
    std::string s;
    for (int i = 0; i < 3; ++i) s += std::to_string(v[static_cast<std::size_t>(i)]);
    return s;
  };
  // The answer is read back from the labels that ShowSlots has just written, so displayText needs
  // three labels for a match.
  std::string typed;
  for (std::size_t i = 0; i < 3 && i < displayText.size(); ++i)
    if (displayText[i]) typed += displayText[i]->text();
  if (typed == joined(targetNums)) {
    // Further taps are ignored from here on, while the gate closes.
    answered_ = true;
    auto previous = OnClosed;
    engine::Ref<ParentControlScript> self(this);
    // The handler set earlier is kept and runs after the validation, even if the gate itself is
    // gone by then.
    OnClosed = [self, previous] {
      if (ParentControlScript* gate = self.get()) {
        if (gate->OnValidated) {
          gate->PlaySound("award");
          auto validated = gate->OnValidated;
          validated(true);
        }
      }
      if (previous) previous();
    };
    Close();
    return;
  }
  engine::Ref<ParentControlScript> self(this);
  if (engine::ui::RectTransform* body = container.get()) {
    // The wrong digits stay visible during the shake and are cleared when it ends. Without a body
    // to shake they are cleared at once.
    engine::DOShakePosition(body, 0.2f, engine::Vector3(30, 0, 0), 50, 90.f, true).OnComplete([self] {
      if (ParentControlScript* gate = self.get()) {
        gate->PlaySound("wrong");
        gate->ClearSlots();
      }
    });
  } else {
    PlaySound("wrong");
    ClearSlots();
  }
}

void ParentControlScript::ShowSlots() {
  // After a first tap of 4, displayNums is {4, -1, -1} and the labels read "4", " " and " ".
  for (std::size_t i = 0; i < displayText.size() && i < displayNums.size(); ++i)
    if (displayText[i]) displayText[i]->set_text(displayNums[i] == -1 ? " " : std::to_string(displayNums[i]));
}

void ParentControlScript::ClearSlots() {
  for (const auto& slot : displayText)
    if (slot) slot->set_text("");
  displayNums.assign(3, -1);
}

ParentControlScript* ParentControlManager::Show(bool isLandscape, std::function<void(bool)> onValidated,
                                                engine::ui::Canvas* renderCanvas, engine::Transform* tran) {
  auto* gate = InstantiatePanel<ParentControlScript>(isLandscape ? "ParentControlL" : "ParentControlP", renderCanvas,
                                                     {0, 0, 0});
  gate->mOrigin = tran;
  // Set before the opening starts, so the callback is in place by the time a digit can be tapped.
  gate->OnValidated = std::move(onValidated);
  gate->StartRoutine(gate->Open(tran));
  return gate;
}

}  // namespace TAMSEL::MODULE
