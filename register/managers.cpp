/*
 * Keeps manager accounts, their sessions and a count of wrong logins per client address in the
 * register's database. LogIn reads the address's failures and the manager's hash in a read
 * transaction, checks the password outside any transaction, then either counts a failure or, in
 * one write transaction, clears the failures and stores a new session. Sessions are stored only as
 * the SHA-256 of their token, and the CSRF token is derived from the session token each time it is
 * needed. Changing a password or removing a manager deletes all that manager's sessions.
 */
#include "register/managers.h"

#include <algorithm>

#include "terms/checks.h"
#include "texts/utf8.h"
#include "register/secrets.h"

namespace markcalc::offer_register {

namespace {

// A fixed label given to DerivedToken, so that LogIn and FindSession derive the same CSRF token
// from one session token.
constexpr std::string_view CsrfPurpose = "markcalc manager session: CSRF";

std::int64_t Seconds(std::chrono::sys_seconds at) { return at.time_since_epoch().count(); }

Result<void> CheckName(std::string_view name) {
  if (name.empty() || offer::TextLineRefusal(name, LongestManagerName)) {
    return BadInput("a manager's name is one line of 1 to " + std::to_string(LongestManagerName) + " characters");
  }
  return {};
}

// The lower bound counts UTF-8 characters and the upper bound bytes, so a password of two-byte
// letters reaches the upper limit at half as many characters.
Result<void> CheckPassword(std::string_view password) {
  if (Utf8Characters(password) < ShortestPassword || password.size() > LongestPassword) {
    return BadInput("a password has at least " + std::to_string(ShortestPassword) + " characters and at most " +
                    std::to_string(LongestPassword) + " bytes");
  }
  return {};
}

// How long an address must wait after `failures` wrong logins in a row.
std::chrono::seconds WaitAfter(std::int64_t failures) {
  if (failures < FreeLoginFailures) {
    return std::chrono::seconds(0);
  }
  // FirstLoginWait doubles once per failure beyond FreeLoginFailures, capped at LongestLoginWait:
  // FreeLoginFailures failures wait FirstLoginWait, two more wait four times that.
  std::chrono::seconds wait = FirstLoginWait;
  for (std::int64_t more = failures - FreeLoginFailures; more > 0 && wait < LongestLoginWait; --more) {
    wait *= 2;
  }
  return std::min(wait, LongestLoginWait);
}

// Deletes every session of the manager, so each holder of one must log in again.
Result<void> EndSessionsOf(Connection& connection, std::int64_t managerId) {
  return Run(connection, "DELETE FROM manager_sessions WHERE manager_id = ?", {managerId});
}

}  // namespace

ManagerAccounts::ManagerAccounts(std::shared_ptr<Database> database, PasswordCost cost)
    : database_(std::move(database)), cost_(cost) {}

// Made once, on first use, by hashing a random token at cost_, so a login naming no manager still
// runs one password check; if hashing fails the hash is empty.
const std::string& ManagerAccounts::UnknownManagersHash() const {
  std::call_once(unknown_->made, [this] { unknown_->hash = HashPassword(RandomToken(), cost_).value_or(std::string()); });
  return unknown_->hash;
}

Result<void> ManagerAccounts::Add(std::string_view name, std::string_view password) const {
  if (Result<void> checked = CheckName(name); !checked) {
    return checked;
  }
  if (Result<void> checked = CheckPassword(password); !checked) {
    return checked;
  }
  // The slow hash is made before the write transaction begins, so it does not hold the write lock;
  // a duplicate name is then refused inside the transaction.
  Result<std::string> hash = HashPassword(password, cost_);
  if (!hash) {
    return std::move(hash).error();
  }
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<void> {
    Result<std::optional<Row>> existing = OneRow(connection, "SELECT id FROM managers WHERE name = ?", {name});
    if (!existing) {
      return std::move(existing).error();
    }
    if (existing->has_value()) {
      return BadInput("a manager named \"" + std::string(name) + "\" exists already");
    }
    const std::int64_t now = Seconds(database_->Now());
    return Run(connection,
               "INSERT INTO managers (name, password_hash, created_at, password_changed_at) VALUES (?, ?, ?, ?)",
               {name, std::string_view(*hash), now, now});
  });
}

Result<bool> ManagerAccounts::Remove(std::string_view name) const {
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<bool> {
    Result<std::optional<Row>> found = OneRow(connection, "SELECT id FROM managers WHERE name = ?", {name});
    if (!found) {
      return std::move(found).error();
    }
    if (!found->has_value()) {
      return false;
    }
    // The sessions go before the manager row, both in one transaction; an unknown name answers
    // false and changes nothing.
    const std::int64_t id = (*found)->Integer(0);
    if (Result<void> ended = EndSessionsOf(connection, id); !ended) {
      return std::move(ended).error();
    }
    if (Result<void> removed = Run(connection, "DELETE FROM managers WHERE id = ?", {id}); !removed) {
      return std::move(removed).error();
    }
    return true;
  });
}

