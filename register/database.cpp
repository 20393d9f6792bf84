/*
 * Opens an offer register from its address, migrates its schema once on the first connection, then
 * lends connections out from an idle pool. Open picks the dialect from the address's scheme.
 * Borrow takes an idle connection or connects anew, and the returned Lease hands its connection
 * back through GiveBack when it is destroyed. GiveBack keeps only reusable connections, up to
 * MostIdleConnections. Rows, OneRow and Run wrap Connection::Query with different handling of the
 * rows. RedactedUrl masks passwords wherever an address appears in a message.
 */
#include "register/database.h"

#include "register/schema.h"

namespace markcalc::offer_register {

namespace {

// Idle connections kept for the next unit of work; more are closed.
constexpr std::size_t MostIdleConnections = 16;

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

// A column holding anything but an integer reads as 0. A column past the row's end makes at()
// throw std::out_of_range.
std::int64_t Row::Integer(std::size_t column) const {
  const Field& field = fields_.at(column);
  if (const auto* integer = std::get_if<std::int64_t>(&field)) {
    return *integer;
  }
  return 0;
}

// Integers are rendered in decimal; a field holding any other kind reads as empty text.
std::string Row::Text(std::size_t column) const {
  const Field& field = fields_.at(column);
  if (const auto* text = std::get_if<std::string>(&field)) {
    return *text;
  }
  if (const auto* integer = std::get_if<std::int64_t>(&field)) {
    return std::to_string(*integer);
  }
  return {};
}

// The text is moved out, so a second read of the same column may give empty text; integer columns
// fall back to Text.
std::string Row::TakeText(std::size_t column) {
  Field& field = fields_.at(column);
  if (auto* text = std::get_if<std::string>(&field)) {
    return std::move(*text);
  }
  return Text(column);
}

Result<std::vector<Row>> Rows(Connection& connection, std::string_view sql, std::initializer_list<Parameter> parameters) {
  std::vector<Row> rows;
  Result<void> done = connection.Query(sql, std::span(parameters.begin(), parameters.size()), [&rows](Row&& row) {
    rows.push_back(std::move(row));
    return Result<void>();
  });
  if (!done) {
    return std::move(done).error();
  }
  return rows;
}

// Every row still passes through the callback, but only the first is kept. A query with no rows
// gives an empty optional, not a Problem.
Result<std::optional<Row>> OneRow(Connection& connection, std::string_view sql,
                                  std::initializer_list<Parameter> parameters) {
  std::optional<Row> first;
  Result<void> done = connection.Query(sql, std::span(parameters.begin(), parameters.size()), [&first](Row&& row) {
    if (!first) {
      first.emplace(std::move(row));
    }
    return Result<void>();
  });
  if (!done) {
    return std::move(done).error();
  }
  return first;
}

Result<void> Run(Connection& connection, std::string_view sql, std::initializer_list<Parameter> parameters) {
  // Every row the statement yields is discarded; only success or the Problem matters.
  return connection.Query(sql, std::span(parameters.begin(), parameters.size()), [](Row&&) { return Result<void>(); });
}

std::chrono::sys_seconds SystemNow() {
  return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string RedactedUrl(std::string_view url) {
  std::string redacted(url);
  const std::size_t scheme = redacted.find("://");
  if (scheme == std::string::npos) {
    return redacted;
  }
  const std::size_t authorityStart = scheme + 3;
  std::size_t authorityEnd = redacted.find_first_of("/?", authorityStart);
  if (authorityEnd == std::string::npos) {
    authorityEnd = redacted.size();
  }
  const std::size_t at = redacted.rfind('@', authorityEnd);
  if (at != std::string::npos && at >= authorityStart) {
    const std::size_t colon = redacted.find(':', authorityStart);
    if (colon != std::string::npos && colon < at) {
      redacted.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // A password may also be given as a parameter: ?password=… or &password=…
  for (std::size_t query = redacted.find('?'); query != std::string::npos;) {
    const std::size_t name = query + 1;
    const std::size_t next = redacted.find('&', name);
    const std::size_t end = next == std::string::npos ? redacted.size() : next;
    if (redacted.compare(name, 9, "password=") == 0) {
      redacted.replace(name + 9, end - name - 9, "***");
    }
    // The search restarts from `name`, not from `end`, because the replacement has changed the
    // text's length after it.
    query = redacted.find('&', name);
  }
  return redacted;
}

Database::Database(Dialect dialect, std::string url, OpenOptions options)
    : dialect_(dialect), url_(std::move(url)), redactedUrl_(RedactedUrl(url_)), clock_(std::move(options.clock)) {}

Database::~Database() = default;

Result<std::shared_ptr<Database>> Database::Open(std::string_view url, OpenOptions options) {
  std::optional<Dialect> dialect;
  std::string location;
  if (StartsWith(url, SqliteScheme)) {
    dialect = Dialect::Sqlite;
    // For SQLite only the path after the scheme is kept as the address, so redactedUrl_ is that
    // path unchanged.
    location = std::string(url.substr(SqliteScheme.size()));
    if (location.empty()) {
      return BadInput("sqlite: names no file: give sqlite:PATH, e.g. sqlite:/var/lib/markcalc/register.sqlite");
    }
  } else {
    for (std::string_view scheme : PostgresqlSchemes) {
      if (StartsWith(url, scheme)) {
        dialect = Dialect::Postgresql;
        location = std::string(url);
      }
    }
  }
  if (!dialect) {
    return BadInput(RedactedUrl(url) + ": not a register's address: give sqlite:PATH or postgresql://…");
  }
  // The limit is read before `options` is moved into the constructor on the next line.
  const int limit = options.schemaVersionLimit;
  std::shared_ptr<Database> database(new Database(*dialect, std::move(location), std::move(options)));
  Result<std::unique_ptr<Connection>> first = database->Connect();
  if (!first) {
    return std::move(first).error();
  }
  // The schema is migrated on this first connection before the Database is handed out, so every
  // later Borrow sees the migrated version.
  Result<int> version = Migrate(**first, database->redactedUrl_, limit);
  if (!version) {
    return std::move(version).error();
  }
  database->schemaVersion_ = *version;
  // The migrated connection becomes the first idle one, unless it is not Reusable.
  database->GiveBack(std::move(first).value());
  return database;
}

Result<std::unique_ptr<Connection>> Database::Connect() const {
  return dialect_ == Dialect::Sqlite ? ConnectSqlite(url_) : ConnectPostgresql(url_, redactedUrl_);
}

Result<Database::Lease> Database::Borrow() {
  {
    std::lock_guard lock(mutex_);
    // The lock covers only the idle list; a new connection is made outside it, so a slow connect
    // holds no other borrower.
    if (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      // The Lease calls back into this Database when it is destroyed, so it must not outlive the
      // Database.
      return Lease(this, std::move(connection));
    }
  }
  Result<std::unique_ptr<Connection>> connection = Connect();
  if (!connection) {
    return std::move(connection).error();
  }
  return Lease(this, std::move(connection).value());
}

void Database::GiveBack(std::unique_ptr<Connection> connection) {
  // A connection that is not reusable, or any connection beyond MostIdleConnections, is destroyed
  // here by its unique_ptr when the function returns.
  if (!connection->Reusable()) {
    return;
  }
  std::lock_guard lock(mutex_);
  if (idle_.size() < MostIdleConnections) {
    idle_.push_back(std::move(connection));
  }
}

Database::Lease::~Lease() {
  // A Lease whose connection_ is empty gives nothing back.
  if (connection_) {
    database_->GiveBack(std::move(connection_));
  }
}

Result<void> Database::Begin(Connection& connection, Access access) const {
  // SQLite: a write transaction takes the write lock at once, waiting up to
  // BusyTimeout for another writer, so that it never fails later for a lock
  // taken since it read. PostgreSQL locks the rows a statement writes.
  if (dialect_ == Dialect::Sqlite && access == Access::Write) {
    return connection.Execute("BEGIN IMMEDIATE");
  }
  // SQLite reads and every PostgreSQL transaction start with a plain BEGIN.
  return connection.Execute("BEGIN");
}

}  // namespace markcalc::offer_register
