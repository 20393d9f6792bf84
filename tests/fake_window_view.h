// A window view without a toolkit, for the presenter's tests: it holds each
// control's value, and raises an edit's change when the program sets another
// text, as the toolkits do. Its user actions (Change, Pick, Tick, Click) are
// what a person does in a real window.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "texts/utf8.h"
#include "window/controls.h"
#include "window/presenter.h"
#include "window/view.h"

namespace markcalc::testing {

inline std::size_t Index(window::Control control) { return static_cast<std::size_t>(control); }

// The controls' values, and what the window showed besides.
class FakeView : public window::WindowView {
 public:
  FakeView() {
    for (const window::ControlSpec& spec : window::Controls()) {
      texts_[Index(spec.id)] = spec.initialText;
      choices_[Index(spec.id)] = spec.initialChoice;
      ticks_[Index(spec.id)] = spec.initialTick;
    }
  }

  window::WindowPresenter* presenter = nullptr;

  std::string Text(window::Control control) const override {
    return control == window::Control::Memo ? memo : texts_[Index(control)];
  }
  void SetText(window::Control control, std::string_view text) override {
    if (texts_[Index(control)] == text) {
      return;
    }
    texts_[Index(control)] = std::string(text);
    carets_[Index(control)] = static_cast<int>(markcalc::Utf16(text).size());  // after the text, as the toolkits put it
    ++setTexts;
    presenter->Edited(control);
  }
  int Caret(window::Control control) const override { return carets_[Index(control)]; }
  void SetCaret(window::Control control, int caret) override { carets_[Index(control)] = caret; }
  int Choice(window::Control control) const override { return choices_[Index(control)]; }
  bool Ticked(window::Control control) const override { return ticks_[Index(control)]; }
  void ShowMemo(std::string_view text, window::MemoLines lines) override {
    memo = std::string(text);
    fixedPitch = lines;
  }
  void SetBusy(bool busy) override {
    this->busy = busy;
    busyLog.push_back(busy ? "busy" : "idle");
  }
  void ShowError(std::string_view message) override {
    errors.emplace_back(message);
    busyLog.push_back("error box");
  }
  std::optional<offer::BuyerDetails> AskBuyer(const offer::BuyerDetails& last) override {
    buyerAsked.push_back(last);
    return answerBuyer ? answerBuyer(last) : std::optional<offer::BuyerDetails>(last);
  }
  platform::WindowHandle Owner() const override { return 0x4711; }

  // ---- What a user does --------------------------------------------------------
  // The text an edit holds after the user's change, with the caret where the change ended.
  void Change(window::Control control, std::string text, int caret) {
    texts_[Index(control)] = std::move(text);
    carets_[Index(control)] = caret;
    presenter->Edited(control);
  }
  void Retype(window::Control control, const std::string& text) {
    Change(control, text, static_cast<int>(markcalc::Utf16(text).size()));
  }
  void Pick(window::Control control, int item) {
    if (choices_[Index(control)] != item) {
      choices_[Index(control)] = item;
      presenter->Chose(control);
    }
  }
  void Tick(window::Control control, bool ticked) {
    ticks_[Index(control)] = ticked;
    presenter->Chose(control);
  }
  void Click(window::Control control) { presenter->Clicked(control); }

  // "Value" as the control's kind takes it: an edit's text, a choice's item, a tick's "1" or "0".
  void Set(window::Control control, const std::string& value) {
    switch (window::Spec(control).kind) {
      case window::ControlKind::Edit:
        Retype(control, value);
        break;
      case window::ControlKind::Choice:
        Pick(control, std::stoi(value));
        break;
      case window::ControlKind::Tick:
        if (Ticked(control) != (value == "1")) {
          Tick(control, value == "1");
        }
        break;
      default:
        throw std::logic_error("cannot set " + std::string(window::Spec(control).objectName));
    }
  }

  // What the buyer's dialog answers; without it, OK on the details shown.
  std::function<std::optional<offer::BuyerDetails>(const offer::BuyerDetails&)> answerBuyer;
  std::vector<offer::BuyerDetails> buyerAsked;  // what each dialog showed

  std::string memo;
  window::MemoLines fixedPitch;
  bool busy = false;
  std::vector<std::string> busyLog;
  std::vector<std::string> errors;
  int setTexts = 0;

 private:
  std::array<std::string, window::ControlCount> texts_;
  std::array<int, window::ControlCount> carets_{};
  std::array<int, window::ControlCount> choices_{};
  std::array<bool, window::ControlCount> ticks_{};
};

}  // namespace markcalc::testing
