// The register of offers against both of its databases: one suite, run on
// an SQLite file and on a PostgreSQL server of its own (postgresql_cluster.h),
// each case on a new empty database. Issuing, finding, statuses and the CSV
// export, the managers' accounts and sessions, the mail queue, then many
// threads and several processes issuing at once, and a process killed with
// SIGKILL while it issues.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "offer/document.h"
#include "offer/numbering.h"
#include "pdf_tools.h"
#include "postgresql_cluster.h"
#include "register/csv.h"
#include "register/register.h"
#include "register/schema.h"
#include "register/search_text.h"
#include "register/secrets.h"
#include "register_fixtures.h"
#include "temp_dir.h"

namespace markcalc::offer_register {
namespace {

using namespace std::chrono_literals;
using testing::RecordOf;
using testing::StandInPdf;

// 15 December 2026, 10:00 UTC.
const std::chrono::sys_seconds Morning =
    std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + std::chrono::hours(10);

testing::PostgresqlCluster& Cluster() {
  static const std::unique_ptr<testing::PostgresqlCluster> cluster = testing::PostgresqlCluster::Start();
  return *cluster;
}

std::string NewPostgresqlDatabase() {
  static int databases = 0;
  const std::string name = "register_" + std::to_string(++databases);
  Cluster().CreateDatabase(name);
  return Cluster().SocketUrl(name);
}

std::string Describe(const ::testing::TestParamInfo<Dialect>& info) {
  return info.param == Dialect::Sqlite ? "Sqlite" : "Postgresql";
}

template <class T>
T Value(Result<T> result) {
  if (!result) {
    throw std::runtime_error(result.error().message);
  }
  return std::move(result).value();
}

class RegisterTest : public ::testing::TestWithParam<Dialect> {
 protected:
  void SetUp() override {
    url_ = GetParam() == Dialect::Sqlite ? "sqlite:" + (folder_.path() / "register.sqlite").string()
                                         : NewPostgresqlDatabase();
    register_ = std::make_unique<Register>(Value(Open()));
  }

  Result<Register> Open(OpenOptions options = {}) {
    options.clock = [this] { return now_.load(); };
    return OpenRegister(url_, {std::move(options), LeastPasswordCost()});
  }

  // The offer of `buyer` for `kopecks`, numbered by the register.
  IssuedOffer IssueFor(const offer::BuyerDetails& buyer, std::int64_t kopecks, IssueRequest request = {"КП-", 2026}) {
    return Value(register_->offers.Issue(request, [&](const std::string& number) -> Result<OfferToRecord> {
      return RecordOf(number, buyer, kopecks);
    }));
  }

  std::vector<std::string> NumbersFound(const OfferFilter& filter) {
    std::vector<std::string> numbers;
    for (const OfferSummary& offer : Value(register_->offers.Find(filter, {MostOffersAPage})).offers) {
      numbers.push_back(offer.number);
    }
    return numbers;
  }

  std::string Csv(const OfferFilter& filter = {}) {
    std::string text;
    Value(register_->offers.ExportCsv(filter, [&text](std::string_view piece) { text += piece; }));
    return text;
  }

