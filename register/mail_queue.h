// The mail queue: every message is recorded in the register's database
// before anyone tries to send it, so that a mail server that is down, or a
// service that stops, loses nothing.
//
// A message is "queued", then "sending" while a sender holds it, then "sent",
// or back to "queued" with a later next try after a failure, or "failed" for
// good (a permanent refusal, or MostMailAttempts tries). The n-th failed try
// waits FirstMailRetry × 2^(n-1), at most LongestMailRetry.
//
// Senders: ClaimDue() hands out messages that are due, each under a lease (a
// sender that dies does not hold a message for ever: once the lease lapses,
// the message is due again, the try counted). Claiming is safe from many
// senders in many processes at once: on PostgreSQL the rows are locked and
// others skipped (FOR UPDATE SKIP LOCKED), on SQLite the write lock
// serialises the claims. A claim is settled with MarkSent() or MarkFailed();
// one that lapsed and was claimed again by another sender settles nothing.
//
// Limits: messages queued on behalf of a client address (a buyer on the
// page) are counted per address and hour, in the database, so that every
// service process applies the one count; beyond the limit Queue() answers
// MailLimitReached and queues nothing. Managers queue without an address and
// without a limit.
//
// The addresses and the subject are checked to be one line each, so no
// header can be smuggled into a message; the SMTP sending itself, and its
// credentials, are not the queue's.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "problem/problem.h"
#include "register/database.h"

namespace markcalc::offer_register {

inline constexpr int MostMailAttempts = 10;
inline constexpr std::chrono::seconds FirstMailRetry = std::chrono::minutes(1);
inline constexpr std::chrono::seconds LongestMailRetry = std::chrono::hours(4);
inline constexpr int MailPerAddressAndHour = 5;
inline constexpr std::size_t LongestMailAddress = 254;  // RFC 5321's path limit
inline constexpr std::size_t LongestMailSubject = 998;  // RFC 5322's line limit
inline constexpr std::size_t LongestMailBody = 1'000'000;

enum class MailState { Queued, Sending, Sent, Failed };
std::string_view KeyOf(MailState state);      // "queued", "sending", "sent", "failed"
std::string_view CaptionOf(MailState state);  // "в очереди", … (texts/register_texts.h)

struct MailMessage {
  std::string to;
  std::string cc;  // empty: none
  std::string subject;
  std::string body;
  std::string offerNumber;  // the offer whose PDF is attached; empty: none

  bool operator==(const MailMessage&) const = default;
};

// As a manager sees a message.
struct QueuedMail {
  std::int64_t id = 0;
  MailMessage message;
  MailState state = MailState::Queued;
  int attempts = 0;
  std::chrono::sys_seconds queuedAt;
  std::chrono::sys_seconds nextTryAt;
  std::optional<std::chrono::sys_seconds> sentAt;
  std::string lastError;
};

// Too many messages from one client address this hour: queue again after `wait`.
struct MailLimitReached {
  std::chrono::seconds wait;
};

// A message handed to a sender. `attempt` tells this claim from a later one.
struct MailClaim {
  std::int64_t id = 0;
  int attempt = 0;
  MailMessage message;
};

class MailQueue {
 public:
  MailQueue(std::shared_ptr<Database> database, int perAddressAndHour = MailPerAddressAndHour)
      : database_(std::move(database)), perAddressAndHour_(perAddressAndHour) {}

  // The new message's id, due at once; or MailLimitReached. BadInput: an
  // address or subject that is not one line (an address with an @), a body
  // over LongestMailBody, an offer number that is not in the register.
  Result<std::variant<std::int64_t, MailLimitReached>> Queue(const MailMessage& message,
                                                              std::optional<std::string_view> clientAddress) const;

  // Up to `most` messages due now, each claimed for `lease`, the oldest due first.
  Result<std::vector<MailClaim>> ClaimDue(std::size_t most, std::chrono::seconds lease) const;
  // False when the claim had lapsed and the message is no longer this claim's.
  Result<bool> MarkSent(const MailClaim& claim) const;
  // `reason` is kept for the managers (never a credential); `permanent`: no
  // further try (the server refused the message for good).
  Result<bool> MarkFailed(const MailClaim& claim, std::string_view reason, bool permanent) const;

  // The newest messages first, `most` of them, older than `olderThan` when given.
  Result<std::vector<QueuedMail>> Recent(std::size_t most, std::optional<std::int64_t> olderThan = {}) const;
  Result<std::optional<QueuedMail>> Find(std::int64_t id) const;

 private:
  std::shared_ptr<Database> database_;
  int perAddressAndHour_;
};

// How long the try after `attempts` failed ones waits.
std::chrono::seconds MailRetryDelay(int attempts);

}  // namespace markcalc::offer_register
