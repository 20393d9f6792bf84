/*
 * Records issued offers in the register's database and reads them back. Issue takes the next
 * number from a counter kept per prefix and year, hands it to the caller's make function, and
 * writes the offer's row, its search-index row (SQLite only) and its documents in one write
 * transaction. Find, ExportCsv, Fetch and SetStatus read or change those rows. Find and ExportCsv
 * build their WHERE clause through ConditionOf, which may switch the query's source to the trigram
 * index. SummaryOf turns any row laid out as SummaryColumns into an OfferSummary, and the caption
 * tables map the Channel and OfferStatus enums to the keys stored in the database.
 */
#include "register/offers.h"

#include <time.h>

#include <array>
#include <deque>
#include <nlohmann/json.hpp>

#include "terms/checks.h"
#include "texts/utf8.h"
#include "offer/numbering.h"
#include "register/csv.h"
#include "register/search_text.h"
#include "register/secrets.h"
#include "texts/register_texts.h"

namespace markcalc::offer_register {

namespace {

// The enums index these caption arrays directly in KeyOf, CaptionOf and EnumOfKey, so each array
// needs exactly one entry per value, in enum order; an enum value added without its caption stops
// the build here.
static_assert(texts::OfferStatusCaptions.size() == static_cast<std::size_t>(OfferStatus::Rejected) + 1);
static_assert(texts::OfferChannelCaptions.size() == static_cast<std::size_t>(Channel::Cli) + 1);

// The longest name of who changed a status, as a buyer's detail.
constexpr std::size_t LongestChangedBy = 300;

// The columns of an OfferSummary, read by SummaryOf in this order.
constexpr std::string_view SummaryColumns =
    "o.id, o.number, o.issued_at, o.channel, o.buyer_name, o.buyer_inn, o.buyer_kpp, o.buyer_address, "
    "o.buyer_contact, o.total, o.vat, o.status, r.number, o.price_list_name, o.price_list_valid_from, "
    "o.price_list_sha256, o.pdf_sha256";
// Must equal the number of columns in SummaryColumns, because Fetch reads its document columns at
// the indexes that follow them.
constexpr std::size_t SummaryColumnCount = 17;
// The self-join gives r.number, the number of the offer this one re-issues, if there is one.
constexpr std::string_view FromOffers = " FROM offers o LEFT JOIN offers r ON r.id = o.reissue_of";

// A linear search: the index of the first caption whose key matches becomes the enum value, so
// enum values must run from 0 in caption order. Nothing is returned when no key matches.
template <class Enum, std::size_t Size>
std::optional<Enum> EnumOfKey(const std::array<texts::RegisterCaption, Size>& captions, std::string_view key) {
  for (std::size_t index = 0; index < captions.size(); ++index) {
    if (captions[index].key == key) {
      return static_cast<Enum>(index);
    }
  }
  return std::nullopt;
}

// The number is taken first so that it can name the offer in the error below. Columns 3 and 11 are
// only read with Text, not taken, so they are still there for that message.
Result<OfferSummary> SummaryOf(Row& row) {
  OfferSummary summary;
  summary.id = row.Integer(0);
  summary.number = row.TakeText(1);
  summary.issuedAt = std::chrono::sys_seconds(std::chrono::seconds(row.Integer(2)));
  const std::optional<Channel> channel = ChannelOfKey(row.Text(3));
  const std::optional<OfferStatus> status = StatusOfKey(row.Text(11));
  if (!channel || !status) {
    // Only a newer program writes a key this one does not know, and it would
    // have raised the schema's version.
    return Unavailable("the register holds offer " + summary.number + " with a channel or status unknown here (\"" +
                       row.Text(3) + "\", \"" + row.Text(11) + "\")");
  }
  summary.channel = *channel;
  summary.status = *status;
  // The buyer's fields come in the same order as columns 4 to 8 of SummaryColumns: name, ИНН, КПП,
  // address, contact.
  summary.buyer = {row.TakeText(4), row.TakeText(5), row.TakeText(6), row.TakeText(7), row.TakeText(8)};
  summary.total = row.Integer(9);
  summary.vat = row.Integer(10);
  summary.reissueOf = row.TakeText(12);
  summary.priceList = {row.TakeText(13), row.TakeText(14), row.TakeText(15)};
  summary.pdfSha256 = row.TakeText(16);
  return summary;
}

// The WHERE clause of a filter and the values it binds (the texts live as
// long as the clause), and where the offers are read from, in which order.
struct Condition {
  // Empty until the first Add, which opens it with " WHERE ".
  std::string sql;
  // A deque, because push_back never moves the elements already held, so the string_views bound in
  // `parameters` stay valid; a vector could reallocate and leave them pointing at freed text.
  std::deque<std::string> texts;
  std::vector<Parameter> parameters;
  // SQLite, a part of a text looked for: the offers are read in the order of
  // the trigram index's rows (each row's number the offer's id), newest
  // first, and no further than the page needs; else a common word would
  // gather every offer that holds it before the newest were chosen.
  bool drivenBySearchIndex = false;