  testing::TempDir folder_;
  std::string url_;
  std::atomic<std::chrono::sys_seconds> now_{Morning};
  std::unique_ptr<Register> register_;
};

INSTANTIATE_TEST_SUITE_P(Databases, RegisterTest, ::testing::Values(Dialect::Sqlite, Dialect::Postgresql), Describe);

// ---- Issuing ---------------------------------------------------------------------

TEST_P(RegisterTest, NumbersAreConsecutivePerPrefixAndYearAndEachRecordHoldsTheWholeOffer) {
  const offer::BuyerDetails buyer{"ООО «Ромашка»", "7707083893", "770701001", "Москва, ул. Складская, 1",
                                  "Анна, +7 495 000-00-00"};
  EXPECT_EQ(IssueFor(buyer, 123450).number, "КП-2026-0001");
  EXPECT_EQ(IssueFor(buyer, 100).number, "КП-2026-0002");
  EXPECT_EQ(IssueFor(buyer, 100, {"КП-", 2027}).number, "КП-2027-0001");
  EXPECT_EQ(IssueFor(buyer, 100, {"Счёт-", 2026}).number, "Счёт-2026-0001");
  EXPECT_EQ(IssueFor(buyer, 100).number, "КП-2026-0003");

  const StoredOffer offer = Value(register_->offers.Fetch("КП-2026-0001")).value();
  const OfferToRecord made = RecordOf("КП-2026-0001", buyer, 123450);
  EXPECT_EQ(offer.summary.buyer, buyer);
  EXPECT_EQ(offer.summary.issuedAt, Morning);
  EXPECT_EQ(offer.summary.channel, Channel::Api);
  EXPECT_EQ(offer.summary.status, OfferStatus::New);
  EXPECT_EQ(offer.summary.total, 123450);
  EXPECT_EQ(offer.summary.vat, made.figures.vat);
  EXPECT_EQ(offer.summary.priceList, made.priceList);
  EXPECT_EQ(offer.orders, made.orders);
  EXPECT_EQ(offer.pdf, made.pdf);
  EXPECT_EQ(offer.summary.pdfSha256, Sha256Hex(made.pdf));
  EXPECT_TRUE(offer.history.empty());
  const nlohmann::json figures = nlohmann::json::parse(offer.figures);
  EXPECT_EQ(figures["total_with_vat"], 123450);
  EXPECT_EQ(figures["vat"], made.figures.vat);
  EXPECT_EQ(figures["valid_until"], "2026-12-25");
  ASSERT_EQ(figures["rows"].size(), 1u);
  EXPECT_EQ(figures["rows"][0]["summary"], "Бирки 100x50 мм, ПВХ");
  EXPECT_EQ(figures["rows"][0]["sum"], 123450);
  EXPECT_EQ(figures["total_lines"][0]["caption"], "Итого");

  EXPECT_FALSE(Value(register_->offers.Fetch("КП-2026-0099")).has_value());
}

TEST_P(RegisterTest, AnOfferThatCannotBeMadeTakesNoNumberAndLeavesNoRecord) {
  const Result<IssuedOffer> refused = register_->offers.Issue(
      {"КП-", 2026}, [](const std::string&) -> Result<OfferToRecord> { return ChecksFailed("items[0]: too wide"); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), ChecksFailed("items[0]: too wide"));
  EXPECT_TRUE(Value(register_->offers.Find({}, {})).offers.empty());
  EXPECT_EQ(IssueFor({"ООО «Ромашка»"}, 100).number, "КП-2026-0001");
}

TEST_P(RegisterTest, ANumberingThatMakesNoNumberIsRefusedBeforeAnythingIsTaken) {
  const struct {
    IssueRequest request;
    std::string says;
  } cases[] = {
      {{"КП-", 999}, "1000 to 9999"},
      {{"КП-", 10000}, "1000 to 9999"},
      {{std::string(60, 'x'), 2026}, "makes no offer number"},
      {{"КП\n", 2026}, "makes no offer number"},
      {{"КП-", 2026, Channel::Page, "КП-2026-0042"}, "no offer КП-2026-0042 to re-issue"},
  };
  for (const auto& c : cases) {
    bool made = false;
    const Result<IssuedOffer> refused =
        register_->offers.Issue(c.request, [&](const std::string& number) -> Result<OfferToRecord> {
          made = true;
          return RecordOf(number, {}, 100);
        });
    ASSERT_FALSE(refused) << c.request.prefix;
    EXPECT_EQ(refused.error().kind, ProblemKind::BadInput);
    EXPECT_NE(refused.error().message.find(c.says), std::string::npos) << refused.error().message;
    EXPECT_FALSE(made);
  }
  EXPECT_EQ(IssueFor({}, 100).number, "КП-2026-0001");
}

TEST_P(RegisterTest, NumberingGoesOnAfterNumbersGivenOutElsewhereAndNeverGoesBack) {
  Value(register_->offers.ContinueNumbering("КП-", 2026, 41));
  EXPECT_EQ(IssueFor({}, 100).number, "КП-2026-0042");
  Value(register_->offers.ContinueNumbering("КП-", 2026, 7));
  EXPECT_EQ(IssueFor({}, 100).number, "КП-2026-0043");
  EXPECT_FALSE(register_->offers.ContinueNumbering("КП-", 2026, 100'000'000));
}

TEST_P(RegisterTest, AReissueIsANewNumberThatNamesTheOldOne) {
  IssueFor({"ООО «Ромашка»"}, 100);
  const IssuedOffer again = IssueFor({"ООО «Ромашка»"}, 120, {"КП-", 2027, Channel::Page, "КП-2026-0001"});
  EXPECT_EQ(again.number, "КП-2027-0001");
  const StoredOffer offer = Value(register_->offers.Fetch(again.number)).value();
  EXPECT_EQ(offer.summary.reissueOf, "КП-2026-0001");
  EXPECT_EQ(offer.summary.channel, Channel::Page);
  EXPECT_EQ(Value(register_->offers.Fetch("КП-2026-0001"))->summary.reissueOf, "");
}

TEST_P(RegisterTest, TheRealDocumentIsKeptByteForByteAndReadsBackWithItsNumber) {
  std::string drawn;
  const IssuedOffer issued =
      Value(register_->offers.Issue({"КП-", 2026, Channel::Window}, [&](const std::string& number) -> Result<OfferToRecord> {
        OfferToRecord record = RecordOf(number, {"ИП Иванов"}, 5000);
        Result<std::string> pdf = offer::RenderOfferPdf(testing::OneItemOffer(number, record.buyer, 5000));
        if (!pdf) {
          return std::move(pdf).error();
        }
        record.pdf = drawn = std::move(pdf).value();
        return record;
      }));
  const StoredOffer offer = Value(register_->offers.Fetch(issued.number)).value();
  EXPECT_EQ(offer.pdf, drawn);
  const std::string text = testing::Words(testing::PdfText(offer.pdf));
  EXPECT_NE(text.find("Коммерческое предложение № КП-2026-0001"), std::string::npos) << text;
  EXPECT_NE(text.find("ИП Иванов"), std::string::npos) << text;
}

// ---- Finding -----------------------------------------------------------------------

TEST_P(RegisterTest, SearchesFindByNumberBuyerInnTimeAmountAndStatus) {
  struct Made {
    offer::BuyerDetails buyer;
    std::int64_t kopecks;
    std::chrono::hours after;
  };
  const Made made[] = {
      {{"ООО «Ромашка»", "7707083893"}, 100000, 0h},      // КП-2026-0001
      {{"ооо ромашка-плюс", "7707083893"}, 250000, 1h},   // 0002
      {{"ИП Семёнов", "500100732259"}, 5000, 24h},          // 0003
      {{"Semenov Ltd", ""}, 999999, 48h},                   // 0004
      {{"ИП СЕМЕНОВ", "500100732259"}, 100, 49h},           // 0005
      {{"Завод 100%_ресурс", "7736050003"}, 77700, 72h},  // 0006
      {{"Цех №5 [A*B?]", ""}, 1, 96h},                       // 0007
  };
  for (const Made& m : made) {
    now_ = Morning + m.after;
    IssueFor(m.buyer, m.kopecks);
  }
  ASSERT_TRUE(Value(register_->offers.SetStatus("КП-2026-0003", OfferStatus::Accepted, "anna")));

  const auto at = [](std::chrono::hours after) { return std::optional(Morning + after); };
  const struct {
    const char* what;
    OfferFilter filter;
    std::vector<std::string> found;
  } cases[] = {
      {"everything, newest first", {}, {"КП-2026-0007", "КП-2026-0006", "КП-2026-0005", "КП-2026-0004", "КП-2026-0003", "КП-2026-0002", "КП-2026-0001"}},
      {"a part of the number", {.number = "0002"}, {"КП-2026-0002"}},
      {"the number in small letters", {.number = "кп-2026-0005"}, {"КП-2026-0005"}},
      {"Cyrillic in any case", {.buyer = "РОМАШКА"}, {"КП-2026-0002", "КП-2026-0001"}},
      {"ё read as е, both ways", {.buyer = "семён"}, {"КП-2026-0005", "КП-2026-0003"}},
      {"Latin in any case", {.buyer = "SEMENOV"}, {"КП-2026-0004"}},
      {"% and _ are letters", {.buyer = "100%_"}, {"КП-2026-0006"}},
      {"% alone matches no name without one", {.buyer = "%"}, {"КП-2026-0006"}},
      {"*, ? and [ are letters", {.buyer = "[a*b?]"}, {"КП-2026-0007"}},
      {"* alone matches no name without one", {.buyer = "*"}, {"КП-2026-0007"}},
      {"shorter than an indexed part", {.buyer = "ип"}, {"КП-2026-0005", "КП-2026-0003"}},
      {"the whole ИНН", {.inn = "500100732259"}, {"КП-2026-0005", "КП-2026-0003"}},
      {"the start of the ИНН", {.inn = "7707"}, {"КП-2026-0002", "КП-2026-0001"}},
      {"the start of an entrepreneur's ИНН", {.inn = "50010"}, {"КП-2026-0005", "КП-2026-0003"}},
      {"wildcards in an ИНН are letters", {.inn = "7%"}, {}},
      {"wildcards in an ИНН are letters too", {.inn = "7*"}, {}},
      {"a day", {.issuedFrom = at(24h), .issuedBefore = at(48h)}, {"КП-2026-0003"}},
      {"from a time on", {.issuedFrom = at(48h)}, {"КП-2026-0007", "КП-2026-0006", "КП-2026-0005", "КП-2026-0004"}},
      {"amounts, both ends in", {.totalFrom = 5000, .totalUpTo = 100000}, {"КП-2026-0006", "КП-2026-0003", "КП-2026-0001"}},
      {"a status", {.status = OfferStatus::Accepted}, {"КП-2026-0003"}},
      {"conditions together", {.buyer = "семенов", .totalFrom = 1000}, {"КП-2026-0003"}},
      {"nothing", {.buyer = "Василёк"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumbersFound(c.filter), c.found) << c.what;
  }
}

TEST_P(RegisterTest, PagesRunNewestFirstAndStayPutWhileNewOffersAreIssued) {
  for (int index = 0; index < 7; ++index) {
    IssueFor({"ООО «Ромашка»"}, 100);
  }
  const OfferPage first = Value(register_->offers.Find({}, {3}));
  ASSERT_EQ(first.offers.size(), 3u);
  EXPECT_EQ(first.offers.front().number, "КП-2026-0007");
  ASSERT_TRUE(first.next);
  IssueFor({"ООО «Ромашка»"}, 100);  // a new offer on the first page does not shift the next ones
  const OfferPage second = Value(register_->offers.Find({}, {3, first.next}));
  ASSERT_EQ(second.offers.size(), 3u);
  EXPECT_EQ(second.offers.front().number, "КП-2026-0004");
  const OfferPage last = Value(register_->offers.Find({}, {3, second.next}));
  ASSERT_EQ(last.offers.size(), 1u);
  EXPECT_EQ(last.offers.front().number, "КП-2026-0001");
  EXPECT_FALSE(last.next);

  for (const std::size_t size : {std::size_t{0}, MostOffersAPage + 1}) {
    const Result<OfferPage> refused = register_->offers.Find({}, {size});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ProblemKind::BadInput);
  }
}

// ---- Statuses ----------------------------------------------------------------------

TEST_P(RegisterTest, AStatusChangeIsKeptWithWhoAndWhenAndAnUnchangedStatusIsNoChange) {
  IssueFor({"ООО «Ромашка»"}, 100);
  now_ = Morning + 1h;
  ASSERT_TRUE(Value(register_->offers.SetStatus("КП-2026-0001", OfferStatus::Sent, "anna")));
  now_ = Morning + 2h;
  ASSERT_TRUE(Value(register_->offers.SetStatus("КП-2026-0001", OfferStatus::Sent, "boris")));
  ASSERT_TRUE(Value(register_->offers.SetStatus("КП-2026-0001", OfferStatus::Rejected, "Борис Петров")));
  const StoredOffer offer = Value(register_->offers.Fetch("КП-2026-0001")).value();
  EXPECT_EQ(offer.summary.status, OfferStatus::Rejected);
  EXPECT_EQ(offer.history, (std::vector<StatusChange>{{OfferStatus::Sent, "anna", Morning + 1h},
                                                      {OfferStatus::Rejected, "Борис Петров", Morning + 2h}}));

  EXPECT_FALSE(Value(register_->offers.SetStatus("КП-2026-0002", OfferStatus::Sent, "anna")));
  for (const std::string_view who : {std::string_view(), std::string_view("anna\nboris")}) {
    const Result<bool> refused = register_->offers.SetStatus("КП-2026-0001", OfferStatus::Sent, who);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ProblemKind::BadInput);
  }
}

// ---- CSV ---------------------------------------------------------------------------

// The records of a CSV text as a spreadsheet reads them (';', quotes doubled, CR LF).
std::vector<std::vector<std::string>> ReadCsv(std::string_view text) {
  std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    std::string& field = records.back().back();
    if (quoted) {
      if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      records.back().emplace_back();
    } else if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      records.emplace_back(1);
      ++at;
    } else {
      field += c;
    }
  }
  records.pop_back();  // after the last record's end
  return records;
}

