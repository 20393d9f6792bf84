// The register of offers with many offers in it, on SQLite (a file in the
// temporary folder) and on PostgreSQL (a server of its own started for the
// run, every commit flushed to disk, reached over TCP on the loopback as a
// server on another machine would be):
//
// - the newest page and a page deep in the list, and searches of every kind,
//   each repeated: milliseconds at the 50th, 95th and 99th percentile;
//   Beside the time on the wall clock, the CPU time each request took (the
//   benchmark's thread, and on PostgreSQL also the server process serving
//   it): on a machine that other work keeps busy, the wall clock's
//   percentiles show the waits for a CPU, the CPU times what the request costs.
// - issuing: the time Issue() adds to making the offer (the PDF of a 4-item
//   offer drawn inside `make`, and that drawing subtracted), with every
//   commit flushed to disk as the register runs, and for comparison with the
//   flush left to the system, which tells how much of it is the disk's.
//
//   register_bench [--offers 100000] [--pdf-bytes 20000] [--runs 200] [--issues 300] [--only sqlite|postgresql]
//
// Filling the register issues every offer through Issue() with the flush
// left to the system (the figures are taken after it is set back), buyers
// from 2000 names, one offer every ten minutes or so over two years.
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "calc/calculators.h"
#include "offer/document.h"
#include "offer/numbering.h"
#include "postgresql_cluster.h"
#include "register/register.h"

namespace {

using namespace markcalc;
using namespace markcalc::offer_register;
using Clock = std::chrono::steady_clock;

struct Settings {
  int offers = 100'000;
  std::size_t pdfBytes = 20'000;
  int runs = 200;
  int issues = 300;
  std::string only;
};

offer::Offer FourItemOffer() {
  LabelInput label;
  label.width = "289";
  label.height = "343";
  label.quantity = "10";
  label.layouts = "2";
  label.material = 2;
  label.laminate = true;
  TapeInput tape;
  tape.length = "25";
  TagInput tag;
  tag.quantity = "500";
  const StencilInput stencil;
  const auto item = [](const Outcome& outcome, const offer::ItemQuantity& quantity) {
    return offer::MakeOfferItem(std::get<Quote>(outcome), quantity);
  };
  offer::Offer offer;
  offer.date = offer::Date{std::chrono::year(2026), std::chrono::month(12), std::chrono::day(15)};
  offer.decimalSeparator = ",";
  offer.settings = offer::BuiltInOfferSettings();
  offer.items = {item(CalculateLabel(label, ","), offer::QuantityOf(label)),
                 item(CalculateTape(tape, ","), offer::QuantityOf(tape)),
                 item(CalculateTag(tag, ","), offer::QuantityOf(tag)),
                 item(CalculateStencil(stencil, ","), offer::QuantityOf(stencil))};
  return offer;
}

constexpr std::string_view FourOrders =
    "{\"product\": \"label\", \"width\": 289, \"height\": 343, \"quantity\": 10, \"layouts\": 2, \"material\": 2, "
    "\"laminate\": true}\n{\"product\": \"tape\", \"length\": 25}\n{\"product\": \"tag\", \"quantity\": 500}\n"
    "{\"product\": \"stencil\"}\n";

const std::vector<std::string>& BuyerNames() {
  static const std::vector<std::string> names = [] {
    const char* forms[] = {"ООО «", "АО «", "ИП ", "ООО \"", "Завод "};
    const char* words[] = {"Ромашка", "Василёк", "Север",  "Маркировка", "Техснаб", "Энергия", "Вектор", "Семёнов",
                           "Stroy",   "Альфа",   "Гранит", "Восток",     "Кабель",  "Промресурс"};
    std::vector<std::string> made;
    for (int index = 0; made.size() < 2000; ++index) {
      const std::string form = forms[index % 5];
      std::string name = form + words[index % 14] + "-" + std::to_string(index);
      if (form.back() == '\xAB') {  // «
        name += "»";
      } else if (form.back() == '"') {
        name += "\"";
      }
      made.push_back(name);
    }
    return made;
  }();
  return names;
}

std::string Inn(int buyer) {
  std::string digits = std::to_string(7700000000LL + buyer * 7919LL);
  return digits.substr(0, 10);
}

// Bytes that compress no better than a PDF's deflated streams.
std::string PdfLike(std::size_t size, std::mt19937_64& random) {
  std::string bytes = "%PDF-1.7\n";
  while (bytes.size() < size) {
    const std::uint64_t word = random();
    bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
  }
  bytes.resize(size);
  return bytes;
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const std::size_t index = static_cast<std::size_t>(std::max(1.0, std::ceil(share * values.size()))) - 1;
  return values[std::min(index, values.size() - 1)];
}

// Wall-clock and CPU milliseconds of each run.
struct Times {
  std::vector<double> wall;
  std::vector<double> cpu;
};

void Row(std::string_view what, const Times& times, std::string_view note = {}) {
  std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %s |\n", std::string(what).c_str(),
              Percentile(times.wall, 0.5), Percentile(times.wall, 0.95), Percentile(times.wall, 0.99),
              Percentile(times.cpu, 0.5), Percentile(times.cpu, 0.95), std::string(note).c_str());
  std::fflush(stdout);
}

