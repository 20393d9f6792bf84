// The register on PostgreSQL through libpq: statements prepared per
// connection, parameters sent apart from the statement (integers as text,
// texts and bytes as binary, so neither needs a terminator nor an escape),
// rows read one at a time in binary (single-row mode), so that an export of
// many offers never holds them all in memory.
#include <libpq-fe.h>

#include <array>
#include <cstring>
#include <string>
#include <unordered_map>

#include "register/database.h"

namespace markcalc::offer_register {

namespace {

// The type numbers of pg_type that the register's columns have.
constexpr Oid BoolType = 16;
constexpr Oid ByteaType = 17;
constexpr Oid NameType = 19;
constexpr Oid Int8Type = 20;
constexpr Oid Int2Type = 21;
constexpr Oid Int4Type = 23;
constexpr Oid TextType = 25;
constexpr Oid UnknownType = 705;
constexpr Oid CharType = 1042;
constexpr Oid VarcharType = 1043;

// Waiting for a server that does not answer, unless the URL says otherwise.
constexpr const char* ConnectTimeoutSeconds = "10";

std::string Trimmed(const char* message) {
  std::string text = message != nullptr ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

// `?` → `$1`, `$2`, …, outside quoted literals and names.
std::string Numbered(std::string_view sql) {
  std::string text;
  text.reserve(sql.size() + 16);
  char quote = 0;
  int number = 0;
  for (const char c : sql) {
    if (quote != 0) {
      quote = c == quote ? 0 : quote;
      text += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      text += c;
    } else if (c == '?') {
      text += '$' + std::to_string(++number);
    } else {
      text += c;
    }
  }
  return text;
}

std::int64_t BigEndian(const char* data, int size) {
  std::uint64_t value = 0;
  for (int index = 0; index < size; ++index) {
    value = (value << 8) | static_cast<unsigned char>(data[index]);
  }
  // Sign-extend the narrower integers.
  if (size < 8 && size > 0 && (static_cast<unsigned char>(data[0]) & 0x80) != 0) {
    value |= ~std::uint64_t{0} << (size * 8);
  }
  return static_cast<std::int64_t>(value);
}

class PostgresqlConnection final : public Connection {
 public:
  explicit PostgresqlConnection(PGconn* handle) : handle_(handle) {}
  ~PostgresqlConnection() override { PQfinish(handle_); }

  Dialect dialect() const override { return Dialect::Postgresql; }

  Result<void> Execute(std::string_view sql) override {
    PGresult* result = PQexec(handle_, std::string(sql).c_str());
    const ExecStatusType status = PQresultStatus(result);
    Result<void> done;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      done = Failure(result, status);
    }
    PQclear(result);
    return done;
  }

  Result<void> Query(std::string_view sql, std::span<const Parameter> parameters, const RowSink& sink) override {
    Result<const std::string*> prepared = Prepared(sql);
    if (!prepared) {
      return std::move(prepared).error();
    }
    const std::size_t count = parameters.size();
    std::vector<std::string> integers(count);
    std::vector<const char*> values(count, nullptr);
    std::vector<int> lengths(count, 0);
    std::vector<int> formats(count, 0);
    for (std::size_t index = 0; index < count; ++index) {
      const Parameter& parameter = parameters[index];
      if (const auto* integer = std::get_if<std::int64_t>(&parameter)) {
        integers[index] = std::to_string(*integer);
        values[index] = integers[index].c_str();
      } else if (const auto* text = std::get_if<std::string_view>(&parameter)) {
        values[index] = text->empty() ? "" : text->data();
        lengths[index] = static_cast<int>(text->size());
        formats[index] = 1;
      } else if (const auto* bytes = std::get_if<Bytes>(&parameter)) {
        values[index] = bytes->data.empty() ? "" : bytes->data.data();
        lengths[index] = static_cast<int>(bytes->data.size());
        formats[index] = 1;
      }
    }
    if (PQsendQueryPrepared(handle_, (*prepared)->c_str(), static_cast<int>(count), values.data(), lengths.data(),
                            formats.data(), 1) == 0) {
      return Failure(nullptr);
    }
    PQsetSingleRowMode(handle_);
    // Every result is read to the end, even after a failure, so that the
    // connection is ready for the next statement.
    Result<void> outcome;
    while (PGresult* result = PQgetResult(handle_)) {
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_SINGLE_TUPLE) {
        if (outcome) {
          Result<Row> row = ReadRow(result);
          outcome = row ? sink(std::move(row).value()) : Result<void>(std::move(row).error());
        }
      } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && outcome) {
        outcome = Failure(result, status);
      }
      PQclear(result);
    }
    return outcome;
  }

