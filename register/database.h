// The register's database: one connection interface with two implementations
// (SQLite, the embedded default, a file; PostgreSQL, for several service
// processes on one or more machines), a pool of connections opened from one
// URL, and transactions. The register's parts (offers.h, managers.h,
// mail_queue.h) write their SQL once against this interface.
//
// What a caller may rely on:
// - Every statement is prepared; values travel only as parameters, never as
//   text pasted into SQL. A statement is written with `?` for its
//   parameters; the PostgreSQL connection numbers them ($1, $2, …) itself.
//   Each connection prepares a statement once and keeps it.
// - The schema is brought up to date when the database is opened
//   (schema.h), under a lock, so that two processes opening one database at
//   once migrate it once. A database whose schema is newer than this program
//   is refused: its tables may mean what this program does not know.
// - A Database is safe to share between threads: each unit of work borrows
//   a connection of its own from the pool (opening one when none is idle) and
//   gives it back; a connection that was lost is dropped, not given back.
// - A transaction not committed is rolled back when its scope ends, and by
//   the database when the process dies: a crash leaves no half-done work.
//   Write transactions take the write lock as they begin (SQLite's
//   `BEGIN IMMEDIATE`; PostgreSQL takes row locks as statements run), so a
//   write never fails halfway for a lock another writer took since; a writer
//   waits for another at most BusyTimeout on SQLite.
// - Problems are Unavailable (the database cannot be reached, is locked past
//   the timeout, refused a statement) or BadInput (a URL that names no
//   database). A message never holds a password given in the URL.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "problem/problem.h"

namespace markcalc::offer_register {

enum class Dialect { Sqlite, Postgresql };

// How long an SQLite writer waits for another process's write to end.
inline constexpr std::chrono::milliseconds BusyTimeout{15'000};

// Bytes bound as a blob (SQLite BLOB, PostgreSQL bytea), not as text.
struct Bytes {
  std::string_view data;
};

// A value bound to a `?`: null, an integer, a text or bytes. Texts and bytes
// are views; they need live only while the statement runs.
using Parameter = std::variant<std::nullptr_t, std::int64_t, std::string_view, Bytes>;

// One row of an answer: each column null, an integer, or a text or bytes.
class Row {
 public:
  using Field = std::variant<std::nullptr_t, std::int64_t, std::string>;

  explicit Row(std::vector<Field> fields) : fields_(std::move(fields)) {}

  std::size_t size() const { return fields_.size(); }
  bool IsNull(std::size_t column) const { return std::holds_alternative<std::nullptr_t>(fields_.at(column)); }
  // A null integer reads as 0, a null text as "".
  std::int64_t Integer(std::size_t column) const;
  std::string Text(std::size_t column) const;
  std::string TakeText(std::size_t column);  // moves the bytes out

 private:
  std::vector<Field> fields_;
};

using RowSink = std::function<Result<void>(Row&&)>;

// One connection to the database, used by one thread at a time.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual Dialect dialect() const = 0;
  // A statement without parameters or rows: transaction control, schema.
  virtual Result<void> Execute(std::string_view sql) = 0;
  // Runs the prepared `sql` with `parameters`, handing each row to `sink` as
  // it comes (a sink's problem stops the statement and is returned).
  virtual Result<void> Query(std::string_view sql, std::span<const Parameter> parameters, const RowSink& sink) = 0;
  // Whether the connection may serve the next unit of work: not lost, and
  // not left inside a transaction.
  virtual bool Reusable() const = 0;
};

// The rows of `sql`, all of them.
Result<std::vector<Row>> Rows(Connection& connection, std::string_view sql,
                              std::initializer_list<Parameter> parameters = {});
// The first row of `sql`, or nothing when it has none.
Result<std::optional<Row>> OneRow(Connection& connection, std::string_view sql,
                                  std::initializer_list<Parameter> parameters = {});
// `sql` for its effect; its rows, if any, are dropped.
Result<void> Run(Connection& connection, std::string_view sql, std::initializer_list<Parameter> parameters = {});

// What the program's clock says now; the register's times are Unix seconds.
using Clock = std::function<std::chrono::sys_seconds()>;
std::chrono::sys_seconds SystemNow();

struct OpenOptions {
  Clock clock = SystemNow;
  // Migrate no further than this version (0: to the newest). For the tests
  // of migrations; a program always takes the newest.
  int schemaVersionLimit = 0;
};

// The URL forms a register is opened from.
inline constexpr std::string_view SqliteScheme = "sqlite:";
inline constexpr std::string_view PostgresqlSchemes[] = {"postgresql://", "postgres://"};

// `url` with any password in it replaced by "***", for messages and logs.
std::string RedactedUrl(std::string_view url);

class Database {
 public:
  enum class Access { Read, Write };