  // In index mode, the FTS rows are joined to their offers by rowid, which Issue sets to the
  // offer's id.
  std::string Source() const {
    return drivenBySearchIndex ? " FROM offer_search s CROSS JOIN offers o ON o.id = s.rowid" : " FROM offers o";
  }
  // Because s.rowid equals o.id, paging and ordering give the same offers in either mode.
  std::string Order() const { return drivenBySearchIndex ? "s.rowid" : "o.id"; }

  // Parameters are pushed in the order of their ? marks. For example, a first Add gives " WHERE
  // o.total >= ?" and a second gives " AND o.status = ?".
  void Add(const std::string& clause, Parameter parameter) {
    sql += sql.empty() ? " WHERE " : " AND ";
    sql += clause;
    parameters.push_back(parameter);
  }
  // The text is stored before its view is bound, so the view points into the deque and not at the
  // argument.
  void AddText(const std::string& clause, std::string text) {
    texts.push_back(std::move(text));
    Add(clause, std::string_view(texts.back()));
  }
};

// Text for a LIKE pattern whose escape character is the backslash
// (PostgreSQL's default): the text's own %, _ and \ match themselves.
std::string EscapeLike(std::string_view text) {
  // For example, 10%_a becomes 10\%\_a.
  std::string escaped;
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

// Text for a GLOB pattern: the text's own *, ? and [ match themselves.
std::string EscapeGlob(std::string_view text) {
  // Each wildcard is wrapped in a one-character class. For example, a*b? becomes a[*]b[?]. A ]
  // outside brackets matches itself, so it is left as it is.
  std::string escaped;
  for (const char c : text) {
    if (c == '*' || c == '?' || c == '[') {
      escaped += '[';
      escaped += c;
      escaped += ']';
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Offers whose folded `column` holds `part`, found through the trigram index
// (schema.cpp): SQLite's FTS5 takes a GLOB (case-sensitive, as folded texts
// are), PostgreSQL's pg_trgm a LIKE (its escape character the backslash).
void AddPart(Condition& condition, Dialect dialect, std::string_view column, std::string_view part) {
  // The part is folded before its characters are counted and escaped, so it is compared in the
  // same form as the folded column.
  const std::string folded = FoldedForSearch(part);
  // FTS5 finds nothing for a run of fewer than three characters between
  // wildcards, where it should read every row: such a part is looked for
  // in the column itself.
  if (dialect == Dialect::Sqlite &&
      (Utf8Characters(folded) < 3 || folded.find_first_of("*?[") != std::string::npos)) {
    // For example, "ab" gives o.folded_number GLOB '*ab*', read from the offers themselves.
    condition.AddText("o." + std::string(column) + " GLOB ?", "*" + EscapeGlob(folded) + "*");
  } else if (dialect == Dialect::Sqlite) {
    // Once set, this switches Source and Order for the whole condition. A second part may set it
    // too, and its clause is then on s as well.
    condition.drivenBySearchIndex = true;
    condition.AddText("s." + std::string(column) + " GLOB ?", "*" + EscapeGlob(folded) + "*");
  } else {
    // On PostgreSQL the clause is always on the offers' own column; the trigram index built on
    // that column serves the LIKE.
    condition.AddText("o." + std::string(column) + " LIKE ?", "%" + EscapeLike(folded) + "%");
  }
}

// Each non-empty field of the filter adds one clause. An empty filter gives empty sql and no
// parameters, so every offer matches.
Condition ConditionOf(const OfferFilter& filter, Dialect dialect) {
  Condition condition;
  if (!filter.number.empty()) {
    AddPart(condition, dialect, "folded_number", filter.number);
  }
  if (!filter.buyer.empty()) {
    AddPart(condition, dialect, "folded_buyer_name", filter.buyer);
  }
  // Lengths are in bytes. Any other non-empty text is taken as the start of an ИНН: for example,
  // "7707" becomes GLOB '7707*' or LIKE '7707%'.
  if (filter.inn.size() == 10 || filter.inn.size() == 12) {
    // A whole ИНН (an organisation's or an entrepreneur's) is looked up as it is.
    condition.AddText("o.buyer_inn = ?", filter.inn);
  } else if (!filter.inn.empty()) {
    // The start of one, through the same index: the column is compared byte by byte.
    if (dialect == Dialect::Sqlite) {
      condition.AddText("o.buyer_inn GLOB ?", EscapeGlob(filter.inn) + "*");
    } else {
      condition.AddText("o.buyer_inn LIKE ?", EscapeLike(filter.inn) + "%");
    }
  }
  if (filter.issuedFrom) {
    // Times are stored as seconds since the epoch. issuedFrom is inclusive and issuedBefore
    // exclusive, so consecutive ranges do not overlap.
    condition.Add("o.issued_at >= ?", std::int64_t{filter.issuedFrom->time_since_epoch().count()});
  }
  if (filter.issuedBefore) {
    condition.Add("o.issued_at < ?", std::int64_t{filter.issuedBefore->time_since_epoch().count()});
  }
  // o.total holds the total with VAT, as Issue stores it.
  if (filter.totalFrom) {
    condition.Add("o.total >= ?", *filter.totalFrom);
  }
  if (filter.totalUpTo) {
    condition.Add("o.total <= ?", *filter.totalUpTo);
  }
  if (filter.status) {
    condition.Add("o.status = ?", KeyOf(*filter.status));
  }
  return condition;
}

// Formats the time as dd.mm.yyyy hh:mm in the process's local time zone, and gives an empty text
// when localtime_r fails. The 32-byte buffer holds that format for any four-digit year.
std::string LocalMinuteText(std::chrono::sys_seconds at) {
  const time_t seconds = static_cast<time_t>(at.time_since_epoch().count());
  struct tm local {};
  if (localtime_r(&seconds, &local) == nullptr) {
    return {};
  }
  std::array<char, 32> text{};
  const std::size_t size = strftime(text.data(), text.size(), "%d.%m.%Y %H:%M", &local);
  return std::string(text.data(), size);
}

// The CSV export's columns: a caption and what a summary shows under it.
struct CsvColumn {
  std::string_view caption;
  // A plain function pointer: captureless lambdas convert to one, which lets CsvColumns be
  // constexpr.
  std::string (*field)(const OfferSummary& offer);
};

// The export's columns, in this order, with their captions as the header row. The id and the two
// SHA-256 fields of a summary are not exported.
constexpr std::array<CsvColumn, 14> CsvColumns{{
    {texts::OfferCsvNumber, [](const OfferSummary& o) { return CsvText(o.number); }},
    {texts::OfferCsvIssuedAt, [](const OfferSummary& o) { return CsvText(LocalMinuteText(o.issuedAt)); }},
    {texts::OfferCsvChannel, [](const OfferSummary& o) { return CsvText(CaptionOf(o.channel)); }},
    {texts::OfferCsvBuyer, [](const OfferSummary& o) { return CsvText(o.buyer.name); }},
    {texts::OfferCsvInn, [](const OfferSummary& o) { return CsvText(o.buyer.inn); }},
    {texts::OfferCsvKpp, [](const OfferSummary& o) { return CsvText(o.buyer.kpp); }},
    {texts::OfferCsvAddress, [](const OfferSummary& o) { return CsvText(o.buyer.address); }},
    {texts::OfferCsvContact, [](const OfferSummary& o) { return CsvText(o.buyer.contact); }},
    {texts::OfferCsvTotal, [](const OfferSummary& o) { return CsvAmount(o.total); }},
    {texts::OfferCsvVat, [](const OfferSummary& o) { return CsvAmount(o.vat); }},
    {texts::OfferCsvStatus, [](const OfferSummary& o) { return CsvText(CaptionOf(o.status)); }},
    {texts::OfferCsvReissueOf, [](const OfferSummary& o) { return CsvText(o.reissueOf); }},
    {texts::OfferCsvPriceList, [](const OfferSummary& o) { return CsvText(o.priceList.name); }},
    {texts::OfferCsvPriceListValidFrom, [](const OfferSummary& o) { return CsvText(o.priceList.validFrom); }},
}};

// Checks the year and the prefix before any counter is touched. The year must have four digits,
// and the number made with sequence MaxNumbersPerYear must pass CheckOfferNumber.
Result<void> CheckNumbering(std::string_view prefix, int year) {
  if (year < 1000 || year > 9999) {
    return BadInput("an offer's year is 1000 to 9999, not " + std::to_string(year));
  }
  // The longest number the prefix makes must still be one.
  if (Result<void> checked = offer::CheckOfferNumber(offer::SequentialNumber(prefix, year, offer::MaxNumbersPerYear));
      !checked) {
    return BadInput("the number prefix \"" + std::string(prefix) + "\" makes no offer number: " +
                    checked.error().message);
  }
  return {};
}

}  // namespace

// at() throws std::out_of_range for a value outside the array; the static_asserts above keep the
// arrays covering every enum value.
std::string_view KeyOf(Channel channel) { return texts::OfferChannelCaptions.at(static_cast<std::size_t>(channel)).key; }
std::string_view KeyOf(OfferStatus status) { return texts::OfferStatusCaptions.at(static_cast<std::size_t>(status)).key; }
std::string_view CaptionOf(Channel channel) {
  return texts::OfferChannelCaptions.at(static_cast<std::size_t>(channel)).caption;
}
std::string_view CaptionOf(OfferStatus status) {
  return texts::OfferStatusCaptions.at(static_cast<std::size_t>(status)).caption;
}
// The inverse of KeyOf: nothing for a key that no caption carries.
std::optional<Channel> ChannelOfKey(std::string_view key) {
  return EnumOfKey<Channel>(texts::OfferChannelCaptions, key);
}
std::optional<OfferStatus> StatusOfKey(std::string_view key) {
  return EnumOfKey<OfferStatus>(texts::OfferStatusCaptions, key);
}

// ordered_json keeps the keys in the order written here, so the stored text has a fixed layout. A
// total line without kopecks gets null.
std::string FiguresJson(const offer::OfferFigures& figures) {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const offer::OfferRow& row : figures.rows) {
    rows.push_back({{"number", row.number},
                    {"summary", row.summary},
                    {"quantity", row.quantity},
                    {"unit", row.unit},
                    {"price", row.price},
                    {"sum", row.sum},
                    {"vat", row.vat}});
  }
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const offer::TotalLine& line : figures.totalLines) {
    lines.push_back({{"caption", line.caption},
                     {"amount", line.amount},
                     {"kopecks", line.kopecks ? nlohmann::ordered_json(*line.kopecks) : nlohmann::ordered_json()}});
  }
  const nlohmann::ordered_json json{{"rows", std::move(rows)},
                                    {"total", figures.total},
                                    {"vat", figures.vat},
                                    {"total_with_vat", figures.totalWithVat},
                                    {"weight", figures.weight},
                                    {"valid_until", offer::IsoDate(figures.validUntil)},
                                    {"total_lines", std::move(lines)}};
  // Texts come from the calculators and buyers; a byte that is not UTF-8 is
  // kept as U+FFFD rather than refusing an offer already made.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Result<IssuedOffer> OfferRegister::Issue(const IssueRequest& request, const MakeOffer& make) const {
  // Checked outside the transaction, so a bad prefix or year never reaches the counter.
  if (Result<void> checked = CheckNumbering(request.prefix, request.year); !checked) {
    return std::move(checked).error();
  }
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<IssuedOffer> {
    std::optional<std::int64_t> reissueOf;
    // The re-issued offer is given by its number and stored by its id; a number not in the
    // register is refused.
    if (!request.reissueOf.empty()) {
      Result<std::optional<Row>> old = OneRow(connection, "SELECT id FROM offers WHERE number = ?",
                                              {std::string_view(request.reissueOf)});
      if (!old) {
        return std::move(old).error();
      }
      if (!old->has_value()) {
        return BadInput("there is no offer " + request.reissueOf + " to re-issue");
      }
      reissueOf = (*old)->Integer(0);
    }
    // The counter's row stays locked until the commit (see offers.h).
    Result<std::optional<Row>> counted = OneRow(
        connection,
        "INSERT INTO offer_counters (prefix, year, last_sequence) VALUES (?, ?, 1) "
        "ON CONFLICT (prefix, year) DO UPDATE SET last_sequence = offer_counters.last_sequence + 1 "
        "RETURNING last_sequence",
        {std::string_view(request.prefix), std::int64_t{request.year}});
    // The upsert makes the first offer of a prefix and year number 1, and later ones count up: a
    // row at 41 becomes 42, which becomes the new offer's sequence.
    if (!counted) {
      return std::move(counted).error();
    }
    const std::int64_t sequence = (*counted)->Integer(0);
    // By this point the counter has already been raised; the error reports that the year has no
    // numbers left.
    if (sequence < 1 || static_cast<std::uint64_t>(sequence) > offer::MaxNumbersPerYear) {
      return Unavailable("the offer numbers of " + request.prefix + std::to_string(request.year) +
                         " are used up: a year numbers at most " + std::to_string(offer::MaxNumbersPerYear));
    }
    const std::string number =
        offer::SequentialNumber(request.prefix, request.year, static_cast<std::uint64_t>(sequence));
    // Taken from the database's clock, before make runs, so the time belongs to the number's
    // reservation.
    const std::chrono::sys_seconds issuedAt = database_->Now();

    // make receives a number already reserved in this transaction; if it fails, Issue returns its
    // error.
    Result<OfferToRecord> made = make(number);
    if (!made) {
      return std::move(made).error();
    }
    const OfferToRecord& offer = *made;
    // The folded forms are stored next to the originals so that AddPart's patterns, folded the
    // same way, can match them.
    const std::string foldedNumber = FoldedForSearch(number);
    const std::string foldedBuyer = FoldedForSearch(offer.buyer.name);
    const std::string figures = FiguresJson(offer.figures);
    const std::string pdfSha256 = Sha256Hex(offer.pdf);
    Result<std::optional<Row>> inserted = OneRow(
        connection,
        "INSERT INTO offers (number, prefix, year, sequence, issued_at, channel, buyer_name, buyer_inn, buyer_kpp, "
        "buyer_address, buyer_contact, folded_number, folded_buyer_name, total, vat, "
        "price_list_name, price_list_valid_from, price_list_sha256, pdf_sha256, reissue_of, status) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
        {std::string_view(number), std::string_view(request.prefix), std::int64_t{request.year}, sequence,
         std::int64_t{issuedAt.time_since_epoch().count()}, KeyOf(request.channel), std::string_view(offer.buyer.name),
         std::string_view(offer.buyer.inn), std::string_view(offer.buyer.kpp), std::string_view(offer.buyer.address),
         std::string_view(offer.buyer.contact), std::string_view(foldedNumber), std::string_view(foldedBuyer),
         offer.figures.totalWithVat, offer.figures.vat,
         std::string_view(offer.priceList.name), std::string_view(offer.priceList.validFrom),
         std::string_view(offer.priceList.sha256), std::string_view(pdfSha256),
         reissueOf ? Parameter(*reissueOf) : Parameter(nullptr), KeyOf(OfferStatus::New)});
    if (!inserted) {
      return std::move(inserted).error();
    }
    const std::int64_t id = (*inserted)->Integer(0);
    // The FTS row gets rowid equal to the offer's id, which Condition's join and ordering depend
    // on.
    if (database_->dialect() == Dialect::Sqlite) {
      // FTS5 indexes what it is given (PostgreSQL's index follows the table).
      if (Result<void> indexed =
              Run(connection, "INSERT INTO offer_search (rowid, folded_number, folded_buyer_name) VALUES (?, ?, ?)",
                  {id, std::string_view(foldedNumber), std::string_view(foldedBuyer)});
          !indexed) {
        return std::move(indexed).error();
      }
    }
    // The documents go into their own table, keyed by the offer's id; Fetch joins them back.
    if (Result<void> kept =
            Run(connection, "INSERT INTO offer_documents (offer_id, orders, figures, pdf) VALUES (?, ?, ?, ?)",
                {id, std::string_view(offer.orders), std::string_view(figures), Bytes{offer.pdf}});
        !kept) {
      return std::move(kept).error();
    }
    return IssuedOffer{number, id, issuedAt};
  });
}

// Moves the counter so that the next Issue gives lastIssued + 1, and only ever raises it. With the
// counter at 120 and lastIssued 100, the WHERE leaves 120; at 80, it becomes 100 and the next
// number is 101. With no row yet, the row is inserted at lastIssued.
Result<void> OfferRegister::ContinueNumbering(std::string_view prefix, int year, std::uint64_t lastIssued) const {
  if (Result<void> checked = CheckNumbering(prefix, year); !checked) {
    return checked;
  }
  if (lastIssued > offer::MaxNumbersPerYear) {
    return BadInput("a year numbers at most " + std::to_string(offer::MaxNumbersPerYear) + " offers, not " +
                    std::to_string(lastIssued));
  }
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) {
    const auto last = static_cast<std::int64_t>(lastIssued);
    return Run(connection,
               "INSERT INTO offer_counters (prefix, year, last_sequence) VALUES (?, ?, ?) "
               "ON CONFLICT (prefix, year) DO UPDATE SET last_sequence = ? "
               "WHERE offer_counters.last_sequence < ?",
               {prefix, std::int64_t{year}, last, last, last});
  });
}

