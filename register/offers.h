// The shop's register of offers: every КП issued, numbered from the
// database, kept with everything it was made of, and found again.
//
// Issuing. Issue() takes the next number of (prefix, year) from a counter in
// the database, hands it to `make`, which makes the finished offer (figures
// and PDF), and records the offer in the same transaction that took the
// number: its number, when and through which channel it was issued, the
// buyer, the orders as JSON Lines, the figures as JSON, the price list it was
// priced by, the PDF and the PDF's SHA-256. Either all of that is committed
// or none of it is: when `make` fails, or the process dies before the commit,
// the transaction is rolled back and the number was never taken. So the
// numbers of a (prefix, year) are consecutive, none is issued twice, and
// every recorded number has its record and its PDF.
//
// Locking. The counter's row is the lock: on PostgreSQL the upsert that
// increments it holds the row's lock until the commit, so a second process
// (or thread) issuing the same (prefix, year) waits at that statement and
// then reads the number the first committed (or, when the first rolled back,
// the same number again); other prefixes and years do not wait. On SQLite
// the transaction begins with `BEGIN IMMEDIATE`, taking the database's one
// write lock, which other writers wait for up to BusyTimeout. Either way
// `make` runs while the lock is held: it must not take long (drawing a PDF
// is milliseconds) and must not itself write to the register.
//
// Finding. Find() gives the newest offers first, a page at a time, keyed by
// the last row of the page before (stable while new offers are issued), and
// filters by a part of the number, a part of the buyer's name (case folded,
// Cyrillic too, ё as е: search_text.h), the ИНН or its start, a span of
// issue times and of totals, and the status. Fetch() gives one offer whole.
// ExportCsv() writes what Find() finds as CSV (csv.h).
//
// Statuses. An offer starts "новое"; SetStatus() records who changed it to
// what and when, and Fetch() gives that history, oldest first.
//
// Re-issuing. A re-issue is an Issue() naming the old offer: a new number,
// whose record names the old one. Making the new offer (at today's prices,
// from the old one's orders and buyer, which Fetch() gives) is the caller's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "offer/offer.h"
#include "problem/problem.h"
#include "register/database.h"

namespace markcalc::offer_register {

// Where an offer was made. The keys and captions: texts/register_texts.h.
enum class Channel { Page, Api, Window, Cli };
enum class OfferStatus { New, Sent, Accepted, Rejected };

std::string_view KeyOf(Channel channel);    // "page", "api", "window", "cli"
std::string_view KeyOf(OfferStatus status);  // "new", "sent", "accepted", "rejected"
std::string_view CaptionOf(Channel channel);    // "страница", …
std::string_view CaptionOf(OfferStatus status);  // "новое", …
std::optional<Channel> ChannelOfKey(std::string_view key);
std::optional<OfferStatus> StatusOfKey(std::string_view key);

// The price list an offer was priced by; all empty for the built-in list.
struct PriceListIdentity {
  std::string name;
  std::string validFrom;  // "YYYY-MM-DD"
  std::string sha256;     // of the file's bytes (Sha256Hex, secrets.h)

  bool operator==(const PriceListIdentity&) const = default;
};

// What `make` hands back for the register to keep.
struct OfferToRecord {
  offer::BuyerDetails buyer;
  std::string orders;  // JSON Lines, one order a line, as `markcalc-cli batch` reads them
  offer::OfferFigures figures;
  PriceListIdentity priceList;
  std::string pdf;
};

// Makes the finished offer once its number is known; its problem, if any,
// is Issue()'s, and the number is not taken.
using MakeOffer = std::function<Result<OfferToRecord>(const std::string& number)>;

struct IssueRequest {
  std::string prefix;  // "КП-"
  int year = 0;        // of the offer's date, 1000 to 9999
  Channel channel = Channel::Api;
  std::string reissueOf{};  // the number of the offer this one re-issues; empty: none
};

struct IssuedOffer {
  std::string number;
  std::int64_t id = 0;
  std::chrono::sys_seconds issuedAt;
};

// An offer as a list shows it.
struct OfferSummary {
  std::int64_t id = 0;
  std::string number;
  std::chrono::sys_seconds issuedAt;
  Channel channel = Channel::Api;
  offer::BuyerDetails buyer;
  std::int64_t total = 0;  // kopecks the buyer pays (OfferFigures::totalWithVat)
  std::int64_t vat = 0;    // kopecks
  OfferStatus status = OfferStatus::New;
  std::string reissueOf;  // the number it re-issues; empty: none
  PriceListIdentity priceList;
  std::string pdfSha256;
};

struct StatusChange {
  OfferStatus status = OfferStatus::New;
  std::string changedBy;
  std::chrono::sys_seconds changedAt;

