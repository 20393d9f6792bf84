// The window's behaviour as the Windows build computes it: the presenter over
// the fake view of the Linux tests, one case per kind of event, with the
// figures the Linux build shows. Prints each failed check and exits 1.
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "actions/order_mail.h"
#include "fake_automation.h"
#include "fake_window_view.h"
#include "recording_shell.h"
#include "texts/utf8.h"
#include "texts/window_texts.h"
#include "window/presenter.h"

namespace {

using markcalc::window::Control;

int failures = 0;

void Expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
  }
}

std::string Results(const markcalc::testing::FakeView& view) {
  return view.Text(Control::Price) + " " + view.Text(Control::WholesalePrice) + " " + view.Text(Control::Total) +
         " " + view.Text(Control::Weight);
}

}  // namespace

int main() {
  namespace testing = markcalc::testing;
  auto shell = std::make_unique<testing::RecordingShell>();
  auto host = std::make_unique<testing::FakeAutomationHost>();
  testing::RecordingShell* calls = shell.get();
  const auto log = host->log;
  markcalc::window::WindowEnvironment environment;
  environment.desktop = {std::move(shell), std::move(host)};
  environment.decimalSymbol = [] { return std::string(","); };
  environment.documentsFolder = [] { return std::filesystem::path("C:/Users/u/Documents"); };

  testing::FakeView view;
  markcalc::window::WindowPresenter presenter(view, std::move(environment));
  view.presenter = &presenter;
  presenter.Started();

  // A tab selected, a button clicked: the figures of the Linux build.
  const std::pair<int, const char*> defaults[] = {
      {0, "75 75 75 0,01"}, {1, "35 35 35 0,01"}, {2, "118 19 1900 1,25"}, {3, "208,75 208,75 208,75 0,03"}};
  for (const auto& [tab, figures] : defaults) {
    presenter.TabSelected(tab);
    Expect(Results(view) == figures, "tab " + std::to_string(tab) + ": " + Results(view));
  }
  view.Set(Control::LabelWidth, "289");
  view.Set(Control::LabelHeight, "343");
  view.Set(Control::LabelQuantity, "1534");
  view.Set(Control::LabelLayouts, "17");
  view.Pick(Control::LabelMaterial, 2);
  view.Tick(Control::LabelLaminate, true);
  view.Click(Control::LabelCalculate);
  Expect(Results(view) == "500,97 250,48 384243,05 136,85", "extended precision: " + Results(view));

  // An edit: the filter in UTF-16 units, the stencil side derived from the picture.
  view.Change(Control::TagQuantity, markcalc::Utf8(u"1\u0661\U0001F6002"), 4);
  Expect(view.Text(Control::TagQuantity) == "12" && view.Caret(Control::TagQuantity) == 1, "filter");
  view.Retype(Control::StencilPictureWidth, "601");
  Expect(view.Text(Control::StencilWidth) == "751", "stencil side " + view.Text(Control::StencilWidth));

  // A click into a field, a choice; the order e-mail and the print.
  view.Click(Control::TapeLength);
  Expect(view.memo == markcalc::texts::HintTapeLength, "hint");
  presenter.TabSelected(2);
  view.Click(Control::OrderLink);
  Expect(calls->calls.size() == 1 &&
             calls->calls[0].address == *markcalc::actions::OrderMailAddress(presenter.OrderSubject(),
                                                                              presenter.OrderBody()),
         "order e-mail");
  view.Click(Control::Print);
  Expect(log->typedTexts.size() == 1 && log->typedTexts[0] == markcalc::Utf16(view.memo), "print");

  std::printf("%s\n", failures == 0 ? "window behaviour: all checks passed" : "window behaviour: checks failed");
  return failures == 0 ? 0 : 1;
}