TEST_P(RegisterTest, TheCsvExportOpensInARussianSpreadsheetAsWritten) {
  ::setenv("TZ", "Europe/Moscow", 1);  // UTC+3, no summer time
  ::tzset();
  IssueFor({"ООО \"Ромашка\"; филиал", "7707083893", "770701001", " Москва ", "=HYPERLINK(\"http://x\")"}, 123450);
  now_ = Morning + 1h;
  IssueFor({"ИП Семёнов"}, 5, {"КП-", 2026, Channel::Cli, "КП-2026-0001"});
  ASSERT_TRUE(Value(register_->offers.SetStatus("КП-2026-0002", OfferStatus::Accepted, "anna")));

  const std::string text = Csv();
  ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  const auto records = ReadCsv(text.substr(3));
  ASSERT_EQ(records.size(), 3u) << text;
  EXPECT_EQ(records[0], (std::vector<std::string>{"Номер КП", "Дата", "Канал", "Покупатель", "ИНН", "КПП", "Адрес",
                                                  "Контактное лицо", "Сумма, руб.", "НДС, руб.", "Статус",
                                                  "Взамен КП", "Прайс-лист", "Прайс-лист действует с"}));
  const std::string vat = CsvAmount(RecordOf("", {}, 5).figures.vat);
  EXPECT_EQ(records[1], (std::vector<std::string>{"КП-2026-0002", "15.12.2026 14:00", "командная строка",
                                                  "ИП Семёнов", "", "", "", "", "0,05", vat, "принято", "КП-2026-0001",
                                                  "Прайс-лист декабрь 2026", "2026-12-01"}));
  EXPECT_EQ(records[2][3], "ООО \"Ромашка\"; филиал");
  EXPECT_EQ(records[2][6], " Москва ");
  EXPECT_EQ(records[2][7], "'=HYPERLINK(\"http://x\")");  // shown, never computed
  EXPECT_EQ(records[2][8], "1234,50");
  EXPECT_EQ(records[2][10], "новое");

  const auto filtered = ReadCsv(Csv({.buyer = "семенов"}).substr(3));
  ASSERT_EQ(filtered.size(), 2u);
  EXPECT_EQ(filtered[1][0], "КП-2026-0002");
}

