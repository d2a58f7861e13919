/*
 * Holds a line of text and a focus flag, and keeps the shown text and placeholder in step with
 * them. Edits pass through SetText, which limits, stores, shows and then reports. Focus comes from
 * a click, selection or submit; keys are read only while focused and writable.
 */
#include "engine/ui/InputField.h"

#include "engine/core/Input.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Text.h"

namespace engine::ui {

namespace {
// Characters in a UTF-8 text (bytes that do not start a sequence are not counted).
std::size_t CharacterCount(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}
// Pops continuation bytes until the byte that starts the sequence is gone: for C3 A9 it removes
// A9, then C3, and stops. An empty string stays empty.
void DropLastCharacter(std::string& s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}
}  // namespace

void InputField::OnEnable() {
  Selectable::OnEnable();
  Show();
}

void InputField::SetText(std::string t, bool notify) {
  if (characterLimit > 0) {
    while (CharacterCount(t) > static_cast<std::size_t>(characterLimit)) DropLastCharacter(t);
  }
  // An unchanged text raises no event, so a frame without typing stays silent.
  if (t == text_) return;
  text_ = std::move(t);
  Show();
  if (notify) onValueChanged.Raise(text_);
}

void InputField::Show() {
  if (Text* t = textComponent.get()) t->set_text(text_);
  if (Graphic* p = placeholder.get()) p->set_enabled(text_.empty());
}

void InputField::ActivateInputField() {
  if (!IsInteractable()) return;
  focused_ = true;
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  onEndEdit.Raise(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
  if (e.button == InputButton::Left) ActivateInputField();
}

void InputField::OnSelect(BaseEventData& e) {
  Selectable::OnSelect(e);
  ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& e) {
  DeactivateInputField();
  Selectable::OnDeselect(e);
}

void InputField::OnSubmit(BaseEventData&) {
  if (focused_) DeactivateInputField();
  else ActivateInputField();
}

void InputField::OnUpdateSelected(BaseEventData& e) {
  if (!focused_ || readOnly) return;
  std::string t = text_;
  bool shift = false;
  for (int k = static_cast<int>(KeyCode::A); k <= static_cast<int>(KeyCode::Z); ++k)
    if (Input::GetKeyDown(static_cast<KeyCode>(k))) t += static_cast<char>(shift ? k - 32 : k);
  for (int k = static_cast<int>(KeyCode::Alpha0); k <= static_cast<int>(KeyCode::Alpha9); ++k)
    if (Input::GetKeyDown(static_cast<KeyCode>(k))) t += static_cast<char>(k);
  if (Input::GetKeyDown(KeyCode::Space)) t += ' ';
  if (Input::GetKeyDown(KeyCode::Backspace)) DropLastCharacter(t);
  SetText(t, true);
  if (Input::GetKeyDown(KeyCode::Return)) DeactivateInputField();
  // Marks the event used so that Process skips submit this frame; otherwise the Return that ended
  // the edit would reach OnSubmit and focus the field again.
  e.Use();
}

}  // namespace engine::ui
