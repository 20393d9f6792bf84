#include "register/schema.h"

#include <array>
#include <optional>
#include <string>
#include <utility>

namespace markcalc::offer_register {

namespace {

// Times are Unix seconds (UTC) and amounts kopecks, as integers in both
// databases. Texts that a search folds (search_text.h) are kept folded beside
// the original, so that both databases find alike without a collation of
// their own.
constexpr std::string_view OffersTables[] = {
    // The last number taken of each prefix and year.
    R"(CREATE TABLE offer_counters (
         prefix TEXT NOT NULL,
         year INTEGER NOT NULL,
         last_sequence BIGINT NOT NULL,
         PRIMARY KEY (prefix, year)))",
    R"(CREATE TABLE offers (
         id {id},
         number TEXT NOT NULL UNIQUE,
         prefix TEXT NOT NULL,
         year INTEGER NOT NULL,
         sequence BIGINT NOT NULL,
         issued_at BIGINT NOT NULL,
         channel TEXT NOT NULL,
         buyer_name TEXT NOT NULL,
         buyer_inn TEXT {bytewise} NOT NULL,
         buyer_kpp TEXT NOT NULL,
         buyer_address TEXT NOT NULL,
         buyer_contact TEXT NOT NULL,
         folded_number TEXT NOT NULL,
         folded_buyer_name TEXT NOT NULL,
         total BIGINT NOT NULL,
         vat BIGINT NOT NULL,
         price_list_name TEXT NOT NULL,
         price_list_valid_from TEXT NOT NULL,
         price_list_sha256 TEXT NOT NULL,
         pdf_sha256 TEXT NOT NULL,
         reissue_of BIGINT REFERENCES offers (id),
         status TEXT NOT NULL,
         UNIQUE (prefix, year, sequence)))",
    // What only the offer whole needs, apart from what lists and searches
    // read: a search that reads every offer then reads a few hundred bytes
    // of each, not kilobytes of figures and a PDF.
    R"(CREATE TABLE offer_documents (
         offer_id BIGINT PRIMARY KEY REFERENCES offers (id),
         orders TEXT NOT NULL,
         figures TEXT NOT NULL,
         pdf {bytes} NOT NULL))",
    R"(CREATE TABLE offer_status_changes (
         id {id},
         offer_id BIGINT NOT NULL REFERENCES offers (id),
         status TEXT NOT NULL,
         changed_by TEXT NOT NULL,
         changed_at BIGINT NOT NULL))",
    "CREATE INDEX offer_status_changes_of_offer ON offer_status_changes (offer_id)",
    // Each with the id, so that a page's ids come from the index alone
    // (SQLite's indexes hold the row's id anyway).
    "CREATE INDEX offers_by_issued_at ON offers (issued_at, id)",
    "CREATE INDEX offers_by_total ON offers (total, id)",
    "CREATE INDEX offers_by_buyer_inn ON offers (buyer_inn, id)",
    "CREATE INDEX offers_by_status ON offers (status, id)",
    // A part of a number or of a buyer's name is found through an index of
    // the texts' trigrams (three characters in a row), not by reading every
    // offer: SQLite's FTS5 over the offers' own columns, PostgreSQL's
    // pg_trgm (a trusted extension since PostgreSQL 13: the database's owner
    // may create it).
    R"({sqlite} CREATE VIRTUAL TABLE offer_search USING fts5 (
         folded_number, folded_buyer_name,
         content = 'offers', content_rowid = 'id', tokenize = 'trigram case_sensitive 1'))",
    "{postgresql} CREATE EXTENSION IF NOT EXISTS pg_trgm",
    "{postgresql} CREATE INDEX offers_by_folded_number ON offers USING gin (folded_number gin_trgm_ops)",
    "{postgresql} CREATE INDEX offers_by_folded_buyer_name ON offers USING gin (folded_buyer_name gin_trgm_ops)",
};

constexpr std::string_view ManagersTables[] = {
    R"(CREATE TABLE managers (
         id {id},
         name TEXT NOT NULL UNIQUE,
         password_hash TEXT NOT NULL,
         created_at BIGINT NOT NULL,
         password_changed_at BIGINT NOT NULL))",
    // A session is found by the SHA-256 of its token; the token itself is
    // never stored.
    R"(CREATE TABLE manager_sessions (
         token_hash TEXT PRIMARY KEY,
         manager_id BIGINT NOT NULL REFERENCES managers (id) ON DELETE CASCADE,
         started_at BIGINT NOT NULL,
         expires_at BIGINT NOT NULL))",
    "CREATE INDEX manager_sessions_of_manager ON manager_sessions (manager_id)",
    R"(CREATE TABLE login_failures (
         client_address TEXT PRIMARY KEY,
         failures INTEGER NOT NULL,
         last_failure_at BIGINT NOT NULL))",
};