// ---- The schema --------------------------------------------------------------------

TEST_P(RegisterTest, AnOlderRegisterIsBroughtUpToDateWithItsOffersAndANewerOneIsRefused) {
  // A register left at the first version, with an offer in it.
  url_ = GetParam() == Dialect::Sqlite ? "sqlite:" + (folder_.path() / "old.sqlite").string() : NewPostgresqlDatabase();
  {
    Register old = Value(Open({.schemaVersionLimit = 1}));
    EXPECT_EQ(old.database->schemaVersion(), 1);
    ASSERT_TRUE(old.offers.Issue({"КП-", 2026}, [](const std::string& number) -> Result<OfferToRecord> {
      return RecordOf(number, {"ООО «Ромашка»"}, 100);
    }));
  }
  {
    Register current = Value(Open());
    EXPECT_EQ(current.database->schemaVersion(), NewestSchemaVersion());
    EXPECT_TRUE(Value(current.offers.Fetch("КП-2026-0001")).has_value());
    Value(current.managers.Add("anna", "correct horse"));
    EXPECT_EQ(Value(current.managers.Names()), std::vector<std::string>{"anna"});
    // As a newer program would leave it.
    Database::Lease lease = Value(current.database->Borrow());
    Value(offer_register::Run(*lease, "UPDATE schema_version SET version = ?", {std::int64_t{NewestSchemaVersion() + 1}}));
  }
  const Result<Register> refused = Open();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ProblemKind::Unavailable);
  const std::string newer = std::to_string(NewestSchemaVersion() + 1);
  const std::string ours = std::to_string(NewestSchemaVersion());
  EXPECT_NE(refused.error().message.find("has schema version " + newer + ", newer than this program's " + ours),
            std::string::npos)
      << refused.error().message;
}

TEST(RegisterUrls, AUrlThatNamesNoRegisterIsRefusedAndNoMessageShowsAPassword) {
  const testing::TempDir folder;
  const struct {
    std::string url;
    ProblemKind kind;
    std::string says;
  } cases[] = {
      {"", ProblemKind::BadInput, "give sqlite:PATH or postgresql://"},
      {"mysql://root:hunter2@db/markcalc", ProblemKind::BadInput, "mysql://root:***@db/markcalc: not a register"},
      {"sqlite:", ProblemKind::BadInput, "names no file"},
      {"sqlite:" + (folder.path() / "no" / "such" / "folder" / "r.sqlite").string(), ProblemKind::Unavailable,
       "cannot be opened"},
      {"sqlite:" + folder.Write("text.txt", std::string(4096, 'x')).string(), ProblemKind::Unavailable,
       "file is not a database"},
      {"postgresql://markcalc:hunter2@127.0.0.1:1/markcalc?connect_timeout=2", ProblemKind::Unavailable,
       "postgresql://markcalc:***@127.0.0.1:1/markcalc?connect_timeout=2 cannot be reached"},
      {"postgres:///markcalc?host=/nonexistent&password=hunter2", ProblemKind::Unavailable,
       "postgres:///markcalc?host=/nonexistent&password=*** cannot be reached"},
  };
  for (const auto& c : cases) {
    const Result<Register> refused = OpenRegister(c.url);
    ASSERT_FALSE(refused) << c.url;
    EXPECT_EQ(refused.error().kind, c.kind) << c.url;
    EXPECT_NE(refused.error().message.find(c.says), std::string::npos) << refused.error().message;
    EXPECT_EQ(refused.error().message.find("hunter2"), std::string::npos) << refused.error().message;
  }
}

TEST(RegisterSearchText, FoldsLatinAndCyrillicCapitalsAndReadsYoAsYe) {
  const struct {
    std::string_view text;
    std::string_view folded;
  } cases[] = {
      {"ООО «РОМАШКА» Ltd", "ооо «ромашка» ltd"},
      {"Ёлка ёлка", "елка елка"},
      {"ЂЃЄЅІЇЈЉЊЋЌЎЏ", "ђѓєѕіїјљњћќўџ"},
      {"ҐҒӘӨҮҰҺ", "ґғәөүұһ"},
      {"Ӂ", "ӂ"},
      {"ΑΒΓ 123 %_", "ΑΒΓ 123 %_"},     // other scripts as they are
      {"\xC3\x28 \xFF", "\xC3\x28 \xFF"},  // invalid UTF-8 as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldedForSearch(c.text), c.folded) << c.text;
  }
}

