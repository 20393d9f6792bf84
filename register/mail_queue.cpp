/*
 * Keeps outgoing mail in the register's mail table and moves each message through its states.
 * Queue checks a message, counts it against its client address in mail_senders and inserts it due
 * at once. ClaimDue marks due messages as sending under a lease and raises their try count.
 * MarkSent and MarkFailed settle a claim only while the row still holds that claim's try count.
 * Each change runs in a write transaction of the shared Database, so a count, an offer lookup and
 * an insert stand or fall together; rows are read back through one column list and one decoder.
 */
#include "register/mail_queue.h"

#include <algorithm>

#include "terms/checks.h"
#include "texts/register_texts.h"

namespace markcalc::offer_register {

namespace {

// MailState values index the caption table, so the table needs exactly one entry per state, from
// Queued up to Failed, for KeyOf, CaptionOf and StateOfKey to agree.
static_assert(texts::MailStateCaptions.size() == static_cast<std::size_t>(MailState::Failed) + 1);

constexpr std::chrono::seconds LimitWindow = std::chrono::hours(1);

std::int64_t Seconds(std::chrono::sys_seconds at) { return at.time_since_epoch().count(); }
std::chrono::sys_seconds Instant(std::int64_t seconds) { return std::chrono::sys_seconds(std::chrono::seconds(seconds)); }

// Scans the caption table for the stored key; the position found is taken as the enum value, as
// the static_assert above expects. A key not in the table gives nothing.
std::optional<MailState> StateOfKey(std::string_view key) {
  for (std::size_t index = 0; index < texts::MailStateCaptions.size(); ++index) {
    if (texts::MailStateCaptions[index].key == key) {
      return static_cast<MailState>(index);
    }
  }
  return std::nullopt;
}

// Accepts one bare address: it must hold an '@' and none of space, comma, semicolon or angle
// brackets, which rules out a list and a display name, and it must pass the one-line check within
// LongestMailAddress. The refusal quotes the field and the address as given.
Result<void> CheckAddress(std::string_view field, std::string_view address) {
  if (address.find('@') == std::string_view::npos || address.find_first_of(" ,;<>") != std::string_view::npos ||
      offer::TextLineRefusal(address, LongestMailAddress)) {
    return BadInput(std::string(field) + ": one e-mail address (name@domain) of at most " +
                    std::to_string(LongestMailAddress) + " characters, not \"" + std::string(address) + "\"");
  }
  return {};
}

// The first refusal, in the order to, cc (only when not empty), subject, body, is returned. An
// over-long body is TooLarge rather than BadInput, and its limit counts bytes.
Result<void> CheckMessage(const MailMessage& message) {
  if (Result<void> checked = CheckAddress("to", message.to); !checked) {
    return checked;
  }
  if (!message.cc.empty()) {
    if (Result<void> checked = CheckAddress("cc", message.cc); !checked) {
      return checked;
    }
  }
  if (offer::TextLineRefusal(message.subject, LongestMailSubject)) {
    return BadInput("subject: one line of at most " + std::to_string(LongestMailSubject) + " characters");
  }
  if (message.body.size() > LongestMailBody) {
    return TooLarge("body: at most " + std::to_string(LongestMailBody) + " bytes");
  }
  return {};
}

// The columns of a QueuedMail, read by QueuedOf in this order.
constexpr std::string_view QueuedColumns =
    "SELECT m.id, m.to_address, m.cc_address, m.subject, m.body, o.number, m.state, m.attempts, m.queued_at, "
    "m.next_try_at, m.sent_at, m.last_error FROM mail m LEFT JOIN offers o ON o.id = m.offer_id";

// Decodes a row in QueuedColumns order. The state is looked up first, so a row with an unknown
// state fails as Unavailable before any text is moved out. The offer number comes from the LEFT
// JOIN and is null for a message without an offer; sentAt stays empty while its column is null.
Result<QueuedMail> QueuedOf(Row& row) {
  const std::optional<MailState> state = StateOfKey(row.Text(6));
  if (!state) {
    return Unavailable("the register holds a mail state unknown here: \"" + row.Text(6) + "\"");
  }
  QueuedMail mail;
  mail.id = row.Integer(0);
  mail.message = {row.TakeText(1), row.TakeText(2), row.TakeText(3), row.TakeText(4), row.TakeText(5)};
  mail.state = *state;
  mail.attempts = static_cast<int>(row.Integer(7));
  mail.queuedAt = Instant(row.Integer(8));
  mail.nextTryAt = Instant(row.Integer(9));
  if (!row.IsNull(10)) {
    mail.sentAt = Instant(row.Integer(10));
  }
  mail.lastError = row.TakeText(11);
  return mail;
}

Result<std::vector<QueuedMail>> QueuedRows(Connection& connection, std::string_view sql,
                                           std::initializer_list<Parameter> parameters) {
  Result<std::vector<Row>> rows = Rows(connection, sql, parameters);
  if (!rows) {
    return std::move(rows).error();
  }
  std::vector<QueuedMail> mails;
  for (Row& row : *rows) {
    Result<QueuedMail> mail = QueuedOf(row);
    if (!mail) {
      return std::move(mail).error();
    }
    mails.push_back(std::move(mail).value());
  }
  return mails;
}

}  // namespace

std::string_view KeyOf(MailState state) { return texts::MailStateCaptions.at(static_cast<std::size_t>(state)).key; }
std::string_view CaptionOf(MailState state) {
  return texts::MailStateCaptions.at(static_cast<std::size_t>(state)).caption;
}

// Doubles FirstMailRetry once per failed try beyond the first, stopping at LongestMailRetry. With
// one minute and four hours: attempts 1 gives 60 s, 3 gives 240 s, 9 gives 60·2^8 = 15 360 s,
// clipped to 14 400 s. Zero or fewer attempts get the first wait.
std::chrono::seconds MailRetryDelay(int attempts) {
  std::chrono::seconds delay = FirstMailRetry;
  for (int more = attempts - 1; more > 0 && delay < LongestMailRetry; --more) {
    delay *= 2;
  }
  return std::min(delay, LongestMailRetry);
}

Result<std::variant<std::int64_t, MailLimitReached>> MailQueue::Queue(
    const MailMessage& message, std::optional<std::string_view> clientAddress) const {
  using Answer = std::variant<std::int64_t, MailLimitReached>;
  if (Result<void> checked = CheckMessage(message); !checked) {
    return std::move(checked).error();
  }
  const std::chrono::sys_seconds now = database_->Now();
  // The counter upsert binds the address, now as a new window start, the window's cut-off twice,
  // and now again. A row whose window_start is at or before now − 1 h restarts at 1 with
  // window_start = now; otherwise its count grows by one and the window keeps its start.
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<Answer> {
    if (clientAddress) {
      // The count's row stays locked to the commit, so two processes
      // queueing for one address count one after the other.
      Result<std::optional<Row>> counted =
          OneRow(connection,
                 "INSERT INTO mail_senders (client_address, window_start, messages) VALUES (?, ?, 1) "
                 "ON CONFLICT (client_address) DO UPDATE SET "
                 "messages = CASE WHEN mail_senders.window_start <= ? THEN 1 ELSE mail_senders.messages + 1 END, "
                 "window_start = CASE WHEN mail_senders.window_start <= ? THEN ? ELSE mail_senders.window_start END "
                 "RETURNING messages, window_start",
                 {*clientAddress, Seconds(now), Seconds(now - LimitWindow), Seconds(now - LimitWindow), Seconds(now)});
      if (!counted) {
        return std::move(counted).error();
      }
      // With the default limit of 5, the sixth message in a window reads 6, is taken back to 5 and
      // must wait out the window: one begun 1 500 s ago gives 3 600 − 1 500 = 2 100 s. The wait is
      // at least one second.
      if ((*counted)->Integer(0) > perAddressAndHour_) {
        // A refused message is not counted against the address.
        if (Result<void> uncounted = Run(connection,
                                         "UPDATE mail_senders SET messages = messages - 1 WHERE client_address = ?",
                                         {*clientAddress});
            !uncounted) {
          return std::move(uncounted).error();
        }
        const std::chrono::seconds wait = Instant((*counted)->Integer(1)) + LimitWindow - now;
        return Answer(MailLimitReached{std::max(wait, std::chrono::seconds(1))});
      }
    }
    // The offer is looked up in the same transaction, so an unknown offer number also rolls back
    // the count taken above.
    std::optional<std::int64_t> offerId;
    if (!message.offerNumber.empty()) {
      Result<std::optional<Row>> offer = OneRow(connection, "SELECT id FROM offers WHERE number = ?",
                                                {std::string_view(message.offerNumber)});
      if (!offer) {
        return std::move(offer).error();
      }
      if (!offer->has_value()) {
        return BadInput("there is no offer " + message.offerNumber + " to attach");
      }
      offerId = (*offer)->Integer(0);
    }
    // Inserted as queued with no tries, due at once (next_try_at = now) and with an empty last
    // error; a missing client address or offer is stored as null, a missing cc as an empty text.
    Result<std::optional<Row>> queued = OneRow(
        connection,
        "INSERT INTO mail (queued_at, client_address, to_address, cc_address, subject, body, offer_id, state, attempts, "
        "next_try_at, last_error) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, '') RETURNING id",
        {Seconds(now), clientAddress ? Parameter(*clientAddress) : Parameter(nullptr), std::string_view(message.to),
         std::string_view(message.cc), std::string_view(message.subject), std::string_view(message.body),
         offerId ? Parameter(*offerId) : Parameter(nullptr), KeyOf(MailState::Queued), Seconds(now)});
    if (!queued) {
      return std::move(queued).error();
    }
    return Answer((*queued)->Integer(0));
  });
}