// Pages by id: each page holds the newest offers below page.olderThan, and `next` is the id to
// pass as olderThan for the following page.
Result<OfferPage> OfferRegister::Find(const OfferFilter& filter, const PageRequest& page) const {
  if (page.size < 1 || page.size > MostOffersAPage) {
    return BadInput("a page holds 1 to " + std::to_string(MostOffersAPage) + " offers, not " +
                    std::to_string(page.size));
  }
  Condition condition = ConditionOf(filter, database_->dialect());
  if (page.olderThan) {
    // Compared on the Order column, which is s.rowid in index mode and o.id otherwise.
    condition.Add(condition.Order() + " < ?", *page.olderThan);
  }
  // One more than the page holds tells whether another page follows.
  condition.parameters.emplace_back(static_cast<std::int64_t>(page.size + 1));
  // The page's ids are chosen first, from the indexes alone where they hold
  // every condition (a month: its 4 000 offers' ids sorted, not their rows),
  // and only the page's rows are read.
  const std::string sql = "SELECT " + std::string(SummaryColumns) + std::string(FromOffers) + " WHERE o.id IN (SELECT " +
                          condition.Order() + condition.Source() + condition.sql + " ORDER BY " + condition.Order() +
                          " DESC LIMIT ?) ORDER BY o.id DESC";
  return database_->InTransaction(Database::Access::Read, [&](Connection& connection) -> Result<OfferPage> {
    OfferPage found;
    Result<void> read = connection.Query(sql, condition.parameters, [&found](Row&& row) -> Result<void> {
      Result<OfferSummary> summary = SummaryOf(row);
      if (!summary) {
        return std::move(summary).error();
      }
      found.offers.push_back(std::move(summary).value());
      return {};
    });
    if (!read) {
      return std::move(read).error();
    }
    // Example: a page size of 20 reads up to 21 rows. When 21 come back, the 21st is dropped and
    // next is the 20th row's id. With 20 or fewer rows, next stays unset.
    if (found.offers.size() > page.size) {
      found.offers.pop_back();
      found.next = found.offers.back().id;
    }
    return found;
  });
}