// ---- Managers ----------------------------------------------------------------------

LoginAnswer LogIn(const Register& r, std::string_view name, std::string_view password, std::string_view address = "203.0.113.5") {
  return Value(r.managers.LogIn(name, password, address));
}

TEST_P(RegisterTest, AManagerLogsInToASessionEveryProcessKnowsAndLogsOut) {
  Value(register_->managers.Add("anna", "correct horse"));
  const LoginAnswer answer = LogIn(*register_, "anna", "correct horse");
  ASSERT_TRUE(std::holds_alternative<ManagerSession>(answer));
  const ManagerSession session = std::get<ManagerSession>(answer);
  EXPECT_EQ(session.manager, "anna");
  EXPECT_EQ(session.expiresAt, Morning + SessionLifetime);

  // Another process, its own connections.
  const Register other = Value(Open());
  const std::optional<ManagerSession> found = Value(other.managers.FindSession(session.token));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->manager, "anna");
  EXPECT_TRUE(ManagerAccounts::CsrfMatches(*found, session.csrf));
  EXPECT_FALSE(ManagerAccounts::CsrfMatches(*found, ""));
  EXPECT_FALSE(ManagerAccounts::CsrfMatches(*found, session.token));
  const ManagerSession second = std::get<ManagerSession>(LogIn(*register_, "anna", "correct horse"));
  EXPECT_NE(second.token, session.token);
  EXPECT_NE(second.csrf, session.csrf);
  EXPECT_FALSE(ManagerAccounts::CsrfMatches(*found, second.csrf));

  Value(other.managers.LogOut(session.token));
  EXPECT_FALSE(Value(register_->managers.FindSession(session.token)));
  EXPECT_TRUE(Value(register_->managers.FindSession(second.token)));
  EXPECT_FALSE(Value(register_->managers.FindSession("")));
  EXPECT_FALSE(Value(register_->managers.FindSession("not a token")));
}

TEST_P(RegisterTest, ASessionLastsFromItsLastUseAndEndsWithAPasswordChangeOrTheManager) {
  Value(register_->managers.Add("anna", "correct horse"));
  Value(register_->managers.Add("boris", "battery staple"));
  const ManagerSession anna = std::get<ManagerSession>(LogIn(*register_, "anna", "correct horse"));
  const ManagerSession boris = std::get<ManagerSession>(LogIn(*register_, "boris", "battery staple"));

  now_ = Morning + 7h;  // in use: renewed
  EXPECT_EQ(Value(register_->managers.FindSession(anna.token))->expiresAt, Morning + 7h + SessionLifetime);
  now_ = Morning + 14h;  // anna's renewed session lives on, boris's has ended
  EXPECT_TRUE(Value(register_->managers.FindSession(anna.token)));
  EXPECT_FALSE(Value(register_->managers.FindSession(boris.token)));

  const ManagerSession again = std::get<ManagerSession>(LogIn(*register_, "boris", "battery staple"));
  ASSERT_TRUE(Value(register_->managers.ChangePassword("anna", "new correct horse")));
  EXPECT_FALSE(Value(register_->managers.FindSession(anna.token)));
  EXPECT_TRUE(std::holds_alternative<WrongLogin>(LogIn(*register_, "anna", "correct horse")));
  EXPECT_TRUE(std::holds_alternative<ManagerSession>(LogIn(*register_, "anna", "new correct horse")));

  ASSERT_TRUE(Value(register_->managers.Remove("boris")));
  EXPECT_FALSE(Value(register_->managers.FindSession(again.token)));
  EXPECT_TRUE(std::holds_alternative<WrongLogin>(LogIn(*register_, "boris", "battery staple")));
  EXPECT_FALSE(Value(register_->managers.Remove("boris")));
  EXPECT_FALSE(Value(register_->managers.ChangePassword("boris", "whatever123")));
  EXPECT_EQ(Value(register_->managers.Names()), std::vector<std::string>{"anna"});
}

TEST_P(RegisterTest, AccountsRefuseWhatCannotBeANameOrAPassword) {
  Value(register_->managers.Add("anna", "correct horse"));
  const struct {
    std::string name;
    std::string password;
    std::string says;
  } cases[] = {
      {"anna", "another password", "exists already"},
      {"", "correct horse", "1 to 64 characters"},
      {"anna\nboris", "correct horse", "1 to 64 characters"},
      {std::string(65, 'a'), "correct horse", "1 to 64 characters"},
      {"boris", "пароль7", "at least 8 characters"},
      {"boris", std::string(1025, 'x'), "at most 1024 bytes"},
  };
  for (const auto& c : cases) {
    const Result<void> refused = register_->managers.Add(c.name, c.password);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().kind, ProblemKind::BadInput);
    EXPECT_NE(refused.error().message.find(c.says), std::string::npos) << refused.error().message;
    EXPECT_EQ(refused.error().message.find(c.password), std::string::npos);
  }
  Value(register_->managers.Add("Борис", "пароль12"));
  EXPECT_EQ(Value(register_->managers.Names()), (std::vector<std::string>{"anna", "Борис"}));
}