// CPU time so far of this thread and, when `server` is a process, of that
// process too (the scheduler's own count, in nanoseconds).
class CpuClock {
 public:
  explicit CpuClock(int server = 0) : server_(server) {}
  double Milliseconds() const {
    timespec own{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &own);
    double ms = own.tv_sec * 1e3 + own.tv_nsec / 1e6;
    if (server_ > 0) {
      std::ifstream schedstat("/proc/" + std::to_string(server_) + "/schedstat");
      double nanoseconds = 0;
      schedstat >> nanoseconds;
      ms += nanoseconds / 1e6;
    }
    return ms;
  }

 private:
  int server_;
};

Times Timed(int runs, const CpuClock& cpu, const std::function<void(int run)>& work) {
  Times times;
  for (int run = 0; run < runs; ++run) {
    const double cpuStart = cpu.Milliseconds();
    const auto start = Clock::now();
    work(run);
    times.wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    times.cpu.push_back(cpu.Milliseconds() - cpuStart);
  }
  return times;
}

template <class T>
T Must(Result<T> result) {
  if (!result) {
    std::cerr << "register_bench: " << result.error().message << "\n";
    std::exit(1);
  }
  return std::move(result).value();
}

// Every commit flushed (the register's own setting), or left to the system.
void SetFlush(const Register& r, bool flushed) {
  Database::Lease lease = Must(r.database->Borrow());
  const char* setting = r.database->dialect() == Dialect::Sqlite
                            ? (flushed ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = OFF")
                            : (flushed ? "SET synchronous_commit = on" : "SET synchronous_commit = off");
  Must(lease->Execute(setting));
}

void Measure(const std::string& title, const std::string& url, const Settings& settings) {
  // Two years of offers, the clock moving on with each.
  std::atomic<std::int64_t> now{std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::year(2025) / 1 / 1))
                                    .time_since_epoch()
                                    .count()};
  RegisterOptions options;
  options.database.clock = [&now] { return std::chrono::sys_seconds(std::chrono::seconds(now.load())); };
  const Register r = Must(OpenRegister(url, options));
  const offer::Offer sample = FourItemOffer();
  const offer::OfferFigures figures = Must(offer::Figure(sample));
  std::mt19937_64 random(20261215);

  // Filled by one thread, so that Issue() takes the one connection whose flush was set.
  SetFlush(r, false);
  const auto fillStart = Clock::now();
  const std::int64_t step = 2 * 365 * 24 * 3600 / settings.offers;
  for (int index = 0; index < settings.offers; ++index) {
    now += step;
    const int buyer = static_cast<int>(random() % BuyerNames().size());
    const int year = static_cast<int>(std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(
                                          std::chrono::sys_seconds(std::chrono::seconds(now.load())))).year());
    Must(r.offers.Issue({"КП-", year, static_cast<Channel>(index % 4)}, [&](const std::string&) -> Result<OfferToRecord> {
      OfferToRecord record{{BuyerNames()[static_cast<std::size_t>(buyer)], Inn(buyer)},
                           std::string(FourOrders),
                           figures,
                           {"Прайс-лист 2026", "2026-01-01", std::string(64, 'c')},
                           PdfLike(settings.pdfBytes, random)};
      record.figures.totalWithVat = record.figures.total = 100'000 + static_cast<std::int64_t>(random() % 50'000'000);
      return record;
    }));
    if ((index + 1) % 10'000 == 0) {
      std::fprintf(stderr, "register_bench: %s: %d offers\n", title.c_str(), index + 1);
    }
  }
  const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();
  SetFlush(r, true);
  for (int status = 0; status < settings.offers / 100; ++status) {
    const std::string number = offer::SequentialNumber("КП-", 2026, 1 + random() % 40'000);
    Must(r.offers.SetStatus(number, OfferStatus::Accepted, "bench"));
  }

  std::printf("\n### %s: %d offers (filled in %.0f s, PDFs of %zu bytes)\n\n", title.c_str(), settings.offers,
              fillSeconds, settings.pdfBytes);
  // The connection the requests below take (one thread: always the same one)
  // is served on PostgreSQL by a process of its own.
  int server = 0;
  if (r.database->dialect() == Dialect::Postgresql) {
    Database::Lease lease = Must(r.database->Borrow());
    server = static_cast<int>(Must(OneRow(*lease, "SELECT pg_backend_pid()"))->Integer(0));
  }
  const CpuClock cpu(server);
  std::printf("| request (page of 50, newest first) | p50 ms | p95 ms | p99 ms | CPU p50 ms | CPU p95 ms | found |\n"
              "|---|---|---|---|---|---|---|\n");
  const std::int64_t newestId = Must(r.offers.Find({}, {1})).offers.at(0).id;
  std::size_t found = 0;
  const auto page = [&](const OfferFilter& filter, std::optional<std::int64_t> olderThan = {}) {
    found = Must(r.offers.Find(filter, {50, olderThan})).offers.size();
  };
  // (Timed first: the rows found are those of its last run.)
  Times times = Timed(settings.runs, cpu, [&](int) { page({}); });
  Row("the newest page", times, std::to_string(found));
  times = Timed(settings.runs, cpu, [&](int) { page({}, 1 + static_cast<std::int64_t>(random() % newestId)); });
  Row("a page anywhere in the list", times, std::to_string(found));
  const auto inMonth = [](int month) {
    return std::chrono::sys_seconds(std::chrono::sys_days(std::chrono::year(2026) / month / 1));
  };
  const struct {
    const char* what;
    OfferFilter filter;
  } searches[] = {
      {"buyer, a common word (\"ромашка\")", {.buyer = "ромашка"}},
      {"buyer, one of 2000 (\"Семенов-1701\")", {.buyer = "Семенов-1701"}},
      {"buyer, nobody (\"Незнакомец\")", {.buyer = "Незнакомец"}},
      {"number, whole", {.number = "КП-2026-0424"}},
      {"number, a part (\"6-0424\")", {.number = "6-0424"}},
      {"ИНН, whole", {.inn = Inn(1701)}},
      {"ИНН, its start (\"77000\")", {.inn = "77000"}},
      {"a month", {.issuedFrom = inMonth(3), .issuedBefore = inMonth(4)}},
      {"amounts 1000-1010 roubles", {.totalFrom = 100'000, .totalUpTo = 101'000}},
      {"status \"принято\"", {.status = OfferStatus::Accepted}},
      {"buyer and a month", {.buyer = "ромашка", .issuedFrom = inMonth(3), .issuedBefore = inMonth(4)}},
  };
  for (const auto& search : searches) {
    times = Timed(settings.runs, cpu, [&](int) { page(search.filter); });
    Row(search.what, times, std::to_string(found));
  }
  times = Timed(settings.runs, cpu, [&](int) {
    Must(r.offers.Fetch(offer::SequentialNumber("КП-", 2026, 1 + random() % 40'000)));
  });
  Row("one offer whole, with its PDF", times, "1");

  std::printf("\n| issuing a 4-item offer | p50 ms | p95 ms | p99 ms | CPU p50 ms | CPU p95 ms | |\n"
              "|---|---|---|---|---|---|---|\n");
  for (const bool flushed : {true, false}) {
    SetFlush(r, flushed);
    Times drawing;
    Times added;
    for (int run = 0; run < settings.issues; ++run) {
      now += 60;
      double drawn = 0;
      double drawnCpu = 0;
      const double cpuStart = cpu.Milliseconds();
      const auto start = Clock::now();
      Must(r.offers.Issue({"КП-", 2027, Channel::Page}, [&](const std::string& number) -> Result<OfferToRecord> {
        const double drawCpuStart = cpu.Milliseconds();
        const auto drawStart = Clock::now();
        offer::Offer offer = sample;
        offer.number = number;
        offer.customer = {"ООО «Ромашка»", "7707083893"};
        Result<offer::OfferFigures> figured = offer::Figure(offer);
        Result<std::string> pdf = offer::RenderOfferPdf(offer, *figured);
        drawn = std::chrono::duration<double, std::milli>(Clock::now() - drawStart).count();
        drawnCpu = cpu.Milliseconds() - drawCpuStart;
        return OfferToRecord{offer.customer, std::string(FourOrders), std::move(figured).value(),
                             {"Прайс-лист 2026", "2026-01-01", std::string(64, 'c')}, std::move(pdf).value()};
      }));
      const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      const double totalCpu = cpu.Milliseconds() - cpuStart;
      drawing.wall.push_back(drawn);
      drawing.cpu.push_back(drawnCpu);
      added.wall.push_back(total - drawn);
      added.cpu.push_back(totalCpu - drawnCpu);
    }
    if (flushed) {
      Row("making the offer (figures and PDF), inside `make`", drawing);
    }
    Row(flushed ? "added by the register, every commit flushed (as it runs)"
                : "added by the register, the flush left to the system (for comparison)",
        added, "target p99 < 5 ms");
  }
  SetFlush(r, true);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int index = 1; index + 1 < argc; index += 2) {
    const std::string option = argv[index];
    const std::string value = argv[index + 1];
    if (option == "--offers") {
      settings.offers = std::stoi(value);
    } else if (option == "--pdf-bytes") {
      settings.pdfBytes = std::stoul(value);
    } else if (option == "--runs") {
      settings.runs = std::stoi(value);
    } else if (option == "--issues") {
      settings.issues = std::stoi(value);
    } else if (option == "--only") {
      settings.only = value;
    } else {
      std::cerr << "usage: register_bench [--offers N] [--pdf-bytes N] [--runs N] [--issues N] [--only sqlite|postgresql]\n";
      return 2;
    }
  }
  if (settings.only != "postgresql") {
    std::string folder = (std::filesystem::temp_directory_path() / "markcalc-register-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
      std::cerr << "register_bench: no temporary folder\n";
      return 1;
    }
    Measure("SQLite (a file, WAL, synchronous=FULL)", "sqlite:" + folder + "/register.sqlite", settings);
    std::filesystem::remove_all(folder);
  }
  if (settings.only != "sqlite") {
    const auto cluster = markcalc::testing::PostgresqlCluster::Start({.durable = true, .tcp = true});
    cluster->CreateDatabase("bench");
    Measure("PostgreSQL 15 (TCP on the loopback, synchronous_commit=on)", cluster->TcpUrl("bench"), settings);
  }
  return 0;
}