  // Opens `url` (`sqlite:PATH`, `postgresql://…`), checks that it answers
  // and brings its schema up to date.
  static Result<std::shared_ptr<Database>> Open(std::string_view url, OpenOptions options = {});

  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  Dialect dialect() const { return dialect_; }
  const std::string& redactedUrl() const { return redactedUrl_; }
  int schemaVersion() const { return schemaVersion_; }
  std::chrono::sys_seconds Now() const { return clock_(); }

  // A connection borrowed for one unit of work; given back when it ends.
  class Lease {
   public:
    Lease(Database* database, std::unique_ptr<Connection> connection)
        : database_(database), connection_(std::move(connection)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    Database* database_;
    std::unique_ptr<Connection> connection_;
  };

  Result<Lease> Borrow();

  // Runs `work` on a borrowed connection in one transaction: committed when
  // `work` succeeds, rolled back when it fails (its problem returned).
  template <class Work>
  auto InTransaction(Access access, Work&& work) -> decltype(work(std::declval<Connection&>()));

 private:
  Database(Dialect dialect, std::string url, OpenOptions options);
  Result<std::unique_ptr<Connection>> Connect() const;
  Result<void> Begin(Connection& connection, Access access) const;
  void GiveBack(std::unique_ptr<Connection> connection);

  // SQLite has one writer at a time; the threads of this process queue here
  // for it instead of polling the file's lock (which the busy handler does
  // in sleeps of up to 100 ms), leaving that to writers in other processes.
  std::mutex sqliteWriter_;
  Dialect dialect_;
  std::string url_;
  std::string redactedUrl_;
  Clock clock_;
  int schemaVersion_ = 0;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

template <class Work>
auto Database::InTransaction(Access access, Work&& work) -> decltype(work(std::declval<Connection&>())) {
  using Answer = decltype(work(std::declval<Connection&>()));
  std::unique_lock<std::mutex> writer;
  if (dialect_ == Dialect::Sqlite && access == Access::Write) {
    writer = std::unique_lock(sqliteWriter_);
  }
  Result<Lease> lease = Borrow();
  if (!lease) {
    return Answer(std::move(lease).error());
  }
  Connection& connection = **lease;
  if (Result<void> begun = Begin(connection, access); !begun) {
    return Answer(std::move(begun).error());
  }
  Answer answer = work(connection);
  if (!answer) {
    // The failure told is the work's; a connection whose rollback fails too
    // is not reusable, and is dropped.
    (void)connection.Execute("ROLLBACK");
    return answer;
  }
  if (Result<void> committed = connection.Execute("COMMIT"); !committed) {
    (void)connection.Execute("ROLLBACK");
    return Answer(std::move(committed).error());
  }
  return answer;
}

// The connections themselves (sqlite_connection.cpp, postgresql_connection.cpp).
Result<std::unique_ptr<Connection>> ConnectSqlite(const std::string& path);
Result<std::unique_ptr<Connection>> ConnectPostgresql(const std::string& url, const std::string& redactedUrl);

}  // namespace markcalc::offer_register