TEST_P(RegisterTest, WrongLoginsFromOneAddressAreSlowedAndASuccessClearsThem) {
  Value(register_->managers.Add("anna", "correct horse"));
  const std::string attacker = "198.51.100.7";
  for (int failure = 1; failure <= FreeLoginFailures; ++failure) {
    // A wrong password and an unknown name are told alike.
    const std::string name = failure % 2 == 0 ? "anna" : "nobody";
    EXPECT_TRUE(std::holds_alternative<WrongLogin>(LogIn(*register_, name, "guess" + std::to_string(failure), attacker)));
  }
  // Refused before the password is looked at, even the right one.
  const LoginAnswer slowed = LogIn(*register_, "anna", "correct horse", attacker);
  ASSERT_TRUE(std::holds_alternative<LoginSlowed>(slowed));
  EXPECT_EQ(std::get<LoginSlowed>(slowed).wait, FirstLoginWait);
  // Another address is not slowed; another process slows the same one.
  EXPECT_TRUE(std::holds_alternative<ManagerSession>(LogIn(*register_, "anna", "correct horse", "192.0.2.1")));
  const Register other = Value(Open());
  EXPECT_TRUE(std::holds_alternative<LoginSlowed>(LogIn(other, "anna", "correct horse", attacker)));

  // Each further failure doubles the wait.
  now_ = Morning + FirstLoginWait;
  EXPECT_TRUE(std::holds_alternative<WrongLogin>(LogIn(*register_, "anna", "guess", attacker)));
  now_ = Morning + FirstLoginWait + 1s;
  EXPECT_EQ(std::get<LoginSlowed>(LogIn(*register_, "anna", "correct horse", attacker)).wait, 2 * FirstLoginWait - 1s);
  now_ = Morning + 3 * FirstLoginWait;
  ASSERT_TRUE(std::holds_alternative<ManagerSession>(LogIn(*register_, "anna", "correct horse", attacker)));
  // Cleared by the success.
  EXPECT_TRUE(std::holds_alternative<WrongLogin>(LogIn(*register_, "anna", "guess", attacker)));
  EXPECT_TRUE(std::holds_alternative<ManagerSession>(LogIn(*register_, "anna", "correct horse", attacker)));
}

TEST_P(RegisterTest, NeitherAPasswordNorASessionTokenIsStoredAsItIs) {
  Value(register_->managers.Add("anna", "correct horse"));
  const ManagerSession session = std::get<ManagerSession>(LogIn(*register_, "anna", "correct horse"));
  Database::Lease lease = Value(register_->database->Borrow());
  const std::vector<Row> managers = Value(Rows(*lease, "SELECT password_hash FROM managers"));
  ASSERT_EQ(managers.size(), 1u);
  EXPECT_EQ(managers[0].Text(0).rfind("$argon2id$", 0), 0u) << managers[0].Text(0);
  EXPECT_EQ(managers[0].Text(0).find("correct horse"), std::string::npos);
  const std::vector<Row> sessions = Value(Rows(*lease, "SELECT token_hash FROM manager_sessions"));
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].Text(0), Sha256Hex(session.token));
  EXPECT_EQ(session.token.size(), 43u);
}

// ---- Mail --------------------------------------------------------------------------

MailMessage Message(std::string to = "buyer@example.org", std::string offer = {}) {
  return {std::move(to), "shop@example.org", "Коммерческое предложение", "Здравствуйте!\r\nКП во вложении.",
          std::move(offer)};
}

TEST_P(RegisterTest, AMessageIsQueuedClaimedAndSentWithItsAttachmentNamed) {
  IssueFor({"ООО «Ромашка»"}, 100);
  const auto queued = Value(register_->mail.Queue(Message("buyer@example.org", "КП-2026-0001"), "203.0.113.5"));
  ASSERT_TRUE(std::holds_alternative<std::int64_t>(queued));
  const std::int64_t id = std::get<std::int64_t>(queued);

  const std::vector<MailClaim> claims = Value(register_->mail.ClaimDue(10, 60s));
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].id, id);
  EXPECT_EQ(claims[0].attempt, 1);
  EXPECT_EQ(claims[0].message, Message("buyer@example.org", "КП-2026-0001"));
  EXPECT_TRUE(Value(register_->mail.ClaimDue(10, 60s)).empty());  // held by its claim
  EXPECT_EQ(Value(register_->mail.Find(id))->state, MailState::Sending);

  now_ = Morning + 5s;
  ASSERT_TRUE(Value(register_->mail.MarkSent(claims[0])));
  const QueuedMail sent = Value(register_->mail.Find(id)).value();
  EXPECT_EQ(sent.state, MailState::Sent);
  EXPECT_EQ(sent.sentAt, Morning + 5s);
  EXPECT_EQ(sent.attempts, 1);
  EXPECT_TRUE(Value(register_->mail.ClaimDue(10, 60s)).empty());
  EXPECT_FALSE(Value(register_->mail.Find(id + 1)));
}

TEST_P(RegisterTest, AFailedMessageIsTriedAgainLaterEachTimeLaterUntilItFailsForGood) {
  const std::int64_t id = std::get<std::int64_t>(Value(register_->mail.Queue(Message(), std::nullopt)));
  std::chrono::sys_seconds due = Morning;
  for (int attempt = 1; attempt <= MostMailAttempts; ++attempt) {
    now_ = due - 1s;
    EXPECT_TRUE(Value(register_->mail.ClaimDue(10, 60s)).empty()) << attempt;
    now_ = due;
    const std::vector<MailClaim> claims = Value(register_->mail.ClaimDue(10, 60s));
    ASSERT_EQ(claims.size(), 1u) << attempt;
    EXPECT_EQ(claims[0].attempt, attempt);
    ASSERT_TRUE(Value(register_->mail.MarkFailed(claims[0], "451 try again later", false)));
    due = now_.load() + MailRetryDelay(attempt);
  }
  const QueuedMail failed = Value(register_->mail.Find(id)).value();
  EXPECT_EQ(failed.state, MailState::Failed);
  EXPECT_EQ(failed.attempts, MostMailAttempts);
  EXPECT_EQ(failed.lastError, "451 try again later");
  now_ = due + 24h;
  EXPECT_TRUE(Value(register_->mail.ClaimDue(10, 60s)).empty());

  EXPECT_EQ(MailRetryDelay(1), FirstMailRetry);
  EXPECT_EQ(MailRetryDelay(2), 2 * FirstMailRetry);
  EXPECT_EQ(MailRetryDelay(30), LongestMailRetry);

  // A permanent refusal is not tried again.
  const std::int64_t refused = std::get<std::int64_t>(Value(register_->mail.Queue(Message(), std::nullopt)));
  const std::vector<MailClaim> claims = Value(register_->mail.ClaimDue(10, 60s));
  ASSERT_EQ(claims.size(), 1u);
  ASSERT_TRUE(Value(register_->mail.MarkFailed(claims[0], "550 no such user", true)));
  EXPECT_EQ(Value(register_->mail.Find(refused))->state, MailState::Failed);
}