  bool Reusable() const override {
    return PQstatus(handle_) == CONNECTION_OK && PQtransactionStatus(handle_) == PQTRANS_IDLE;
  }

 private:
  Result<const std::string*> Prepared(std::string_view sql) {
    const std::string key(sql);
    if (const auto found = names_.find(key); found != names_.end()) {
      return &found->second;
    }
    std::string name = "markcalc_" + std::to_string(names_.size() + 1);
    PGresult* result = PQprepare(handle_, name.c_str(), Numbered(sql).c_str(), 0, nullptr);
    const bool prepared = PQresultStatus(result) == PGRES_COMMAND_OK;
    Problem problem = prepared ? Problem{} : Failure(result);
    PQclear(result);
    if (!prepared) {
      return problem;
    }
    return &names_.emplace(key, std::move(name)).first->second;
  }

  static Result<Row> ReadRow(const PGresult* result) {
    const int columns = PQnfields(result);
    std::vector<Row::Field> fields;
    fields.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column) {
      if (PQgetisnull(result, 0, column) != 0) {
        fields.emplace_back(nullptr);
        continue;
      }
      const char* data = PQgetvalue(result, 0, column);
      const int size = PQgetlength(result, 0, column);
      switch (PQftype(result, column)) {
        case Int8Type:
        case Int4Type:
        case Int2Type:
        case BoolType:
          fields.emplace_back(BigEndian(data, size));
          break;
        case TextType:
        case VarcharType:
        case CharType:
        case NameType:
        case UnknownType:
        case ByteaType:
          fields.emplace_back(std::string(data, static_cast<std::size_t>(size)));
          break;
        default:
          return Unavailable("the register (PostgreSQL): column " + std::string(PQfname(result, column)) +
                             " has a type the register does not read (" + std::to_string(PQftype(result, column)) + ")");
      }
    }
    return Row(std::move(fields));
  }

  Problem Failure(const PGresult* result, ExecStatusType status = PGRES_FATAL_ERROR) const {
    std::string message = Trimmed(result != nullptr ? PQresultErrorMessage(result) : nullptr);
    if (message.empty()) {
      message = Trimmed(PQerrorMessage(handle_));
    }
    if (message.empty()) {
      message = std::string("unexpected answer ") + PQresStatus(status);
    }
    return Unavailable("the register (PostgreSQL): " + message);
  }

  PGconn* handle_;
  std::unordered_map<std::string, std::string> names_;
};

}  // namespace

Result<std::unique_ptr<Connection>> ConnectPostgresql(const std::string& url, const std::string& redactedUrl) {
  // The URL's own settings come after ours, so they win.
  const std::array<const char*, 4> keywords{"connect_timeout", "fallback_application_name", "dbname", nullptr};
  const std::array<const char*, 4> values{ConnectTimeoutSeconds, "markcalc", url.c_str(), nullptr};
  PGconn* handle = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (handle == nullptr) {
    return Unavailable("the register " + redactedUrl + " cannot be reached: out of memory");
  }
  if (PQstatus(handle) != CONNECTION_OK) {
    std::string reason = Trimmed(PQerrorMessage(handle));
    PQfinish(handle);
    return Unavailable("the register " + redactedUrl + " cannot be reached: " + reason);
  }
  // Notices ("already exists, skipping") are no news to anyone reading the log.
  PQsetNoticeProcessor(handle, [](void*, const char*) {}, nullptr);
  if (PQsetClientEncoding(handle, "UTF8") != 0) {
    std::string reason = Trimmed(PQerrorMessage(handle));
    PQfinish(handle);
    return Unavailable("the register " + redactedUrl + " does not take UTF-8: " + reason);
  }
  return std::unique_ptr<Connection>(std::make_unique<PostgresqlConnection>(handle));
}

}  // namespace markcalc::offer_register