Result<std::optional<StoredOffer>> OfferRegister::Fetch(std::string_view number) const {
  // An inner join, so an offer without a documents row is not found. Its orders, figures and pdf
  // follow the summary's columns.
  const std::string sql = "SELECT " + std::string(SummaryColumns) + ", d.orders, d.figures, d.pdf" +
                          std::string(FromOffers) + " JOIN offer_documents d ON d.offer_id = o.id WHERE o.number = ?";
  return database_->InTransaction(
      Database::Access::Read, [&](Connection& connection) -> Result<std::optional<StoredOffer>> {
        Result<std::optional<Row>> row = OneRow(connection, sql, {number});
        if (!row) {
          return std::move(row).error();
        }
        if (!row->has_value()) {
          return std::optional<StoredOffer>();
        }
        Row& found = **row;
        Result<OfferSummary> summary = SummaryOf(found);
        if (!summary) {
          return std::move(summary).error();
        }
        // The empty history at the end is filled from the status changes below.
        StoredOffer offer{std::move(summary).value(), found.TakeText(SummaryColumnCount),
                          found.TakeText(SummaryColumnCount + 1), found.TakeText(SummaryColumnCount + 2), {}};
        Result<std::vector<Row>> changes = Rows(
            connection, "SELECT status, changed_by, changed_at FROM offer_status_changes WHERE offer_id = ? ORDER BY id",
            {offer.summary.id});
        if (!changes) {
          return std::move(changes).error();
        }
        for (Row& change : *changes) {
          const std::optional<OfferStatus> status = StatusOfKey(change.Text(0));
          if (!status) {
            return Unavailable("the register holds a status unknown here: \"" + change.Text(0) + "\"");
          }
          offer.history.push_back(
              {*status, change.TakeText(1), std::chrono::sys_seconds(std::chrono::seconds(change.Integer(2)))});
        }
        return std::optional<StoredOffer>(std::move(offer));
      });
}

