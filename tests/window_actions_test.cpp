// The Qt window's outward actions: the link bar, "Распечатать" and "КП (PDF)",
// with a recording shell, a stand-in word processor, the real office bridge
// and the real offer document. What each action does with the window's state
// is tested on the presenter (window_behaviour_test.cpp).
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <signal.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <chrono>
#include <fstream>
#include <string>

#include <QProcess>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "actions/open_document.h"
#include "actions/web_links.h"
#include "app/form.h"
#include "fake_automation.h"
#include "platform/desktop.h"
#include "recording_shell.h"
#include "scoped_environment.h"
#include "temp_dir.h"
#include "texts/offer_texts.h"
#include "texts/window_captions.h"
#include "texts/settings.h"

namespace markcalc::testing {
namespace {

// The window with the stand-ins; the window owns them, the test watches.
struct WindowUnderTest {
  WindowUnderTest() {
    auto recordingShell = std::make_unique<RecordingShell>();
    auto fakeHost = std::make_unique<FakeAutomationHost>();
    shell = recordingShell.get();
    log = fakeHost->log;
    form = std::make_unique<TForm1>(nullptr, platform::Desktop{std::move(recordingShell), std::move(fakeHost)});
    form->show();
  }

  std::vector<std::string> Addresses() const {
    std::vector<std::string> addresses;
    for (const ShellCall& call : shell->calls) {
      addresses.push_back(call.address);
    }
    return addresses;
  }

  RecordingShell* shell;
  std::shared_ptr<AutomationLog> log;
  std::unique_ptr<TForm1> form;
};

// What "Распечатать" must leave alone when it cannot export.
struct WindowState {
  QString memo, price1, price2, price3, weight, subject, body;
  int tab;

  explicit WindowState(const TForm1& form)
      : memo(form.MemoDescription->Text()),
        price1(form.EditPrice1->text()),
        price2(form.EditPrice2->text()),
        price3(form.EditPrice3->text()),
        weight(form.EditWeight->text()),
        subject(form.OrderSubject()),
        body(form.OrderBody()),
        tab(form.PageControl1->currentIndex()) {}
  bool operator==(const WindowState&) const = default;
};

// Whether a process is gone (or only a zombie, which no longer runs).
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string fields;
  std::getline(stat, fields);
  const std::size_t end = fields.rfind(')');
  return !stat || end == std::string::npos || fields.substr(end + 2, 1) == "Z";
}

// What the window does while "Распечатать" waits on an office that stalls.
struct WhileWaiting {
  bool busyCursor = false;
  int paintsAfterUpdate = -1;
  QString boxText;
};

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint ? 1 : 0;
    return false;
  }
};

// Clicks "Распечатать" on a window driving the real office bridge, whose
// helper is the stand-in that stalls where MARKCALC_TEST_STALL says.
WhileWaiting PrintWithStallingOffice(TForm1& form) {
  WhileWaiting seen;
  PaintCounter counter;
  form.MemoDescription->installEventFilter(&counter);
  QTimer::singleShot(300, &counter, [&] {
    seen.busyCursor = QGuiApplication::overrideCursor() != nullptr &&
                      QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    counter.paints = 0;
    form.MemoDescription->update();
    QTimer::singleShot(200, &counter, [&] { seen.paintsAfterUpdate = counter.paints; });
  });
  // The error box of a failed call; it runs its own loop, so this timer fires in it.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      seen.boxText = box->text();
      box->close();
    }
  });
  timer.start(100);
  form.ButtonPrint->click();
  form.MemoDescription->removeEventFilter(&counter);
  return seen;
}

// A home whose documents folder has a Cyrillic name, as on a Russian desktop.
struct DocumentsFolder {
  DocumentsFolder() {
    home.Write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
    environment.Set("HOME", home.path().string());
    environment.Set("XDG_CONFIG_HOME", (home.path() / ".config").string());
    std::filesystem::create_directory(path);
  }

  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  TempDir home;
  ScopedEnvironment environment;
  std::filesystem::path path = home.path() / "Документы";
};