TEST_P(RegisterTest, AClaimWhoseLeaseLapsedGoesToTheNextSenderAndSettlesNothing) {
  const std::int64_t id = std::get<std::int64_t>(Value(register_->mail.Queue(Message(), std::nullopt)));
  const MailClaim stalled = Value(register_->mail.ClaimDue(1, 60s)).at(0);
  now_ = Morning + 60s;
  const MailClaim next = Value(register_->mail.ClaimDue(1, 60s)).at(0);
  EXPECT_EQ(next.id, id);
  EXPECT_EQ(next.attempt, 2);
  EXPECT_FALSE(Value(register_->mail.MarkSent(stalled)));
  EXPECT_FALSE(Value(register_->mail.MarkFailed(stalled, "timeout", false)));
  EXPECT_TRUE(Value(register_->mail.MarkSent(next)));
  EXPECT_EQ(Value(register_->mail.Find(id))->state, MailState::Sent);
}

TEST_P(RegisterTest, MessagesPerClientAddressAreLimitedPerHourAndManagersAreNot) {
  for (int message = 1; message <= MailPerAddressAndHour; ++message) {
    now_ = Morning + std::chrono::minutes(message);
    EXPECT_TRUE(std::holds_alternative<std::int64_t>(Value(register_->mail.Queue(Message(), "203.0.113.5"))));
  }
  now_ = Morning + 30min;
  const auto limited = Value(register_->mail.Queue(Message(), "203.0.113.5"));
  ASSERT_TRUE(std::holds_alternative<MailLimitReached>(limited));
  EXPECT_EQ(std::get<MailLimitReached>(limited).wait, 31min);
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(Value(register_->mail.Queue(Message(), "203.0.113.6"))));
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(Value(register_->mail.Queue(Message(), std::nullopt))));
  now_ = Morning + 61min;
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(Value(register_->mail.Queue(Message(), "203.0.113.5"))));
  EXPECT_EQ(Value(register_->mail.Recent(100)).size(), static_cast<std::size_t>(MailPerAddressAndHour) + 3);
}

TEST_P(RegisterTest, AMessageThatCouldCarryAHeaderOrLacksItsOfferIsRefused) {
  const struct {
    MailMessage message;
    ProblemKind kind;
    std::string says;
  } cases[] = {
      {Message("buyer@example.org\r\nBcc: all@example.org"), ProblemKind::BadInput, "to: one e-mail address"},
      {Message("buyer@example.org, other@example.org"), ProblemKind::BadInput, "to: one e-mail address"},
      {Message("nobody"), ProblemKind::BadInput, "to: one e-mail address"},
      {{"buyer@example.org", "shop", "КП", "", ""}, ProblemKind::BadInput, "cc: one e-mail address"},
      {{"buyer@example.org", "", "КП\nBcc: x@example.org", "", ""}, ProblemKind::BadInput, "subject: one line"},
      {{"buyer@example.org", "", "КП", std::string(LongestMailBody + 1, 'x'), ""}, ProblemKind::TooLarge, "body"},
      {Message("buyer@example.org", "КП-2026-0009"), ProblemKind::BadInput, "no offer КП-2026-0009 to attach"},
  };
  for (const auto& c : cases) {
    const auto refused = register_->mail.Queue(c.message, "203.0.113.5");
    ASSERT_FALSE(refused) << c.says;
    EXPECT_EQ(refused.error().kind, c.kind);
    EXPECT_NE(refused.error().message.find(c.says), std::string::npos) << refused.error().message;
  }
  EXPECT_TRUE(Value(register_->mail.Recent(10)).empty());
}

TEST_P(RegisterTest, SendersClaimingAtOnceNeverGetTheSameMessage) {
  for (int message = 0; message < 40; ++message) {
    Value(register_->mail.Queue(Message(), std::nullopt));
  }
  std::vector<std::vector<std::int64_t>> claimed(4);
  std::vector<std::thread> senders;
  for (std::size_t sender = 0; sender < claimed.size(); ++sender) {
    senders.emplace_back([&, sender] {
      // Each sender its own register, as in its own process.
      const Register own = Value(Open());
      for (;;) {
        const std::vector<MailClaim> claims = Value(own.mail.ClaimDue(3, 600s));
        if (claims.empty()) {
          return;
        }
        for (const MailClaim& claim : claims) {
          claimed[sender].push_back(claim.id);
        }
      }
    });
  }
  for (std::thread& sender : senders) {
    sender.join();
  }
  std::multiset<std::int64_t> all;
  for (const auto& ids : claimed) {
    all.insert(ids.begin(), ids.end());
  }
  EXPECT_EQ(all.size(), 40u);
  EXPECT_EQ(std::set<std::int64_t>(all.begin(), all.end()).size(), 40u);
}

// ---- Issuing at once, and a crash ----------------------------------------------------

// Every offer of КП-2026 in the register: numbers 1 to `count` and no other,
// each with the record and the PDF its issuer made.
void ExpectWholeAndConsecutive(const Register& r, int count) {
  std::vector<std::string> numbers;
  PageRequest page{MostOffersAPage};
  for (;;) {
    const OfferPage found = Value(r.offers.Find({}, page));
    for (const OfferSummary& offer : found.offers) {
      numbers.push_back(offer.number);
    }
    if (!found.next) {
      break;
    }
    page.olderThan = found.next;
  }
  std::sort(numbers.begin(), numbers.end());
  std::vector<std::string> expected;
  for (int sequence = 1; sequence <= count; ++sequence) {
    expected.push_back(offer::SequentialNumber("КП-", 2026, static_cast<std::uint64_t>(sequence)));
  }
  ASSERT_EQ(numbers, expected);
  for (const std::string& number : numbers) {
    const StoredOffer offer = Value(r.offers.Fetch(number)).value();
    EXPECT_EQ(offer.pdf, StandInPdf(number));
    EXPECT_EQ(offer.summary.pdfSha256, Sha256Hex(offer.pdf));
  }
}

