// The calculator's start-up: the options, the application object, the one
// window, the message loop. With --screenshot FILE the window is drawn into
// FILE instead of being left open, --tab N (1 to 4) selects a tab first, as a
// click on it would, and --click BUTTON then clicks the button of that object
// name; tools/screenshot uses this. With --exit-after-first-paint the
// program quits once the window's first frame is painted, so that bench/run
// can time the start-up. --help prints the options, --version the version and
// --office-helper-path the word-processor helper that "Распечатать" runs,
// all without opening a window, so they answer without a display.
// --prices FILE prices by that price file instead of the configured one
// (prices.toml in the configuration folders) or the built-in list.
// The options are read by the same parser as markcalc-cli's, so that
// --prices=FILE and --prices FILE are one option everywhere; what the parser
// does not know (Qt's own options, such as -platform) is left to Qt.
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <CLI/CLI.hpp>

#include "app/exit_after_first_paint.h"
#include "app/form.h"
#include "app/placement.h"
#include "app/qt_translations.h"
#include "platform/desktop.h"
#if !defined(_WIN32)
#include "platform/office_helper.h"
#endif
#include "prices/price_source.h"
#include "problem/problem.h"
#include "texts/version.h"
#include "texts/window_texts.h"

namespace {

using markcalc::ExitUsage;

struct Options {
  std::optional<std::string> prices;
  std::optional<std::string> screenshot;
  int tab = 1;
  std::optional<std::string> click;
  bool exitAfterFirstPaint = false;
  bool officeHelperPath = false;
};

// Hands the window the prices in force, or the reason there are none.
void SetUpPrices(TForm1& form, const std::optional<std::string>& given) {
  namespace prices = markcalc::prices;
  std::optional<std::filesystem::path> file;
  if (given) {
    file = std::filesystem::path(*given);
  }
  const markcalc::Result<prices::PricesInForce> result = prices::LoadPrices(file, prices::ProcessEnvironment);
  if (!result) {
    std::fprintf(stderr, "markcalc: %s\n", result.error().message.c_str());
    form.RefusePrices(markcalc::texts::PriceListRefusedText(result.error().message));
    return;
  }
  const prices::PricesInForce& inForce = *result;
  if (!inForce.BuiltIn()) {
    std::fprintf(stderr, "markcalc: prices: %s\n", inForce.Origin().c_str());
  }
  form.UsePrices(inForce.file.prices, inForce.InformationLine(), inForce.file.offerSettings);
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
    "  --click BUTTON           with --screenshot: then click the button of that object name\n"
    "  --exit-after-first-paint quit once the first frame is painted\n"
    "  -h, --help               print this help and exit\n";

int WriteStandardOutput(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::perror("markcalc: cannot write the output");
    return ExitUsage;
  }
  return 0;
}

// Reads the options into `options`; an exit status when the program ends here.
std::optional<int> ReadOptions(int argc, char* argv[], Options& options) {
  CLI::App parser{"The price calculator's window.", "markcalc"};
  parser.allow_extras();  // Qt's own options
  parser.set_help_flag("-h,--help");
  parser.set_version_flag("--version", std::string(markcalc::Version));
  // "--prices --screenshot x" is a FILE left out, not a file called --screenshot.
  const auto notEmpty = [](const std::string& name) {
    if (name.empty()) {
      return std::string("the file name is empty");
    }
    if (name.starts_with("--")) {
      return "a FILE is missing before " + name + " (a file of that name is written ./" + name + ")";
    }
    return std::string();
  };
  parser.add_option("--prices", options.prices)->type_name("FILE")->check(notEmpty);
  parser.add_option("--screenshot", options.screenshot)->type_name("FILE")->check(notEmpty);
  parser.add_option("--tab", options.tab)->type_name("N");
  parser.add_option("--click", options.click)->type_name("BUTTON");
  parser.add_flag("--exit-after-first-paint", options.exitAfterFirstPaint);
  parser.add_flag("--office-helper-path", options.officeHelperPath);
  try {
    parser.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    return WriteStandardOutput(Usage);
  } catch (const CLI::CallForVersion&) {
    return WriteStandardOutput("markcalc " + std::string(markcalc::Version) + "\n");
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "markcalc: %s\nRun with --help for the options.\n", error.what());
    return ExitUsage;
  }
  // A misspelt option of ours is no Qt option; Qt's own begin with one dash.
  for (const std::string& extra : parser.remaining()) {
    if (extra.starts_with("--")) {
      std::fprintf(stderr, "markcalc: unknown option %s\nRun with --help for the options.\n", extra.c_str());
      return ExitUsage;
    }
  }
#if !defined(_WIN32)
  if (options.officeHelperPath) {
    const std::filesystem::path helper = markcalc::platform::FindOfficeHelper(markcalc::platform::ExecutableDir());
    if (helper.empty()) {
      std::fprintf(stderr, "markcalc: %s not found\n", markcalc::platform::OfficeHelperName);
      return 1;
    }
    return WriteStandardOutput(helper.string() + "\n");
  }
#endif
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  Options options;
  if (const std::optional<int> status = ReadOptions(argc, argv, options)) {
    return *status;
  }
  QApplication application(argc, argv);
  // The desktop matches the window to its desktop entry by this name (Wayland app id).
  QGuiApplication::setDesktopFileName(QString::fromUtf8(markcalc::ApplicationId.data(),
                                                        static_cast<qsizetype>(markcalc::ApplicationId.size())));
  markcalc::app::InstallQtTranslations(application);

  // The tabs the window does not open on are built once its first frame is
  // painted; a screenshot selects and clicks before that, so it builds all.
  TForm1 Form1(nullptr, markcalc::platform::RealDesktop(),
               options.screenshot ? TForm1::Building::Whole : TForm1::Building::OpeningPageFirst);
  SetUpPrices(Form1, options.prices);
  markcalc::app::CentreOnDesktop(Form1);
  if (options.exitAfterFirstPaint) {
    Form1.installEventFilter(new ExitAfterFirstPaint(&Form1));
  }
  Form1.show();

  if (options.screenshot) {
    if (options.tab < 1 || options.tab > Form1.PageControl1->count()) {
      std::fprintf(stderr, "markcalc: --tab takes 1 to %d\n", Form1.PageControl1->count());
      return ExitUsage;
    }
    Form1.PageControl1->setCurrentIndex(options.tab - 1);
    if (options.click) {
      auto* button = Form1.findChild<QPushButton*>(QString::fromStdString(*options.click));
      if (button == nullptr) {
        std::fprintf(stderr, "markcalc: no button %s\n", options.click->c_str());
        return ExitUsage;
      }
      button->click();
    }
    const std::string file = *options.screenshot;
    QTimer::singleShot(200, &Form1, [&Form1, file] {
      const bool saved = Form1.grab().save(QString::fromLocal8Bit(file.c_str()));
      if (!saved) {
        std::fprintf(stderr, "markcalc: cannot write %s\n", file.c_str());
      }
      QCoreApplication::exit(saved ? 0 : 1);
    });
  }
  return application.exec();
}
