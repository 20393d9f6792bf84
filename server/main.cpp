// markcalc-server: quotes over HTTP with the calculators of the window and
// markcalc-cli, and serves the calculator page.
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <variant>

#include <CLI/CLI.hpp>

#include "offer/numbering.h"
#include "orders/decimal_symbol.h"
#include "platform/state_files.h"
#include "prices/price_source.h"
#include "problem/problem.h"
#include "server/service.h"
#ifdef MARKCALC_WITH_OFFER
#include "offer/document.h"
#endif
#include "texts/version.h"

namespace {

// "HOST:PORT", "[IPv6]:PORT" or ":PORT" (loopback).
bool ReadListenAddress(const std::string& text, markcalc::server::ServiceOptions& options) {
  // The last colon splits host from port, so an IPv6 address keeps its own colons: "[::1]:8080"
  // gives host "[::1]" and port "8080". Text with no colon, or ending in one (an empty port), is
  // refused.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon + 1 == text.size()) {
    return false;
  }
  std::string host = text.substr(0, colon);
  // Brackets are stripped only when both are present, so "[::1]" becomes "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  const std::string port = text.substr(colon + 1);
  // The port may have at most five characters, all of them digits, before stoi reads it. Signs and
  // blanks never reach stoi. "65536" passes the digit check and is then refused by the range. "0"
  // passes too; the help calls it any free port.
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      std::stoi(port) > 65535) {
    return false;
  }
  // An empty host, as in ":8080", means loopback.
  options.host = host.empty() ? "127.0.0.1" : host;
  options.port = std::stoi(port);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  markcalc::server::ServiceOptions options;
  options.decimalSeparator = markcalc::orders::EnvironmentDecimalSeparator();
  // At least two workers, even when hardware_concurrency gives 0 (unknown) or 1.
  options.threads = static_cast<int>(std::max(2U, std::thread::hardware_concurrency()));
  options.accessLog = &std::cerr;

  CLI::App app{
      "Quotes orders of marking labels, tape, tags and stencils over HTTP with the calculators of the markcalc\n"
      "window and markcalc-cli, and serves the calculator page at /. Keeps one file: the offers' numbers (--state-dir).",
      "markcalc-server"};
  app.set_version_flag("--version", "markcalc-server " + std::string(markcalc::Version), "Print the version and exit");
  std::string listen = "127.0.0.1:8080";
  double requestSeconds = 10;
  double idleSeconds = 5;
  double answerSeconds = 120;
  app.add_option("--listen", listen, "address and port to listen on; [::1]:8080 for IPv6, port 0 for any free port")
      ->type_name("HOST:PORT")
      ->capture_default_str();
  app.add_option("--threads", options.threads, "worker threads")->check(CLI::Range(1, 256))->capture_default_str();
  app.add_option("--max-connections", options.maxConnections,
                 "connections held at once (served, waiting or idle); more are answered 503")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  app.add_option("--decimal-separator", options.decimalSeparator,
                 "decimal symbol of the amounts; default: that of the locale (LC_ALL, LC_NUMERIC, LANG), "
                 "\".\" when the locale is not available")
      ->type_name("SEP")
      ->check([](const std::string& separator) {
        // The rule markcalc-cli follows.
        const markcalc::Result<std::string> symbol = markcalc::orders::ReadDecimalSymbol(separator);
        // The validator returns an empty string to accept the value, or the error text to show the
        // user.
        return symbol ? std::string() : symbol.error().message;
      });
  std::string pricesFile;
  app.add_option("--prices", pricesFile,
                 "price by this price file (TOML); default: prices.toml in $XDG_CONFIG_HOME/markcalc, then in "
                 "markcalc of each $XDG_CONFIG_DIRS folder (/etc/xdg), else the built-in prices; a file that "
                 "cannot be read stops the service from starting")
      ->type_name("FILE");
  app.add_option("--allow-origin", options.allowOrigin,
                 "let pages of this origin (https://shop.example) call the API from the browser; none by default")
      ->type_name("ORIGIN");
  app.add_option("--max-batch-bytes", options.batchLimit, "longest body of a batch or offer request; longer ones get 413")
      ->check(CLI::Range(std::size_t{1024}, std::size_t{1} << 30))
      ->capture_default_str();
  app.add_option("--request-timeout", requestSeconds,
                 "seconds a client has to send a request (and take a short answer)")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  app.add_option("--answer-timeout", answerSeconds, "seconds a client has to take the answer to a batch")
      ->check(CLI::Range(0.1, 86400.0))
      ->capture_default_str();
  app.add_option("--idle-timeout", idleSeconds, "seconds an idle keep-alive connection is kept open")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  std::string stateDir;
  app.add_option("--state-dir", stateDir,
                 "keep the offers' numbers in this folder; default: $STATE_DIRECTORY (systemd's StateDirectory=), "
                 "else $XDG_STATE_HOME/markcalc or ~/.local/state/markcalc")
      ->type_name("DIR");
  app.add_flag("--quiet", [&](std::int64_t) { options.accessLog = nullptr; }, "write no access log");
  // The benchmark's floor; not for production.
  app.add_flag("--bench-floor", options.benchFloor)->group("");
  try {
    app.parse(argc, argv);
    // The address is checked after parsing and thrown as a CLI validation error, so it takes the
    // same exit path as the parser's own errors.
    if (!ReadListenAddress(listen, options)) {
      throw CLI::ValidationError("--listen", "expected HOST:PORT, got " + listen);
    }
  } catch (const CLI::ParseError& error) {
    // exit() prints the help, the version or the error and returns a status. Help and version give
    // 0 and exit cleanly. Any other status becomes ExitUsage.
    const int status = app.exit(error);
    return status == 0 ? 0 : markcalc::ExitUsage;
  }
  // Seconds become milliseconds, with the fraction cut off: 0.1 becomes 100 ms. The checked ranges
  // keep every timeout at 100 ms or more.
  options.requestTimeout = std::chrono::milliseconds(static_cast<long>(requestSeconds * 1000));
  options.answerTimeout = std::chrono::milliseconds(static_cast<long>(answerSeconds * 1000));
  options.idleTimeout = std::chrono::milliseconds(static_cast<long>(idleSeconds * 1000));

  // A refused price file stops the start: a shop's site must never quote
  // from a list it did not mean.
  std::optional<std::filesystem::path> givenPrices;
  // A file is named only when --prices was given, even an empty one. Otherwise nullopt lets
  // LoadPrices search the folders in turn and then fall back to the built-in prices.
  if (app.count("--prices") > 0) {
    givenPrices = std::filesystem::path(pricesFile);  // an empty name is refused by the reading
  }
  markcalc::Result<markcalc::prices::PricesInForce> loaded =
      markcalc::prices::LoadPrices(givenPrices, markcalc::prices::ProcessEnvironment);
  if (!loaded) {
    std::cerr << loaded.error().message << "\nmarkcalc-server: the price list was refused; not starting\n";
    return markcalc::ExitUsage;
  }
  options.prices = std::move(loaded).value();

  // SIGTERM and SIGINT are taken by one thread, which stops the service; the
  // workers never see them. A client that goes away must not kill the process.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // The signals are blocked before the stopper and service.Run start any threads. Threads inherit
  // the mask, so no worker receives SIGTERM or SIGINT, and the stopper's sigwait takes them.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // A write to a socket the client has closed then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