// A message is due when queued and past its next try, or when sending with a lapsed lease; only
// those with tries left are taken, earliest next try first, then by id. Each becomes sending with
// one more try and a lease until now + lease; RETURNING gives the new try count, which becomes the
// claim's attempt.
Result<std::vector<MailClaim>> MailQueue::ClaimDue(std::size_t most, std::chrono::seconds lease) const {
  const std::chrono::sys_seconds now = database_->Now();
  // PostgreSQL: rows another sender is claiming are passed over, not waited
  // for. SQLite: the write lock lets one sender claim at a time.
  const std::string claim =
      std::string("UPDATE mail SET state = 'sending', attempts = attempts + 1, lease_until = ? "
                  "WHERE id IN (SELECT id FROM mail WHERE ((state = 'queued' AND next_try_at <= ?) "
                  "OR (state = 'sending' AND lease_until <= ?)) AND attempts < ? ORDER BY next_try_at, id LIMIT ?") +
      (database_->dialect() == Dialect::Postgresql ? " FOR UPDATE SKIP LOCKED" : "") + ") RETURNING id, attempts";
  // This step comes first: a lapsed sending row with no tries left can never match the claim
  // (attempts < MostMailAttempts) and would stay sending for ever.
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<std::vector<MailClaim>> {
    // A message whose last try never ended, with no try left, has failed.
    if (Result<void> exhausted =
            Run(connection,
                "UPDATE mail SET state = 'failed', lease_until = NULL, last_error = ? "
                "WHERE state = 'sending' AND lease_until <= ? AND attempts >= ?",
                {"the last try did not end (its sender stopped)", Seconds(now), std::int64_t{MostMailAttempts}});
        !exhausted) {
      return std::move(exhausted).error();
    }
    Result<std::vector<Row>> claimed =
        Rows(connection, claim,
             {Seconds(now + lease), Seconds(now), Seconds(now), std::int64_t{MostMailAttempts},
              static_cast<std::int64_t>(most)});
    if (!claimed) {
      return std::move(claimed).error();
    }
    std::vector<MailClaim> claims;
    // Each claimed id is read back inside the same transaction, so its row exists and front() has
    // a message to take.
    for (const Row& row : *claimed) {
      Result<std::vector<QueuedMail>> mail =
          QueuedRows(connection, std::string(QueuedColumns) + " WHERE m.id = ?", {row.Integer(0)});
      if (!mail) {
        return std::move(mail).error();
      }
      claims.push_back({row.Integer(0), static_cast<int>(row.Integer(1)), std::move(mail->front().message)});
    }
    std::sort(claims.begin(), claims.end(), [](const MailClaim& a, const MailClaim& b) { return a.id < b.id; });
    return claims;
  });
}