Result<bool> OfferRegister::SetStatus(std::string_view number, OfferStatus status, std::string_view changedBy) const {
  // changedBy must be one line of at most LongestChangedBy characters, and not empty.
  if (offer::TextLineRefusal(changedBy, LongestChangedBy) || changedBy.empty()) {
    return BadInput("who changes a status is named in one line of 1 to " + std::to_string(LongestChangedBy) +
                    " characters");
  }
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<bool> {
    Result<std::optional<Row>> found = OneRow(connection, "SELECT id, status FROM offers WHERE number = ?", {number});
    if (!found) {
      return std::move(found).error();
    }
    if (!found->has_value()) {
      // False only when no offer has that number. Setting the status it already has returns true
      // and records no change.
      return false;
    }
    const std::int64_t id = (*found)->Integer(0);
    if ((*found)->Text(1) == KeyOf(status)) {
      return true;  // no change, nothing to record
    }
    if (Result<void> set = Run(connection, "UPDATE offers SET status = ? WHERE id = ?", {KeyOf(status), id}); !set) {
      return std::move(set).error();
    }
    // Each change adds one history row, timed by the database's clock, which Fetch reads back in
    // order.
    if (Result<void> noted = Run(connection,
                                 "INSERT INTO offer_status_changes (offer_id, status, changed_by, changed_at) "
                                 "VALUES (?, ?, ?, ?)",
                                 {id, KeyOf(status), changedBy, std::int64_t{database_->Now().time_since_epoch().count()}});
        !noted) {
      return std::move(noted).error();
    }
    return true;
  });
}

