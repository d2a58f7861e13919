#pragma once
// A one-line text input: selecting it (a tap) focuses it; typed keys edit
// its text (letters, digits, space, backspace), Return or losing the
// selection ends the edit. The placeholder shows while the text is empty.
#include <string>

#include "engine/core/Event.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace engine::ui {


class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler, public ISubmitHandler {
 public:
  Ref<Text> textComponent;
  Ref<Graphic> placeholder;
  // 0: no limit (counted in characters).
  int characterLimit = 0;
  bool readOnly = false;
  Event<std::string> onValueChanged;
  Event<std::string> onEndEdit;

  const std::string& text() const { return text_; }
  void set_text(const std::string& t) { SetText(t, true); }
  void SetTextWithoutNotify(const std::string& t) { SetText(t, false); }
  bool isFocused() const { return focused_; }
  void ActivateInputField();
  void DeactivateInputField();

  void OnPointerClick(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;
  void OnUpdateSelected(BaseEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void OnEnable() override;

  static void Describe(Fields<InputField>& f) {
    DescribeSelectable(f);
    f.Field("textComponent", &InputField::textComponent)
        .Field("placeholder", &InputField::placeholder)
        .Field("characterLimit", &InputField::characterLimit)
        .Field("readOnly", &InputField::readOnly)
        .Field("text", &InputField::text_);
  }

 private:
  void SetText(std::string t, bool notify);
  void Show();
  std::string text_;
  bool focused_ = false;
};

}  // namespace engine::ui