// Settles only the claim that still owns the row: it must be sending with the same try count. A
// claim with attempt 3 that lapsed and was claimed again as attempt 4 matches nothing here and
// answers false.
Result<bool> MailQueue::MarkSent(const MailClaim& claim) const {
  const std::chrono::sys_seconds now = database_->Now();
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<bool> {
    Result<std::optional<Row>> marked =
        OneRow(connection,
               "UPDATE mail SET state = ?, sent_at = ?, lease_until = NULL "
               "WHERE id = ? AND state = 'sending' AND attempts = ? RETURNING id",
               {KeyOf(MailState::Sent), Seconds(now), claim.id, std::int64_t{claim.attempt}});
    if (!marked) {
      return std::move(marked).error();
    }
    return marked->has_value();
  });
}

Result<bool> MailQueue::MarkFailed(const MailClaim& claim, std::string_view reason, bool permanent) const {
  const std::chrono::sys_seconds now = database_->Now();
  // A permanent refusal, or a claim on the last allowed try, ends as failed; otherwise the message
  // is queued again, due after MailRetryDelay(attempt): a second try failing at t is due at t +
  // 120 s. next_try_at is written in both cases.
  const bool last = permanent || claim.attempt >= MostMailAttempts;
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<bool> {
    Result<std::optional<Row>> marked =
        OneRow(connection,
               "UPDATE mail SET state = ?, next_try_at = ?, last_error = ?, lease_until = NULL "
               "WHERE id = ? AND state = 'sending' AND attempts = ? RETURNING id",
               {KeyOf(last ? MailState::Failed : MailState::Queued), Seconds(now + MailRetryDelay(claim.attempt)),
                reason, claim.id, std::int64_t{claim.attempt}});
    if (!marked) {
      return std::move(marked).error();
    }
    return marked->has_value();
  });
}

// Pages backwards by id: without olderThan every id is below INT64_MAX; passing the smallest id of
// one page gives the next older page.
Result<std::vector<QueuedMail>> MailQueue::Recent(std::size_t most, std::optional<std::int64_t> olderThan) const {
  return database_->InTransaction(Database::Access::Read, [&](Connection& connection) {
    return QueuedRows(connection, std::string(QueuedColumns) + " WHERE m.id < ? ORDER BY m.id DESC LIMIT ?",
                      {olderThan.value_or(INT64_MAX), static_cast<std::int64_t>(most)});
  });
}

Result<std::optional<QueuedMail>> MailQueue::Find(std::int64_t id) const {
  return database_->InTransaction(Database::Access::Read, [&](Connection& connection) -> Result<std::optional<QueuedMail>> {
    Result<std::vector<QueuedMail>> found = QueuedRows(connection, std::string(QueuedColumns) + " WHERE m.id = ?", {id});
    if (!found) {
      return std::move(found).error();
    }
    if (found->empty()) {
      return std::optional<QueuedMail>();
    }
    return std::optional<QueuedMail>(std::move(found->front()));
  });
}

}  // namespace markcalc::offer_register