// The PDF's text as a reader extracts it, with its line breaks and runs of
// blanks as single blanks.
std::string PdfText(const std::filesystem::path& pdf) {
  QProcess pdftotext;
  pdftotext.start(QStringLiteral("pdftotext"), {QString::fromStdString(pdf.string()), QStringLiteral("-")});
  pdftotext.waitForFinished(60000);
  return QString::fromUtf8(pdftotext.readAllStandardOutput()).simplified().toStdString();
}

std::string Utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A result field's amount as the offer writes it ("1 234,50"), its no-break
// spaces as pdftotext gives them (blanks); `count` units of it.
std::string OfferMoney(const std::string& field, std::int64_t count = 1) {
  const std::string_view separator = field.find(',') != std::string::npos ? "," : ".";
  const std::string money = offer::MoneyText(offer::ReadAmount(field, separator).value_or(-1) * count);
  std::string blanks;
  for (std::size_t i = 0; i < money.size(); ++i) {
    const bool noBreakSpace = money.compare(i, 2, "\u00A0") == 0;
    blanks += noBreakSpace ? ' ' : money[i];
    i += noBreakSpace ? 1 : 0;
  }
  return blanks;
}

// Answers the buyer's dialog each time "КП (PDF)" opens it: types `details`
// (object name to text) and presses OK, or presses Escape. Counts the dialogs.
class BuyerDialogAnswerer {
 public:
  explicit BuyerDialogAnswerer(std::map<QString, QString> details = {}, bool cancel = false)
      : details_(std::move(details)), cancel_(cancel) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(20);
  }

  int dialogs = 0;
  std::map<QString, QString> shown;  // what the last dialog showed, by object name

 private:
  void Answer() {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || dialog->objectName() != QLatin1String("BuyerDialog")) {
      return;
    }
    ++dialogs;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>()) {
      shown[edit->objectName()] = edit->text();
      if (const auto detail = details_.find(edit->objectName()); detail != details_.end()) {
        edit->setText(detail->second);
      }
    }
    if (cancel_) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      dialog->accept();
    }
  }

  std::map<QString, QString> details_;
  bool cancel_;
  QTimer timer_;
};

}  // namespace

class WindowActionsTest : public QObject {
  Q_OBJECT

 private slots:
  void eachLinkOpensItsAddresses() {
    WindowUnderTest window;
    const struct {
      TForm1::ClickLabel* label;
      actions::WebLink link;
    } links[] = {
        // One link to the file area, one to the site; every link is tested on the presenter.
        {window.form->LabelKatalog, actions::WebLink::Katalog},
        {window.form->LabelStencil, actions::WebLink::Stencil},
    };
    for (const auto& entry : links) {
      window.shell->calls.clear();
      QTest::mouseClick(entry.label, Qt::LeftButton);
      QCOMPARE(window.Addresses(), actions::WebLinkAddresses(entry.link));
      for (const ShellCall& call : window.shell->calls) {
        QCOMPARE(call.owner, platform::NoOwnerWindow);
        QCOMPARE(call.show, platform::ShowCommand::Show);
      }
    }
  }

  void orderMailNeedsACalculationAndCarriesIt() {
    WindowUnderTest window;
    QTest::mouseClick(window.form->LabelZakaz, Qt::LeftButton);
    QVERIFY(window.shell->calls.empty());

    window.form->PageControl1->setCurrentWidget(window.form->TabSheet3);  // runs the tag calculation
    QTest::mouseClick(window.form->LabelZakaz, Qt::LeftButton);
    QCOMPARE(window.shell->calls.size(), 1u);
    const ShellCall& call = window.shell->calls.front();
    QCOMPARE(call.address, "mailto:" + std::string(OrderEmailAddress) +
                               "?subject=ЗАКАЗ БИРОК&body=Бирка (пластик 2мм, 100х100мм) - 100 шт.%0d%0dНЕ ЗАБУДЬТЕ "
                               "ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И ПРИСЛАТЬ ТЕХНИЧЕСКОЕ "
                               "ЗАДАНИЕ");
    QCOMPARE(call.owner, static_cast<platform::WindowHandle>(window.form->winId()));
    QCOMPARE(call.show, platform::ShowCommand::ShowNormal);
  }

