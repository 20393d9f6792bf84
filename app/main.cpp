// The calculator's start-up: the application object, the one window, the
// message loop. With --screenshot FILE the window is drawn into FILE instead
// of being left open, --tab N (1 to 4) selects a tab first, as a click
// on it would, and --click BUTTON then clicks the button of that object name;
// tools/screenshot uses this. With --exit-after-first-paint the
// program quits once the window's first frame is painted, so that bench/run
// can time the start-up. --help prints the options, --version the version and
// --office-helper-path the word-processor helper that "Распечатать" runs,
// both without opening a window, so they answer without a display.
// --prices FILE prices by that price file instead of the configured one
// (prices.toml in the configuration folders) or the built-in list.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/exit_after_first_paint.h"
#include "app/form.h"
#include "app/placement.h"
#include "app/qt_translations.h"
#if !defined(_WIN32)
#include "platform/office_helper.h"
#endif
#include "prices/price_source.h"
#include "texts/version.h"
#include "texts/window_texts.h"

namespace {

struct ScreenshotRequest {
  const char* file = nullptr;
  int tab = 1;
  const char* button = nullptr;
};

// The file given with --prices, if any.
std::optional<std::filesystem::path> GivenPriceFile(int argc, char* argv[]) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--prices") == 0) {
      return std::filesystem::path(argv[i + 1]);
    }
  }
  return std::nullopt;
}

// Hands the window the prices in force, or the reason there are none.
void SetUpPrices(TForm1& form, const std::optional<std::filesystem::path>& given) {
  namespace prices = markcalc::prices;
  prices::PricesResult result = prices::LoadPrices(given, prices::ProcessEnvironment);
  if (const auto* error = std::get_if<prices::PriceFileError>(&result)) {
    std::fprintf(stderr, "markcalc: %s", error->Text().c_str());
    form.RefusePrices(markcalc::texts::PriceListRefusedText(error->Text()));
    return;
  }
  const prices::PricesInForce& inForce = std::get<prices::PricesInForce>(result);
  if (!inForce.BuiltIn()) {
    std::fprintf(stderr, "markcalc: prices: %s\n", inForce.Origin().c_str());
  }
  form.UsePrices(inForce.file.prices, inForce.InformationLine(), inForce.file.offerSettings);
}

ScreenshotRequest ReadScreenshotRequest(int argc, char* argv[]) {
  ScreenshotRequest request;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0) {
      request.file = argv[i + 1];
    } else if (std::strcmp(argv[i], "--tab") == 0) {
      request.tab = std::atoi(argv[i + 1]);
    } else if (std::strcmp(argv[i], "--click") == 0) {
      request.button = argv[i + 1];
    }
  }
  return request;
}

// What --help prints; the manual page (man markcalc) says more.
constexpr const char* Usage =
    "Usage: markcalc [--prices FILE] [Qt options]\n"
    "The price calculator's window.\n"
    "\n"
    "  --prices FILE            price by this price file (TOML) instead of prices.toml\n"
    "                           in the configuration folders or the built-in prices\n"
    "  --version                print the version and exit\n"
    "  --office-helper-path     print the path of the word-processor helper and exit\n"
    "  --screenshot FILE        draw the window into the PNG image FILE and exit\n"
    "  --tab N                  with --screenshot: select tab N (1 to 4) first\n"
    "  --exit-after-first-paint quit once the first frame is painted\n"
    "  -h, --help               print this help and exit\n";

}  // namespace

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(Usage, stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("markcalc %.*s\n", static_cast<int>(markcalc::Version.size()), markcalc::Version.data());
      return 0;
    }
#if !defined(_WIN32)
    if (std::strcmp(argv[i], "--office-helper-path") == 0) {
      const std::filesystem::path helper =
          markcalc::platform::FindOfficeHelper(markcalc::platform::ExecutableDir());
      if (helper.empty()) {
        std::fprintf(stderr, "markcalc: %s not found\n", markcalc::platform::OfficeHelperName);
        return 1;
      }
      std::printf("%s\n", helper.c_str());
      return 0;
    }
#endif
  }
  QApplication application(argc, argv);
  // The desktop matches the window to its desktop entry by this name (Wayland app id).
  QGuiApplication::setDesktopFileName(QString::fromUtf8(markcalc::ApplicationId.data(),
                                                        static_cast<qsizetype>(markcalc::ApplicationId.size())));
  markcalc::app::InstallQtTranslations(application);
  const ScreenshotRequest screenshot = ReadScreenshotRequest(argc, argv);

  TForm1 Form1;
  SetUpPrices(Form1, GivenPriceFile(argc, argv));
  markcalc::app::CentreOnDesktop(Form1);
  if (QCoreApplication::arguments().contains(QStringLiteral("--exit-after-first-paint"))) {
    Form1.installEventFilter(new ExitAfterFirstPaint(&Form1));
  }
  Form1.show();

  if (screenshot.file != nullptr) {
    if (screenshot.tab < 1 || screenshot.tab > Form1.PageControl1->count()) {
      std::fprintf(stderr, "markcalc: --tab takes 1 to %d\n", Form1.PageControl1->count());
      return 2;
    }
    Form1.PageControl1->setCurrentIndex(screenshot.tab - 1);
    if (screenshot.button != nullptr) {
      auto* button = Form1.findChild<QPushButton*>(QString::fromLatin1(screenshot.button));
      if (button == nullptr) {
        std::fprintf(stderr, "markcalc: no button %s\n", screenshot.button);
        return 2;
      }
      button->click();
    }
    QTimer::singleShot(200, &Form1, [&Form1, &screenshot] {
      const bool saved = Form1.grab().save(QString::fromLocal8Bit(screenshot.file));
      if (!saved) {
        std::fprintf(stderr, "markcalc: cannot write %s\n", screenshot.file);
      }
      QCoreApplication::exit(saved ? 0 : 1);
    });
  }
  return application.exec();
}
