// The calculator window: a page control with one tab per product on the
// left, the result panel on the right and the bar of links along the bottom.
// Handlers only read controls, call the calculation core and write controls.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "actions/word_export.h"
#include "app/controls.h"
#include "calc/calculators.h"
#include "calc/frame.h"
#include "calc/price_breaks.h"
#include "calc/price_list.h"
#include "offer/offer.h"
#include "platform/desktop.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QPushButton;
class QStyle;
class QTabWidget;

class TForm1 : public QWidget {
 public:
  // `desktop` is what the outward actions reach; tests pass their own.
  explicit TForm1(QWidget* parent = nullptr, markcalc::platform::Desktop desktop = markcalc::platform::RealDesktop());

  using LabelledEdit = markcalc::app::LabelledEdit;
  using RadioGroup = markcalc::app::RadioGroup;
  using ClickLabel = markcalc::app::ClickLabel;
  using Memo = markcalc::app::Memo;

  // The prices the window quotes by, the line its information texts end with
  // (empty for the built-in list, which adds none), and the seller and terms
  // of its commercial offers (those of the same price list).
  void UsePrices(const markcalc::PriceList& prices, std::string informationLine,
                 markcalc::offer::OfferSettings offerSettings = markcalc::offer::BuiltInOfferSettings());
  // No prices at all: the memo shows `problem` now and on every calculation,
  // and nothing is priced.
  void RefusePrices(std::string problem);

  // ---- Controls -------------------------------------------------------------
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

  // ---- State of the last successful calculation -----------------------------
  // Empty until a calculation succeeds; a failed calculation leaves both as
  // they were. The order e-mail reads them. Declared in reverse of the order
  // they are released at exit: WordApp (declared last), the subject, the body.
  QString OrderBody;
  QString OrderSubject;

  // ---- Handlers; each receives the control that raised the event ------------
  void FormCreate(QObject* Sender);
  void PageControl1Change(QObject* Sender);

  // Keeps a size or quantity field digits-only, without leading zeros, never empty.
  void EditWidthLabelChange(QObject* Sender);
  // Filter the picture side, then derive the stencil side from it.
  void EditWidthPictureStencilChange(QObject* Sender);
  void EditHeightPictureStencilChange(QObject* Sender);

  // Field hints.
  void EditWidthLabelClick(QObject* Sender);
  void EditHeightLabelClick(QObject* Sender);
  void EditMassLabelClick(QObject* Sender);
  void EditMassMaketLabelClick(QObject* Sender);
  void EditWidthLentaClick(QObject* Sender);
  void EditLengthLentaClick(QObject* Sender);
  void EditWidthBirkaClick(QObject* Sender);
  void EditHeightBirkaClick(QObject* Sender);
  void EditMassBirkaClick(QObject* Sender);
  void EditWidthPictureStencilClick(QObject* Sender);
  void EditHeightPictureStencilClick(QObject* Sender);
  void EditWidthStencilClick(QObject* Sender);
  void EditHeightStencilClick(QObject* Sender);

  // Information texts.
  void ButtonLabelInfoClick(QObject* Sender);
  void ButtonLentaInfoClick(QObject* Sender);
  void ButtonBirkaInfoClick(QObject* Sender);
  void ButtonStencilInfoClick(QObject* Sender);

  // Calculations.
  void ButtonLabelCalcClick(QObject* Sender);
  void ButtonLentaCalcClick(QObject* Sender);
  void ButtonBirkaCalcClick(QObject* Sender);
  void ButtonStencilCalcClick(QObject* Sender);

  // "Тиражи": the calculation, with the order's price breaks between the
  // order summary and the description.
  void ButtonLabelBreaksClick(QObject* Sender);
  void ButtonLentaBreaksClick(QObject* Sender);
  void ButtonBirkaBreaksClick(QObject* Sender);

  // Descriptions of the chosen material or option.
  void RGLabelMaterialClick(QObject* Sender);
  void CBLabelLaminatClick(QObject* Sender);
  void RGLentaMaterialClick(QObject* Sender);
  void RGBirkaMaterialClick(QObject* Sender);
  void CBBirkaLuversClick(QObject* Sender);
  void RGStencilMaterialClick(QObject* Sender);

  // Outward actions: the word-processor export, the order e-mail and the links.
  void ButtonPrintClick(QObject* Sender);
  // Saves the commercial offer of the last successful calculation as a PDF
  // in the documents folder and opens it; nothing before a calculation.
  void ButtonOfferClick(QObject* Sender);
  void LabelZakazClick(QObject* Sender);
  void LabelKatalogClick(QObject* Sender);
  void LabelPricelistClick(QObject* Sender);
  void LabelKabelClick(QObject* Sender);
  void LabelTubeClick(QObject* Sender);
  void LabelGruzClick(QObject* Sender);
  void LabelDangerClick(QObject* Sender);
  void LabelStencilClick(QObject* Sender);

  // Hover styling shared by the eight labels of the link bar.
  void LabelKatalogMouseEnter(QObject* Sender);
  void LabelKatalogMouseLeave(QObject* Sender);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  using Handler = void (TForm1::*)(QObject*);

  void BuildLabelTab();
  void BuildTapeTab();
  void BuildTagTab();
  void BuildStencilTab();
  void BuildResultPanel();
  void BuildLinkBar();
  void SetTabOrder();
  void WireEvents();

  // Runs `handler` with `sender` whenever `signal` of `sender` fires.
  template <typename Sender, typename Signal>
  void Wire(Sender* sender, Signal signal, Handler handler);

  void ReadRegionalSettings();
  void ShowInMemo(std::string_view text);
  // Writes a successful quote into the result panel and the order state, or
  // the report of failed checks into the memo. True on success.
  bool ShowOutcome(const markcalc::Outcome& outcome, const markcalc::offer::ItemQuantity& quantity);

  // Shows a tab's information text, with the price list's line when it has one.
  void ShowInformation(std::string text);
  // False, with the problem in the memo, when there are no prices to quote by.
  bool PricesUsable();
  // What each tab's fields and selections hold.
  markcalc::LabelInput LabelTabInput() const;
  markcalc::TapeInput TapeTabInput() const;
  markcalc::TagInput TagTabInput() const;
  // Puts the table of price breaks into the memo of a quote shown by ShowOutcome.
  void ShowPriceBreaks(const markcalc::Quote& quote, const markcalc::PriceBreaks& breaks, markcalc::QuantityUnit unit,
                       std::int32_t entered);

  std::string decimalSeparator_;
  markcalc::PriceList prices_;
  markcalc::offer::OfferSettings offerSettings_ = markcalc::offer::BuiltInOfferSettings();
  std::string pricesLine_;
  std::string pricesProblem_;
  // The last successful calculation as a line of the commercial offer, with
  // the decimal symbol its amounts were written with.
  struct OfferLine {
    markcalc::offer::OfferItem item;
    std::string decimalSeparator;
  };
  std::optional<OfferLine> lastOfferLine_;
  QStyle* style_;  // the platform style with the window's few adjustments
  markcalc::platform::Desktop desktop_;
  // Holds WordApp, the word processor of the latest export.
  markcalc::actions::WordExport wordExport_{*desktop_.automation};
};