Result<bool> ManagerAccounts::ChangePassword(std::string_view name, std::string_view password) const {
  if (Result<void> checked = CheckPassword(password); !checked) {
    return std::move(checked).error();
  }
  Result<std::string> hash = HashPassword(password, cost_);
  if (!hash) {
    return std::move(hash).error();
  }
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<bool> {
    Result<std::optional<Row>> changed =
        OneRow(connection, "UPDATE managers SET password_hash = ?, password_changed_at = ? WHERE name = ? RETURNING id",
               {std::string_view(*hash), Seconds(database_->Now()), name});
    if (!changed) {
      return std::move(changed).error();
    }
    if (!changed->has_value()) {
      return false;
    }
    // Every session of the manager ends here, the one that asked for the change included.
    if (Result<void> ended = EndSessionsOf(connection, (*changed)->Integer(0)); !ended) {
      return std::move(ended).error();
    }
    return true;
  });
}

Result<std::vector<std::string>> ManagerAccounts::Names() const {
  return database_->InTransaction(Database::Access::Read,
                                  [&](Connection& connection) -> Result<std::vector<std::string>> {
                                    Result<std::vector<Row>> rows =
                                        Rows(connection, "SELECT name FROM managers ORDER BY name");
                                    if (!rows) {
                                      return std::move(rows).error();
                                    }
                                    std::vector<std::string> names;
                                    for (Row& row : *rows) {
                                      names.push_back(row.TakeText(0));
                                    }
                                    return names;
                                  });
}

Result<LoginAnswer> ManagerAccounts::LogIn(std::string_view name, std::string_view password,
                                           std::string_view clientAddress) const {
  const std::chrono::sys_seconds now = database_->Now();
  struct Known {
    std::int64_t failures = 0;
    std::int64_t lastFailure = 0;
    std::optional<std::int64_t> managerId;
    std::string hash;
  };
  Result<Known> known = database_->InTransaction(Database::Access::Read, [&](Connection& connection) -> Result<Known> {
    Known found;
    Result<std::optional<Row>> failures = OneRow(
        connection, "SELECT failures, last_failure_at FROM login_failures WHERE client_address = ?", {clientAddress});
    if (!failures) {
      return std::move(failures).error();
    }
    // Failures count only while the last one lies within LoginFailureMemory; an older record reads
    // as none.
    if (failures->has_value() && (*failures)->Integer(1) > Seconds(now - LoginFailureMemory)) {
      found.failures = (*failures)->Integer(0);
      found.lastFailure = (*failures)->Integer(1);
    }
    Result<std::optional<Row>> manager =
        OneRow(connection, "SELECT id, password_hash FROM managers WHERE name = ?", {name});
    if (!manager) {
      return std::move(manager).error();
    }
    if (manager->has_value()) {
      found.managerId = (*manager)->Integer(0);
      found.hash = (*manager)->TakeText(1);
    }
    return found;
  });
  if (!known) {
    return std::move(known).error();
  }
  // Remaining wait = last failure + WaitAfter(failures) − now. While it is positive and the free
  // failures are used up, the login is slowed before the password is looked at, with no hash work.
  const std::chrono::seconds left =
      std::chrono::seconds(known->lastFailure) + WaitAfter(known->failures) - now.time_since_epoch();
  if (known->failures >= FreeLoginFailures && left > std::chrono::seconds(0)) {
    return LoginAnswer(LoginSlowed{left});
  }

  // The hash is checked outside any transaction: it takes a tenth of a second.
  const bool matches = password.size() <= LongestPassword &&
                       PasswordMatches(known->managerId ? known->hash : UnknownManagersHash(), password) &&
                       known->managerId.has_value();
  // The size test keeps an over-long password from being hashed, and PasswordMatches runs before
  // the managerId test, so an unknown name also pays for one check. A failure is counted against
  // the client address only: the upsert restarts at 1 when the last failure is older than
  // LoginFailureMemory, else adds one, and stamps now.
  if (!matches) {
    Result<void> counted = database_->InTransaction(Database::Access::Write, [&](Connection& connection) {
      return Run(connection,
                 "INSERT INTO login_failures (client_address, failures, last_failure_at) VALUES (?, 1, ?) "
                 "ON CONFLICT (client_address) DO UPDATE SET "
                 "failures = CASE WHEN login_failures.last_failure_at <= ? THEN 1 "
                 "ELSE login_failures.failures + 1 END, last_failure_at = ?",
                 {clientAddress, Seconds(now), Seconds(now - LoginFailureMemory), Seconds(now)});
    });
    if (!counted) {
      return std::move(counted).error();
    }
    return LoginAnswer(WrongLogin{});
  }

  // A hash made at another cost is replaced by one at cost_; if rehashing fails, the login goes on
  // and the old hash stays.
  std::optional<std::string> newHash;
  if (PasswordNeedsRehash(known->hash, cost_)) {
    if (Result<std::string> rehashed = HashPassword(password, cost_)) {
      newHash = std::move(rehashed).value();
    }
  }
  // The raw token and its CSRF token go back to the caller; only the token's SHA-256 is stored,
  // with expiry now + SessionLifetime.
  ManagerSession session{RandomToken(), {}, std::string(name), now + SessionLifetime};
  session.csrf = DerivedToken(session.token, CsrfPurpose);
  const std::string tokenHash = Sha256Hex(session.token);
  // In one write transaction the address's failures are cleared, expired sessions of all managers
  // purged, any new hash stored and the session inserted; a failure rolls all of it back and the
  // login answers that problem.
  Result<void> started = database_->InTransaction(Database::Access::Write, [&](Connection& connection) -> Result<void> {
    if (Result<void> cleared = Run(connection, "DELETE FROM login_failures WHERE client_address = ?", {clientAddress});
        !cleared) {
      return cleared;
    }
    if (Result<void> purged = Run(connection, "DELETE FROM manager_sessions WHERE expires_at <= ?", {Seconds(now)});
        !purged) {
      return purged;
    }
    if (newHash) {
      if (Result<void> rehashed = Run(connection, "UPDATE managers SET password_hash = ? WHERE id = ?",
                                      {std::string_view(*newHash), *known->managerId});
          !rehashed) {
        return rehashed;
      }
    }
    return Run(connection,
               "INSERT INTO manager_sessions (token_hash, manager_id, started_at, expires_at) VALUES (?, ?, ?, ?)",
               {std::string_view(tokenHash), *known->managerId, Seconds(now), Seconds(session.expiresAt)});
  });
  if (!started) {
    return std::move(started).error();
  }
  return LoginAnswer(std::move(session));
}

