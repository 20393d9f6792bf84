// The register on SQLite: one file, written through its write-ahead log so
// that readers never wait for the writer, every commit flushed to disk
// (synchronous=FULL: a number once given out is never lost to a power cut),
// foreign keys enforced, writers waiting for one another up to BusyTimeout.
#include <sqlite3.h>

#include <string>
#include <unordered_map>

#include "register/database.h"

namespace markcalc::offer_register {

namespace {

class SqliteConnection final : public Connection {
 public:
  explicit SqliteConnection(sqlite3* handle) : handle_(handle) {}
  ~SqliteConnection() override {
    for (auto& [sql, statement] : statements_) {
      sqlite3_finalize(statement);
    }
    // Gathers the statistics the planner would have used, when they are
    // missing or old (SQLite's advice for every connection that closes).
    sqlite3_exec(handle_, "PRAGMA optimize", nullptr, nullptr, nullptr);
    sqlite3_close_v2(handle_);
  }

  Dialect dialect() const override { return Dialect::Sqlite; }

  Result<void> Execute(std::string_view sql) override {
    const std::string text(sql);
    char* message = nullptr;
    if (sqlite3_exec(handle_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string reason = message != nullptr ? message : sqlite3_errmsg(handle_);
      sqlite3_free(message);
      return Unavailable("the register (SQLite): " + reason);
    }
    return {};
  }

  Result<void> Query(std::string_view sql, std::span<const Parameter> parameters, const RowSink& sink) override {
    Result<sqlite3_stmt*> prepared = Prepared(sql);
    if (!prepared) {
      return std::move(prepared).error();
    }
    sqlite3_stmt* statement = *prepared;
    // Reset however the statement ends, so that it holds no lock meanwhile.
    struct Reset {
      sqlite3_stmt* statement;
      ~Reset() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
      }
    } reset{statement};

    for (std::size_t index = 0; index < parameters.size(); ++index) {
      const int position = static_cast<int>(index) + 1;
      const Parameter& parameter = parameters[index];
      int bound = SQLITE_OK;
      if (const auto* integer = std::get_if<std::int64_t>(&parameter)) {
        bound = sqlite3_bind_int64(statement, position, *integer);
      } else if (const auto* text = std::get_if<std::string_view>(&parameter)) {
        bound = sqlite3_bind_text64(statement, position, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
      } else if (const auto* bytes = std::get_if<Bytes>(&parameter)) {
        // An empty view may have no data; SQLite takes a null pointer as NULL.
        static const char nothing = 0;
        bound = sqlite3_bind_blob64(statement, position, bytes->data.empty() ? &nothing : bytes->data.data(),
                                    bytes->data.size(), SQLITE_STATIC);
      } else {
        bound = sqlite3_bind_null(statement, position);
      }
      if (bound != SQLITE_OK) {
        return Failure();
      }
    }

    const int columns = sqlite3_column_count(statement);
    for (;;) {
      const int stepped = sqlite3_step(statement);
      if (stepped == SQLITE_DONE) {
        return {};
      }
      if (stepped != SQLITE_ROW) {
        return Failure();
      }
      std::vector<Row::Field> fields;
      fields.reserve(static_cast<std::size_t>(columns));
      for (int column = 0; column < columns; ++column) {
        switch (sqlite3_column_type(statement, column)) {
          case SQLITE_INTEGER:
            fields.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
            break;
          case SQLITE_TEXT:
          case SQLITE_BLOB: {
            const void* data = sqlite3_column_blob(statement, column);
            const int size = sqlite3_column_bytes(statement, column);
            fields.emplace_back(data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size));
            break;
          }
          case SQLITE_NULL:
            fields.emplace_back(nullptr);
            break;
          default:
            return Unavailable("the register (SQLite): a column holds a fraction, which no table of it stores");
        }
      }
      if (Result<void> taken = sink(Row(std::move(fields))); !taken) {
        return taken;
      }
    }
  }

  bool Reusable() const override { return sqlite3_get_autocommit(handle_) != 0; }

 private:
  Result<sqlite3_stmt*> Prepared(std::string_view sql) {
    const std::string key(sql);
    if (const auto found = statements_.find(key); found != statements_.end()) {
      return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(handle_, key.data(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
      return Failure();
    }
    statements_.emplace(key, statement);
    return statement;
  }

  Problem Failure() const { return Unavailable(std::string("the register (SQLite): ") + sqlite3_errmsg(handle_)); }

  sqlite3* handle_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

Result<std::unique_ptr<Connection>> ConnectSqlite(const std::string& path) {
  sqlite3* handle = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (opened != SQLITE_OK) {
    std::string reason = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(opened);
    sqlite3_close_v2(handle);
    return Unavailable("the register sqlite:" + path + " cannot be opened: " + reason);
  }
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, static_cast<int>(BusyTimeout.count()));
  auto connection = std::make_unique<SqliteConnection>(handle);
  // The journal mode stays with the file; the others are the connection's own.
  for (std::string_view setting : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON"}) {
    if (Result<void> set = connection->Execute(setting); !set) {
      return Unavailable("the register sqlite:" + path + " cannot be used: " + set.error().message);
    }
  }
  return std::unique_ptr<Connection>(std::move(connection));
}

}  // namespace markcalc::offer_register