// Streams every matching offer, with no page limit, through `write` one record at a time, after a
// byte-order mark and a header row.
Result<void> OfferRegister::ExportCsv(const OfferFilter& filter,
                                      const std::function<void(std::string_view)>& write) const {
  Condition condition = ConditionOf(filter, database_->dialect());
  // The re-issue join is written out here because Source supplies the FROM clause, which may start
  // from the search index.
  const std::string sql = "SELECT " + std::string(SummaryColumns) + condition.Source() +
                          " LEFT JOIN offers r ON r.id = o.reissue_of" + condition.sql + " ORDER BY " +
                          condition.Order() + " DESC";
  return database_->InTransaction(Database::Access::Read, [&](Connection& connection) -> Result<void> {
    std::vector<std::string> fields;
    fields.reserve(CsvColumns.size());
    for (const CsvColumn& column : CsvColumns) {
      fields.push_back(CsvText(column.caption));
    }
    // The byte-order mark is written before the header, so the header is the file's first record.
    write(CsvByteOrderMark);
    write(CsvRecord(fields));
    return connection.Query(sql, condition.parameters, [&](Row&& row) -> Result<void> {
      Result<OfferSummary> summary = SummaryOf(row);
      if (!summary) {
        return std::move(summary).error();
      }
      // One vector is reused for every record; it is cleared before each offer's fields are added.
      fields.clear();
      for (const CsvColumn& column : CsvColumns) {
        fields.push_back(column.field(*summary));
      }
      write(CsvRecord(fields));
      return {};
    });
  });
}

}  // namespace markcalc::offer_register