  bool operator==(const StatusChange&) const = default;
};

// An offer whole.
struct StoredOffer {
  OfferSummary summary;
  std::string orders;   // JSON Lines
  std::string figures;  // JSON: {"rows": [...], "total", "vat", "total_with_vat", "weight", "valid_until", "total_lines"}
  std::string pdf;
  std::vector<StatusChange> history;  // oldest first
};

// Every condition given must hold; an empty text or nothing is no condition.
struct OfferFilter {
  std::string number{};  // a part of the number, any case
  std::string buyer{};   // a part of the buyer's name, any case, ё as е
  std::string inn{};     // the buyer's ИНН: whole (10 or 12 characters), or its start
  std::optional<std::chrono::sys_seconds> issuedFrom{};    // at or after
  std::optional<std::chrono::sys_seconds> issuedBefore{};  // before
  std::optional<std::int64_t> totalFrom{};                 // kopecks, at least
  std::optional<std::int64_t> totalUpTo{};                 // kopecks, at most
  std::optional<OfferStatus> status{};
};

// The most offers a page holds.
inline constexpr std::size_t MostOffersAPage = 500;

struct PageRequest {
  std::size_t size = 50;                 // 1 to MostOffersAPage
  std::optional<std::int64_t> olderThan{};  // the `next` of the page before; nothing: the newest
};

struct OfferPage {
  std::vector<OfferSummary> offers;   // newest first
  std::optional<std::int64_t> next;  // for the following page; nothing when this one is the last
};

class OfferRegister {
 public:
  explicit OfferRegister(std::shared_ptr<Database> database) : database_(std::move(database)) {}

  // See the contract above. BadInput: a prefix or year that makes no offer
  // number, an unknown offer to re-issue; Unavailable: the database (or the
  // year's numbers used up); else `make`'s problem.
  Result<IssuedOffer> Issue(const IssueRequest& request, const MakeOffer& make) const;

  // Lets the numbers of (prefix, year) go on after `lastIssued` (when they
  // have not got that far): for a shop whose offers were numbered elsewhere
  // before, so that no number already given out is issued again.
  Result<void> ContinueNumbering(std::string_view prefix, int year, std::uint64_t lastIssued) const;

  Result<OfferPage> Find(const OfferFilter& filter, const PageRequest& page) const;
  Result<std::optional<StoredOffer>> Fetch(std::string_view number) const;

  // False when there is no offer of that number. BadInput: `changedBy` is not
  // one line of 1 to 300 characters.
  Result<bool> SetStatus(std::string_view number, OfferStatus status, std::string_view changedBy) const;

  // Writes every offer Find() would find with `filter`, newest first, as
  // CSV: the byte-order mark, the header row, one record an offer; times in
  // the process's local time zone ("15.12.2026 14:03"). `write` is called
  // with pieces as they are made; after a failure what was written is only a
  // beginning.
  Result<void> ExportCsv(const OfferFilter& filter, const std::function<void(std::string_view)>& write) const;

 private:
  std::shared_ptr<Database> database_;
};

// The figures as the register keeps them (StoredOffer::figures).
std::string FiguresJson(const offer::OfferFigures& figures);

}  // namespace markcalc::offer_register