  void printTypesTheMemoAsItIs() {
    WindowUnderTest window;
    window.form->ButtonBirkaCalc->click();
    window.form->ButtonPrint->click();
    QCOMPARE(window.log->typedTexts, std::vector<std::u16string>{window.form->MemoDescription->Text().toStdU16String()});
    QVERIFY(window.log->typedTexts.front().find(u"\r\n\r\n") != std::u16string::npos);
  }

  void anOfficeThatNeverStartsEndsTheExportAndLeavesNothingRunning() {
    TempDir dir;
    ScopedEnvironment environment;
    const std::string officePidFile = (dir.path() / "office.pid").string();
    environment.Set("MARKCALC_OFFICE_HELPER", STALLING_OFFICE_HELPER);
    environment.Set("MARKCALC_TEST_STALL", "start-up");
    environment.Set("MARKCALC_TEST_OFFICE_PID", officePidFile);
    environment.Set("MARKCALC_OFFICE_START_TIMEOUT_MS", "1500");
    TForm1 form(nullptr, platform::Desktop{std::make_unique<RecordingShell>(), platform::MakeAutomationHost()});
    form.show();
    form.ButtonBirkaCalc->click();
    const WindowState before(form);

    const WhileWaiting seen = PrintWithStallingOffice(form);

    QVERIFY(seen.busyCursor);
    QVERIFY2(seen.paintsAfterUpdate > 0, "the window did not paint while it waited");
    QCOMPARE(seen.boxText, QString());  // a failed start ends the export quietly
    QVERIFY(WindowState(form) == before);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    pid_t office = 0;
    std::ifstream(officePidFile) >> office;
    QVERIFY(office > 0);
    // Killed, it may take a moment to go.
    QTRY_VERIFY2_WITH_TIMEOUT(ProcessEnded(office), "the office that never started is still running", 5000);
  }

  void anOfficeCallWithoutAnswerIsShownInTheErrorBox() {
    ScopedEnvironment environment;
    environment.Set("MARKCALC_OFFICE_HELPER", STALLING_OFFICE_HELPER);
    environment.Set("MARKCALC_TEST_STALL", "TypeText");
    environment.Set("MARKCALC_OFFICE_CALL_TIMEOUT_MS", "1000");
    TForm1 form(nullptr, platform::Desktop{std::make_unique<RecordingShell>(), platform::MakeAutomationHost()});
    form.show();

    const WhileWaiting seen = PrintWithStallingOffice(form);

    QVERIFY(seen.busyCursor);
    QVERIFY2(seen.paintsAfterUpdate > 0, "the window did not paint while it waited");
    QVERIFY2(seen.boxText.contains(QStringLiteral("TypeText")), qPrintable(seen.boxText));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
  }

