// The register's tables, as numbered migrations. A database records the
// version it was brought to (table `schema_version`, one row); opening it
// runs the migrations after that version, in one transaction, under a lock
// that a second process opening the same database at the same moment waits
// for (SQLite's write lock, a PostgreSQL advisory lock). A database at a
// version newer than the program's is refused, naming both versions.
//
// A migration is never changed once released: a change of the tables is a
// new migration at the end of the list. A migration is written once for both
// databases; the few words that differ are written as {id} (a row's own
// number), {bytes} (a blob column) and {bytewise} (a text compared byte by
// byte), and a statement for one of them only starts with {sqlite} or
// {postgresql}.
#pragma once

#include <span>
#include <string_view>

#include "problem/problem.h"
#include "register/database.h"

namespace markcalc::offer_register {

struct Migration {
  int version;
  std::string_view purpose;
  std::span<const std::string_view> statements;
};

// Every migration, in order; the last one's version is the program's.
std::span<const Migration> Migrations();
int NewestSchemaVersion();

// Brings the database behind `connection` to `limit` (0: the newest); its
// version afterwards, or why not. `redactedUrl` names the database in
// messages.
Result<int> Migrate(Connection& connection, std::string_view redactedUrl, int limit);

}  // namespace markcalc::offer_register