constexpr std::string_view MailTables[] = {
    R"(CREATE TABLE mail (
         id {id},
         queued_at BIGINT NOT NULL,
         client_address TEXT,
         to_address TEXT NOT NULL,
         cc_address TEXT NOT NULL,
         subject TEXT NOT NULL,
         body TEXT NOT NULL,
         offer_id BIGINT REFERENCES offers (id),
         state TEXT NOT NULL,
         attempts INTEGER NOT NULL,
         next_try_at BIGINT NOT NULL,
         lease_until BIGINT,
         last_error TEXT NOT NULL,
         sent_at BIGINT))",
    "CREATE INDEX mail_due ON mail (state, next_try_at)",
    // The messages each client address queued in its current hour.
    R"(CREATE TABLE mail_senders (
         client_address TEXT PRIMARY KEY,
         window_start BIGINT NOT NULL,
         messages INTEGER NOT NULL))",
};

constexpr std::array<Migration, 3> AllMigrations{{
    {1, "offers, their numbers, documents and statuses", OffersTables},
    {2, "managers, their sessions and login failures", ManagersTables},
    {3, "the mail queue", MailTables},
}};

// The statement as `dialect` takes it; nothing when it is the other's only.
std::optional<std::string> InDialect(std::string_view statement, Dialect dialect) {
  const bool sqlite = dialect == Dialect::Sqlite;
  for (const auto& [tag, own] : {std::pair{std::string_view("{sqlite} "), sqlite},
                                 std::pair{std::string_view("{postgresql} "), !sqlite}}) {
    if (statement.substr(0, tag.size()) == tag) {
      if (!own) {
        return std::nullopt;
      }
      statement.remove_prefix(tag.size());
    }
  }
  std::string text(statement);
  const auto replace = [&text](std::string_view word, std::string_view by) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size())) {
      text.replace(at, word.size(), by);
    }
  };
  // SQLite's row number is its rowid; only this exact phrase makes a column that.
  replace("{id}", sqlite ? "INTEGER PRIMARY KEY" : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
  replace("{bytes}", sqlite ? "BLOB" : "BYTEA");
  // Compared byte by byte whatever the database's locale, so that the index
  // finds a text by its start (SQLite compares so always).
  replace("{bytewise}", sqlite ? "" : "COLLATE \"C\"");
  return text;
}

// Any number, the same in every program that migrates a register.
constexpr std::string_view PostgresqlMigrationLock = "SELECT pg_advisory_xact_lock(7316202630)";

Result<int> MigrateInTransaction(Connection& connection, std::string_view redactedUrl, int limit) {
  if (connection.dialect() == Dialect::Postgresql) {
    if (Result<void> locked = connection.Execute(PostgresqlMigrationLock); !locked) {
      return std::move(locked).error();
    }
  }
  if (Result<void> made = connection.Execute("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
      !made) {
    return std::move(made).error();
  }
  Result<std::optional<Row>> found = OneRow(connection, "SELECT version FROM schema_version");
  if (!found) {
    return std::move(found).error();
  }
  int version = 0;
  if (found->has_value()) {
    version = static_cast<int>((*found)->Integer(0));
  } else if (Result<void> inserted = Run(connection, "INSERT INTO schema_version (version) VALUES (0)"); !inserted) {
    return std::move(inserted).error();
  }
  const int newest = NewestSchemaVersion();
  if (version > newest) {
    return Unavailable("the register " + std::string(redactedUrl) + " has schema version " + std::to_string(version) +
                       ", newer than this program's " + std::to_string(newest) +
                       ": a newer markcalc wrote it; open it with that version or a later one");
  }
  const int target = limit > 0 && limit < newest ? limit : newest;
  for (const Migration& migration : Migrations()) {
    if (migration.version <= version || migration.version > target) {
      continue;
    }
    for (std::string_view statement : migration.statements) {
      const std::optional<std::string> own = InDialect(statement, connection.dialect());
      if (!own) {
        continue;
      }
      if (Result<void> done = connection.Execute(*own); !done) {
        return Unavailable("the register " + std::string(redactedUrl) + " could not be brought to schema version " +
                           std::to_string(migration.version) + " (" + std::string(migration.purpose) +
                           "): " + done.error().message);
      }
    }
    if (Result<void> noted = Run(connection, "UPDATE schema_version SET version = ?",
                                 {std::int64_t{migration.version}});
        !noted) {
      return std::move(noted).error();
    }
    version = migration.version;
  }
  return version;
}

}  // namespace

std::span<const Migration> Migrations() { return AllMigrations; }

int NewestSchemaVersion() { return AllMigrations.back().version; }

Result<int> Migrate(Connection& connection, std::string_view redactedUrl, int limit) {
  if (Result<void> begun =
          connection.Execute(connection.dialect() == Dialect::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
      !begun) {
    return std::move(begun).error();
  }
  Result<int> version = MigrateInTransaction(connection, redactedUrl, limit);
  if (!version) {
    (void)connection.Execute("ROLLBACK");
    return version;
  }
  if (Result<void> committed = connection.Execute("COMMIT"); !committed) {
    (void)connection.Execute("ROLLBACK");
    return std::move(committed).error();
  }
  return version;
}

}  // namespace markcalc::offer_register