TEST_P(RegisterTest, ManyThreadsEachWithItsConnectionIssueConsecutiveNumbersNoneTwice) {
  constexpr int Threads = 8;
  constexpr int Each = 50;
  std::vector<std::thread> issuers;
  std::atomic<int> failures = 0;
  for (int thread = 0; thread < Threads; ++thread) {
    issuers.emplace_back([&] {
      for (int index = 0; index < Each; ++index) {
        const Result<IssuedOffer> issued = register_->offers.Issue(
            {"КП-", 2026}, [](const std::string& number) -> Result<OfferToRecord> {
              return RecordOf(number, {"ООО «Ромашка»"}, 100);
            });
        failures += issued ? 0 : 1;
      }
    });
  }
  for (std::thread& issuer : issuers) {
    issuer.join();
  }
  EXPECT_EQ(failures, 0);
  ExpectWholeAndConsecutive(*register_, Threads * Each);
}

// A register_issuer process, its standard output read line by line.
class Issuer {
 public:
  explicit Issuer(const std::vector<std::string>& arguments) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
      throw std::runtime_error("pipe failed");
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(pipe[1], 1);
      close(pipe[0]);
      close(pipe[1]);
      execv(MARKCALC_REGISTER_ISSUER, argv.data());
      _exit(127);
    }
    close(pipe[1]);
    output_ = pipe[0];
  }
  ~Issuer() {
    if (pid_ > 0) {
      Kill();
    }
    close(output_);
  }

  // The next line, or "" at the end of the output or after 60 s.
  std::string Line() {
    for (;;) {
      if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd ready{output_, POLLIN, 0};
      char bytes[4096];
      const ssize_t read = poll(&ready, 1, 60'000) == 1 ? ::read(output_, bytes, sizeof bytes) : 0;
      if (read <= 0) {
        return {};
      }
      buffer_.append(bytes, static_cast<std::size_t>(read));
    }
  }

  // Every line to the end; then the exit status.
  int Finish(std::vector<std::string>& lines) {
    for (std::string line = Line(); !line.empty(); line = Line()) {
      lines.push_back(line);
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
  std::string buffer_;
};

TEST_P(RegisterTest, TwoProcessesIssueConsecutiveNumbersNoneTwice) {
  Issuer first({MARKCALC_REGISTER_ISSUER, url_, "200"});
  Issuer second({MARKCALC_REGISTER_ISSUER, url_, "200"});
  std::vector<std::string> firstLines;
  std::vector<std::string> secondLines;
  EXPECT_EQ(first.Finish(firstLines), 0) << (firstLines.empty() ? "" : firstLines.back());
  EXPECT_EQ(second.Finish(secondLines), 0) << (secondLines.empty() ? "" : secondLines.back());
  std::set<std::string> told;
  for (const auto* lines : {&firstLines, &secondLines}) {
    for (const std::string& line : *lines) {
      told.insert(line);
    }
  }
  EXPECT_EQ(told.size(), 400u);  // each number told once, by one process
  ExpectWholeAndConsecutive(*register_, 400);
}

TEST_P(RegisterTest, AProcessKilledWhileItMakesAnOfferLeavesNoNumberTakenAndTheOthersGoOn) {
  // The first process holds the lock of its fifth number's transaction when it is killed.
  Issuer killed({MARKCALC_REGISTER_ISSUER, url_, "10", "5"});
  for (int line = 1; line <= 4; ++line) {
    ASSERT_EQ(killed.Line(), "issued " + offer::SequentialNumber("КП-", 2026, static_cast<std::uint64_t>(line)));
  }
  ASSERT_EQ(killed.Line(), "making КП-2026-0005");
  Issuer waiting({MARKCALC_REGISTER_ISSUER, url_, "20"});
  std::this_thread::sleep_for(200ms);  // waiting for the lock by now
  killed.Kill();
  std::vector<std::string> lines;
  ASSERT_EQ(waiting.Finish(lines), 0) << (lines.empty() ? "" : lines.back());
  ASSERT_EQ(lines.size(), 20u);
  EXPECT_EQ(lines.front(), "issued КП-2026-0005");  // the killed one's number, never issued
  EXPECT_EQ(lines.back(), "issued КП-2026-0024");
  const Register reopened = Value(Open());
  ExpectWholeAndConsecutive(reopened, 24);
}

TEST_P(RegisterTest, AProcessKilledAtAnyMomentLosesNothingItToldOfAndLeavesNoGap) {
  Issuer killed({MARKCALC_REGISTER_ISSUER, url_, "100000"});
  std::set<std::string> told;
  while (told.size() < 60) {
    const std::string line = killed.Line();
    ASSERT_EQ(line.rfind("issued ", 0), 0u) << line;
    told.insert(line.substr(7));
  }
  killed.Kill();
  const Register reopened = Value(Open());
  const OfferPage newest = Value(reopened.offers.Find({}, {1}));
  ASSERT_EQ(newest.offers.size(), 1u);
  const int recorded = std::stoi(newest.offers[0].number.substr(std::string("КП-2026-").size()));
  EXPECT_GE(recorded, 60);
  ExpectWholeAndConsecutive(reopened, recorded);
  for (const std::string& number : told) {
    EXPECT_TRUE(Value(reopened.offers.Fetch(number)).has_value()) << number;
  }
  const IssuedOffer next = Value(reopened.offers.Issue({"КП-", 2026}, [](const std::string& number) -> Result<OfferToRecord> {
    return RecordOf(number, {}, 100);
  }));
  EXPECT_EQ(next.number, offer::SequentialNumber("КП-", 2026, static_cast<std::uint64_t>(recorded + 1)));
}

}  // namespace
}  // namespace markcalc::offer_register
