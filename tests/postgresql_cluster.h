// A PostgreSQL server of its own for the tests and benchmarks of the
// register: a new cluster (Debian's `postgresql` package, the binaries in
// MARKCALC_POSTGRESQL_BIN) in a private temporary folder, run by an
// unprivileged user (`nobody` when the tests run as root, which PostgreSQL
// refuses to be; else the user running them), its text in UTF-8 and
// classified as UTF-8 (C.UTF-8: Cyrillic letters are letters, as pg_trgm
// needs, with no language's collation), listening on a Unix socket in
// that folder and, when asked, on a free loopback port. It is stopped and its
// folder removed when the object goes, on a failed test as on a passed one;
// the server also gets SIGQUIT from the kernel if the process that started
// it dies without cleaning up (a timeout's SIGKILL), so none is left running.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace markcalc::testing {

class PostgresqlCluster {
 public:
  struct Options {
    // Flush every commit to disk as a production server does (for the
    // benchmarks); the tests run faster without.
    bool durable = false;
    // Listen on 127.0.0.1 as well, as a server on another machine is reached.
    bool tcp = false;
  };

  // Starts the server; throws std::runtime_error naming what failed (with
  // the server's log) when it cannot.
  static std::unique_ptr<PostgresqlCluster> Start(Options options);
  static std::unique_ptr<PostgresqlCluster> Start() { return Start(Options{}); }
  ~PostgresqlCluster();
  PostgresqlCluster(const PostgresqlCluster&) = delete;
  PostgresqlCluster& operator=(const PostgresqlCluster&) = delete;

  // A new empty database; throws when it cannot be made.
  void CreateDatabase(std::string_view name) const;
  // The register URL of `database`, through the socket or over TCP.
  std::string SocketUrl(std::string_view database) const;
  std::string TcpUrl(std::string_view database) const;

 private:
  PostgresqlCluster() = default;
  void Stop();

  std::filesystem::path folder_;
  int port_ = 0;
  pid_t server_ = -1;
};

}  // namespace markcalc::testing