#ifdef MARKCALC_WITH_OFFER
  // The offers' numbers: one sequence per year in the state folder, shared
  // by every request and every process that uses the folder.
  std::optional<std::filesystem::path> stateFolder;
  // Order of choice: --state-dir, then an absolute $STATE_DIRECTORY, then the user's state folder.
  if (!stateDir.empty()) {
    stateFolder = std::filesystem::path(stateDir);
  } else if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd != nullptr && systemd[0] == '/') {
    const std::string_view folders = systemd;  // systemd gives a colon-separated list; ours is the first
    stateFolder = std::filesystem::path(std::string(folders.substr(0, folders.find(':'))));
  } else {
    stateFolder = markcalc::platform::UserStateFolder();
  }
  // Without a folder, takeOfferNumber is left unset.
  if (!stateFolder) {
    std::cerr << "markcalc-server: no state folder (give --state-dir); offers are numbered from the minute\n";
  } else {
    // The folder is captured by value because the callable outlives this block.
    options.takeOfferNumber = [folder = *stateFolder](std::string_view prefix, int year) {
      return markcalc::offer::TakeOfferNumber(folder, prefix, year);
    };
  }
  // The PDF writer shares nothing between documents: each worker draws its own.
  options.renderOffer = [](const markcalc::offer::Offer& offer, const markcalc::offer::OfferFigures& figures) {
    return markcalc::offer::RenderOfferPdf(offer, figures);
  };
#endif
  markcalc::server::Service service(options);
  // Bind comes before Run, so the real port (the one the system chose for port 0) can be printed
  // before serving starts.
  const markcalc::Result<int> bound = service.Bind();
  if (!bound) {
    std::cerr << "markcalc-server: " << bound.error().message << '\n';
    return markcalc::ExitStatus(bound.error());
  }
  const int port = *bound;
  // A colon in the host marks an IPv6 address, which the URL needs in brackets.
  const bool ipv6 = options.host.find(':') != std::string::npos;
  std::cerr << "markcalc-server: listening on http://" << (ipv6 ? "[" : "") << options.host << (ipv6 ? "]" : "")
            << ':' << port << "/" << std::endl;
  std::cerr << "markcalc-server: prices: " << options.prices.Origin() << std::endl;

  // The first signal stops the service, which finishes the answers under
  // way for a short while; a second one ends the process at once.
  std::thread stopper([&service, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    std::cerr << "markcalc-server: stopping, finishing the requests in flight" << std::endl;
    service.Stop();
    sigwait(&stopSignals, &signal);
    std::cerr << "markcalc-server: stopped at once by a second signal" << std::endl;
    // _Exit skips destructors and atexit handlers. The status follows the shell's rule: SIGINT (2)
    // gives 130.
    std::_Exit(128 + signal);
  });
  stopper.detach();
  // Run blocks until Stop is called from the stopper, or until it fails.
  if (const markcalc::Result<void> served = service.Run(); !served) {
    std::cerr << "markcalc-server: " << served.error().message << '\n';
    return markcalc::ExitStatus(served.error());
  }
  std::cerr << "markcalc-server: stopped" << std::endl;
  return 0;
}