  void offerButtonNeedsACalculationThenSavesAndOpensItsOffer() {
    DocumentsFolder documents;
    BuyerDialogAnswerer answerer;
    WindowUnderTest window;
    const QString welcome = window.form->MemoDescription->Text();
    window.form->ButtonOffer->click();
    QVERIFY(window.shell->calls.empty());
    QVERIFY(documents.Files().empty());
    QCOMPARE(window.form->MemoDescription->Text(), welcome);

    window.form->PageControl1->setCurrentWidget(window.form->TabSheet3);  // runs the tag calculation
    const std::string summary = window.form->OrderBody().simplified().toStdString();
    const std::string price = window.form->EditPrice2->text().toStdString();
    const std::string total = window.form->EditPrice3->text().toStdString();
    // A calculation that fails its checks leaves the offer to the last good one.
    window.form->EditWidthLabel->setText(QStringLiteral("5"));
    window.form->PageControl1->setCurrentWidget(window.form->TabSheet1);  // fails its checks
    const QString report = window.form->MemoDescription->Text();

    window.form->ButtonOffer->click();
    window.form->ButtonOffer->click();
    QCOMPARE(answerer.dialogs, 2);  // none before the calculation

    const std::vector<std::filesystem::path> files = documents.Files();
    QCOMPARE(files.size(), 2u);  // the second click never overwrites the first offer
    QCOMPARE(window.shell->calls.size(), 2u);
    std::set<std::string> opened, saved;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const ShellCall& call = window.shell->calls[i];
      QCOMPARE(call.owner, static_cast<platform::WindowHandle>(window.form->winId()));
      QCOMPARE(call.show, platform::ShowCommand::ShowNormal);
      opened.insert(call.address);
      saved.insert(actions::DocumentAddress(Utf8Path(files[i])));
    }
    QCOMPARE(opened, saved);
    QVERIFY(Utf8Path(files[0].filename()).starts_with(std::string(OfferNumberPrefix)));
    QVERIFY(Utf8Path(files[0].filename()).ends_with(".pdf"));
    const std::string text = PdfText(files[0]);
    QVERIFY2(text.find(summary) != std::string::npos, text.c_str());
    QVERIFY(text.find(OfferMoney(price)) != std::string::npos);
    // The offer's sum is its quantity (a hundred tags) times the price.
    QVERIFY(!total.empty());
    QVERIFY(text.find(std::string(texts::OfferTotal) + ": " + OfferMoney(price, 100)) != std::string::npos);
    QCOMPARE(window.form->MemoDescription->Text(), report);
  }

  void offerIsMadeWithTheSellerAndTermsOfThePriceListInForce() {
    DocumentsFolder documents;
    BuyerDialogAnswerer answerer(std::map<QString, QString>{{QStringLiteral("EditBuyerName"), QString::fromUtf8("ООО «Ромашка»")}});
    WindowUnderTest window;
    PriceList prices;
    prices.tag.orderFee = 300;
    offer::OfferSettings settings = offer::BuiltInOfferSettings();
    settings.shop.name = "ООО \"Метки и знаки\"";
    settings.terms = {.vat = offer::VatMode::None, .vatRatePercent = 0, .validDays = 45, .numberPrefix = "МЗ-"};
    window.form->UsePrices(prices, "", settings);
    window.form->ButtonBirkaCalc->click();
    const std::string total = window.form->EditPrice3->text().toStdString();
    const std::string price = window.form->EditPrice2->text().toStdString();
    window.form->ButtonOffer->click();

    const std::vector<std::filesystem::path> files = documents.Files();
    QCOMPARE(files.size(), 1u);
    QVERIFY(Utf8Path(files[0].filename()).starts_with("МЗ-"));
    const std::string text = PdfText(files[0]);
    for (const std::string& piece :
         {std::string(texts::OfferSeller) + settings.shop.name, std::string(texts::OfferTotal) + ": " + OfferMoney(price, 100),
          std::string(texts::OfferNoVat), std::string("ООО «Ромашка»"),
          std::string(texts::OfferValidUntil) + offer::DottedDate(offer::AddDays(offer::LocalMinuteNow().date, 45))}) {
      QVERIFY2(text.find(piece) != std::string::npos, (piece + "\n" + text).c_str());
    }
    const std::string builtInTotal = [] {
      WindowUnderTest builtIn;
      builtIn.form->ButtonBirkaCalc->click();
      return builtIn.form->EditPrice3->text().toStdString();
    }();
    QVERIFY(total != builtInTotal);  // priced by the same list
  }

  // The buyer's dialog: captioned, named and explained fields, Escape cancels
  // the offer, and what was typed is shown again for the session's next offer.
  void theBuyersDialogAsksAndRemembers() {
    DocumentsFolder documents;
    WindowUnderTest window;
    window.form->ButtonBirkaCalc->click();
    QStringList names, captions, problems;
    QString title, afterName;
    // Looked at while the dialog runs, checked once it has gone.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        problems << QStringLiteral("no dialog");
        return;
      }
      title = dialog->windowTitle();
      for (QLabel* label : dialog->findChildren<QLabel*>()) {
        auto* edit = qobject_cast<QLineEdit*>(label->buddy());
        if (edit == nullptr || edit->accessibleName() != label->text() ||
            edit->toolTip() != QString::fromUtf8(texts::TooltipBuyerDetail.data()) || !edit->text().isEmpty()) {
          problems << label->text();
          continue;
        }
        names << edit->objectName();
        captions << label->text();
      }
      // Tab goes from one field to the next, in the order they stand.
      auto* first = dialog->findChild<QLineEdit*>(QStringLiteral("EditBuyerName"));
      QWidget* next = first != nullptr ? first->nextInFocusChain() : nullptr;
      while (next != nullptr && next != first && !(next->focusPolicy() & Qt::TabFocus)) {
        next = next->nextInFocusChain();
      }
      afterName = next != nullptr ? next->objectName() : QString();
      if (auto* inn = dialog->findChild<QLineEdit*>(QStringLiteral("EditBuyerInn"))) {
        QTest::keyClicks(inn, QStringLiteral("7707083893"));
      }
      QTest::keyClick(dialog, Qt::Key_Escape);
    });
    window.form->ButtonOffer->click();
    QCOMPARE(problems, QStringList());
    QCOMPARE(title, QString::fromUtf8(texts::BuyerDialogTitle.data()));
    QCOMPARE(names, (QStringList{"EditBuyerName", "EditBuyerInn", "EditBuyerKpp", "EditBuyerAddress", "EditBuyerContact"}));
    QCOMPARE(captions.size(), 5);
    QCOMPARE(afterName, QStringLiteral("EditBuyerInn"));
    QVERIFY(documents.Files().empty());  // cancelled
    QVERIFY(window.shell->calls.empty());

    {
      BuyerDialogAnswerer answerer(std::map<QString, QString>{
          {QStringLiteral("EditBuyerInn"), QStringLiteral("7707083893")},
          {QStringLiteral("EditBuyerContact"), QString::fromUtf8("Иванова Анна")}});
      window.form->ButtonOffer->click();
      QCOMPARE(answerer.dialogs, 1);
      QCOMPARE(answerer.shown[QStringLiteral("EditBuyerInn")], QString());  // a cancelled dialog is forgotten
    }
    QCOMPARE(documents.Files().size(), 1u);
    const std::string text = PdfText(documents.Files().front());
    QVERIFY2(text.find("7707083893") != std::string::npos && text.find("Иванова Анна") != std::string::npos,
             text.c_str());
    BuyerDialogAnswerer again({}, true);
    window.form->ButtonOffer->click();
    QCOMPARE(again.shown[QStringLiteral("EditBuyerInn")], QStringLiteral("7707083893"));
    QCOMPARE(again.shown[QStringLiteral("EditBuyerContact")], QString::fromUtf8("Иванова Анна"));
    QCOMPARE(documents.Files().size(), 1u);
  }

  void offerThatCannotBeWrittenIsToldInTheMemoWithItsPath() {
    DocumentsFolder documents;
    BuyerDialogAnswerer answerer;
    std::filesystem::remove(documents.path);
    WindowUnderTest window;
    window.form->ButtonBirkaCalc->click();
    window.form->ButtonOffer->click();
    QVERIFY(window.shell->calls.empty());
    const QString memo = window.form->MemoDescription->Text();
    QVERIFY2(memo.startsWith(QString::fromUtf8(texts::OfferWriteFailed.data(),
                                               static_cast<qsizetype>(texts::OfferWriteFailed.size()))),
             qPrintable(memo));
    QVERIFY2(memo.contains(QString::fromStdU16String(documents.path.u16string())), qPrintable(memo));
    QVERIFY(!std::filesystem::exists(documents.path));
  }

  void aFailureWhileTypingIsShownInTheErrorBox() {
    WindowUnderTest window;
    window.log->failingCall = ".TypeText(1)";
    QString shownMessage;
    QTimer::singleShot(0, [&shownMessage] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shownMessage = box->text();
        box->close();
      }
    });

    window.form->ButtonPrint->click();

    QVERIFY2(shownMessage.contains(QStringLiteral("TypeText")), qPrintable(shownMessage));
    QCOMPARE(window.log->liveObjects, 1);  // WordApp alone; the selection was released
  }
};

}  // namespace markcalc::testing

QTEST_MAIN(markcalc::testing::WindowActionsTest)
#include "window_actions_test.moc"