Result<std::optional<ManagerSession>> ManagerAccounts::FindSession(std::string_view token) const {
  // An empty token finds nothing, without a database call.
  if (token.empty()) {
    return std::optional<ManagerSession>();
  }
  const std::string tokenHash = Sha256Hex(token);
  const std::chrono::sys_seconds now = database_->Now();
  // Read first: most requests of a session change nothing, and a write would
  // wait for the write lock that issuing offers holds on SQLite.
  Result<std::optional<Row>> found = database_->InTransaction(Database::Access::Read, [&](Connection& connection) {
    return OneRow(connection,
                  "SELECT m.name, s.expires_at FROM manager_sessions s "
                  "JOIN managers m ON m.id = s.manager_id WHERE s.token_hash = ?",
                  {std::string_view(tokenHash)});
  });
  if (!found) {
    return std::move(found).error();
  }
  if (!found->has_value()) {
    return std::optional<ManagerSession>();
  }
  std::chrono::sys_seconds expiresAt{std::chrono::seconds((*found)->Integer(1))};
  // An expired session is deleted through LogOut, in a transaction of its own, and answers
  // nothing.
  if (expiresAt <= now) {
    if (Result<void> ended = LogOut(token); !ended) {
      return std::move(ended).error();
    }
    return std::optional<ManagerSession>();
  }
  // expiresAt − now < SessionLifetime − SessionRenewal holds once more than SessionRenewal has
  // passed since the expiry was last set, so a session's row is written at most once per
  // SessionRenewal; the new expiry is now + SessionLifetime.
  if (expiresAt - now < SessionLifetime - SessionRenewal) {
    expiresAt = now + SessionLifetime;
    Result<void> renewed = database_->InTransaction(Database::Access::Write, [&](Connection& connection) {
      return Run(connection, "UPDATE manager_sessions SET expires_at = ? WHERE token_hash = ?",
                 {Seconds(expiresAt), std::string_view(tokenHash)});
    });
    if (!renewed) {
      return std::move(renewed).error();
    }
  }
  // The CSRF token is derived again from the given token, giving the same value LogIn handed out.
  return std::optional<ManagerSession>(
      ManagerSession{std::string(token), DerivedToken(token, CsrfPurpose), (*found)->TakeText(0), expiresAt});
}

// An unknown or already ended token deletes nothing and still succeeds.
Result<void> ManagerAccounts::LogOut(std::string_view token) const {
  const std::string tokenHash = Sha256Hex(token);
  return database_->InTransaction(Database::Access::Write, [&](Connection& connection) {
    return Run(connection, "DELETE FROM manager_sessions WHERE token_hash = ?", {std::string_view(tokenHash)});
  });
}

// A session with an empty CSRF token matches nothing, whatever is given.
bool ManagerAccounts::CsrfMatches(const ManagerSession& session, std::string_view given) {
  return !session.csrf.empty() && SameSecret(session.csrf, given);
}

}  // namespace markcalc::offer_register
