// The calculator window in Qt: a thin view over the toolkit-free presenter
// (window/presenter.h). It builds its widgets from the one description of the
// controls (window/controls.h), forwards each widget's event to the presenter
// and lets the presenter read and write the widgets through WindowView. What
// is Qt's stays here: the look, the tab order, the wait cursor, the error box
// and the hover colour of the links.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/controls.h"
#include "calc/price_list.h"
#include "platform/desktop.h"
#include "terms/settings.h"
#include "window/controls.h"
#include "window/presenter.h"
#include "window/view.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QStyle;
class QTabWidget;

class TForm1 : public QWidget, private markcalc::window::WindowView {
 public:
  // How much of the window the constructor builds. `Whole`: every control and
  // the icon, for a caller that reaches into the controls at once (the tests,
  // --screenshot). `OpeningPageFirst`: the window's own controls, the tabs
  // and the page it opens on; the other pages' controls and the icon follow
  // right after the window's first frame is painted (or as soon as another
  // tab is selected), so that the window shows sooner. Either way the
  // finished window is the same: names, places, texts, tab order, events.
  enum class Building { Whole, OpeningPageFirst };

  // `desktop` is what the outward actions reach; tests pass their own.
  explicit TForm1(QWidget* parent = nullptr, markcalc::platform::Desktop desktop = markcalc::platform::RealDesktop(),
                  Building building = Building::Whole);
  ~TForm1() override;

  // Builds whatever OpeningPageFirst left for later; nothing once all is built.
  void BuildRest();
  bool Built() const { return built_; }

  using LabelledEdit = markcalc::app::LabelledEdit;
  using RadioGroup = markcalc::app::RadioGroup;
  using ClickLabel = markcalc::app::ClickLabel;
  using Memo = markcalc::app::Memo;

  // The prices the window quotes by, the line its information texts end with
  // (empty for the built-in list, which adds none), and the seller and terms
  // of its commercial offers (those of the same price list).
  void UsePrices(const markcalc::PriceList& prices, std::string informationLine,
                 markcalc::offer::OfferSettings offerSettings = markcalc::offer::BuiltInOfferSettings()) {
    presenter_.UsePrices(prices, std::move(informationLine), std::move(offerSettings));
  }
  // No prices at all: the memo shows `problem` now and on every calculation,
  // and nothing is priced.
  void RefusePrices(std::string problem) { presenter_.RefusePrices(std::move(problem)); }

  // The window's behaviour and state: the last order, the word processor.
  const markcalc::window::WindowPresenter& Presenter() const { return presenter_; }
  // The order e-mail's subject and summary of the last successful calculation.
  QString OrderSubject() const;
  QString OrderBody() const;

  // ---- Controls -------------------------------------------------------------
  // Named as their object names, the window's public face (accessibility,
  // tests, --click); built from window/controls.h.
  QTabWidget* PageControl1;

  QWidget* TabSheet1;
  QGroupBox* GroupBoxLabel1;
  LabelledEdit* EditWidthLabel;
  LabelledEdit* EditHeightLabel;
  LabelledEdit* EditMassLabel;
  LabelledEdit* EditMassMaketLabel;
  RadioGroup* RGLabelMaterial;
  QCheckBox* CBLabelLaminat;
  QPushButton* ButtonLabelInfo;
  QPushButton* ButtonLabelCalc;
  QPushButton* ButtonLabelBreaks;

  QWidget* TabSheet2;
  QGroupBox* GroupBoxLenta1;
  LabelledEdit* EditWidthLenta;
  LabelledEdit* EditLengthLenta;
  RadioGroup* RGLentaMaterial;
  RadioGroup* RGLentaFon;
  QPushButton* ButtonLentaInfo;
  QPushButton* ButtonLentaCalc;
  QPushButton* ButtonLentaBreaks;

  QWidget* TabSheet3;
  QGroupBox* GroupBoxBirka1;
  LabelledEdit* EditWidthBirka;
  LabelledEdit* EditHeightBirka;
  LabelledEdit* EditMassBirka;
  RadioGroup* RGBirkaMaterial;
  QCheckBox* CBBirkaColor;
  QCheckBox* CBBirkaLuvers;
  QPushButton* ButtonBirkaInfo;
  QPushButton* ButtonBirkaCalc;
  QPushButton* ButtonBirkaBreaks;

  QWidget* TabSheet4;
  QGroupBox* GroupBoxStencil1;
  LabelledEdit* EditWidthPictureStencil;
  LabelledEdit* EditHeightPictureStencil;
  QGroupBox* GroupBoxStencil2;
  LabelledEdit* EditWidthStencil;
  LabelledEdit* EditHeightStencil;
  RadioGroup* RGStencilMaterial;
  QPushButton* ButtonStencilInfo;
  QPushButton* ButtonStencilCalc;

  QGroupBox* GroupBoxOtvet;
  LabelledEdit* EditPrice1;
  LabelledEdit* EditPrice2;
  LabelledEdit* EditPrice3;
  LabelledEdit* EditWeight;
  QPushButton* ButtonPrint;
  QPushButton* ButtonOffer;
  ClickLabel* LabelDescription;
  Memo* MemoDescription;

  QFrame* Panel1;
  ClickLabel* LabelKatalog;
  ClickLabel* LabelPricelist;
  ClickLabel* LabelZakaz;
  ClickLabel* LabelKabel;
  ClickLabel* LabelTube;
  ClickLabel* LabelGruz;
  ClickLabel* LabelDanger;
  ClickLabel* LabelStencil;

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // ---- WindowView -------------------------------------------------------------
  std::string Text(markcalc::window::Control control) const override;
  void SetText(markcalc::window::Control control, std::string_view text) override;
  int Caret(markcalc::window::Control control) const override;
  void SetCaret(markcalc::window::Control control, int caret) override;
  int Choice(markcalc::window::Control control) const override;
  bool Ticked(markcalc::window::Control control) const override;
  void ShowMemo(std::string_view text, markcalc::window::MemoLines fixedPitch) override;
  void SetBusy(bool busy) override;
  void ShowError(std::string_view message) override;
  std::optional<markcalc::offer::BuyerDetails> AskBuyer(const markcalc::offer::BuyerDetails& last) override;
  markcalc::platform::WindowHandle Owner() const override;

  // Builds, styles and wires the controls not built yet; with `openingPageOnly`
  // those of the pages the window does not open on wait.
  void BuildControls(bool openingPageOnly);
  void NameControls();
  void SetTabOrder();
  void WireEvents(const markcalc::window::ControlSpec& spec);

  template <typename Kind>
  Kind* WidgetOf(markcalc::window::Control control) const;

  QStyle* style_;  // the platform style with the window's few adjustments
  // Each control's widget, by its Control value; null until it is built.
  std::array<QWidget*, markcalc::window::ControlCount> widgets_{};
  bool built_ = false;          // every control and the icon are there
  bool restQueued_ = false;     // BuildRest waits in the event queue
  markcalc::window::WindowPresenter presenter_;
};
