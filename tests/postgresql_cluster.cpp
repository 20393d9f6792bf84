/*
 * Runs a throwaway PostgreSQL server for tests, owned by a PostgresqlCluster whose folder holds
 * the data directory, the log and the Unix socket. Start checks for the binaries, creates and
 * hands over the folder, runs initdb to completion, spawns postgres and polls with PQping until
 * the server answers, dies or 60 s pass. Stop, which the destructor also calls, shuts the server
 * down and deletes the folder. CreateDatabase, SocketUrl and TcpUrl all connect as the same
 * superuser that initdb created with trust authentication, so no password is ever needed.
 */
#include "postgresql_cluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#ifndef MARKCALC_POSTGRESQL_BIN
#define MARKCALC_POSTGRESQL_BIN "/usr/lib/postgresql/15/bin"
#endif

namespace markcalc::testing {

namespace {

// initdb makes this role the superuser, and every connection string below logs in as it.
constexpr const char* Superuser = "markcalc";

struct Account {
  uid_t uid;
  gid_t gid;
};

// Who runs the server: PostgreSQL refuses root.
Account ServerAccount() {
  // Not root: the server runs as the current user, and Spawn switches users only when the
  // effective uid is 0.
  if (geteuid() != 0) {
    return {geteuid(), getegid()};
  }
  // As root, the server runs as "nobody", and Start gives that account the folder.
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) {
    throw std::runtime_error("the tests run as root and there is no user \"nobody\" to run PostgreSQL as");
  }
  return {nobody->pw_uid, nobody->pw_gid};
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

// Starts `arguments` as `account`, its output into `log`; with
// `dieWithParent`, the kernel sends it SIGQUIT (PostgreSQL's immediate
// shutdown) when this thread ends.
pid_t Spawn(const std::vector<std::string>& arguments, const Account& account, const std::filesystem::path& log,
            bool dieWithParent) {
  // The pointers refer to strings in `arguments`, which outlive execv; they are built before fork
  // so the child need not allocate.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  // These are computed before fork, so the child only compares and calls.
  const std::string logPath = log.string();
  const pid_t parent = getpid();
  const bool switchUser = geteuid() == 0;
  const pid_t child = fork();
  if (child < 0) {
    throw std::runtime_error("fork failed");
  }
  if (child > 0) {
    return child;
  }
  // In the child only async-signal-safe calls, then exec.
  const int output = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int input = open("/dev/null", O_RDONLY);
  // Standard input reads /dev/null, and standard output and error are appended to the log. Exit
  // status 126 marks a failed setup and 127 a failed exec, so waitpid sees a nonzero status.
  if (output < 0 || input < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0) {
    _exit(126);
  }
  // Supplementary groups are dropped and the gid set while the process is still root, because
  // after setuid neither is allowed.
  if (switchUser && (setgroups(0, nullptr) != 0 || setgid(account.gid) != 0 || setuid(account.uid) != 0)) {
    _exit(126);
  }
  // After the change of user, which would clear it.
  if (dieWithParent && (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent)) {
    // A different parent pid means the parent exited before prctl took effect, so the signal would
    // never arrive.
    _exit(126);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

// Binding to port 0 lets the kernel pick a free loopback port, which getsockname reads back before
// the socket is closed for the server to take.
int FreeLoopbackPort() {
  const int socketHandle = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (socketHandle < 0 || bind(socketHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(socketHandle, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("no free loopback port");
  }
  close(socketHandle);
  return ntohs(address.sin_port);
}

}  // namespace

std::unique_ptr<PostgresqlCluster> PostgresqlCluster::Start(Options options) {
  const std::string bin = MARKCALC_POSTGRESQL_BIN;
  if (!std::filesystem::exists(bin + "/postgres") || !std::filesystem::exists(bin + "/initdb")) {
    throw std::runtime_error("no PostgreSQL in " + bin + ": install Debian's postgresql (tools/install-deps)");
  }
  std::unique_ptr<PostgresqlCluster> cluster(new PostgresqlCluster());
  std::string pattern = (std::filesystem::temp_directory_path() / "markcalc-pg-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot create a temporary folder for PostgreSQL");
  }
  // Once folder_ is set, any later throw destroys the cluster, and Stop removes the folder.
  cluster->folder_ = pattern;
  const Account account = ServerAccount();
  if (chown(pattern.c_str(), account.uid, account.gid) != 0 || chmod(pattern.c_str(), 0700) != 0) {
    throw std::runtime_error("cannot hand " + pattern + " to the PostgreSQL user");
  }
  const std::filesystem::path data = cluster->folder_ / "data";
  const std::filesystem::path log = cluster->folder_ / "server.log";

  // initdb and the server share one log, so every failure message includes what both printed.
  const pid_t initdb = Spawn({bin + "/initdb", "--pgdata=" + data.string(), "--username=" + std::string(Superuser),
                              "--auth=trust", "--encoding=UTF8", "--locale=C.UTF-8", "--no-sync"},
                             account, log, false);
  int status = 0;
  if (waitpid(initdb, &status, 0) != initdb || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("initdb failed:\n" + ReadAll(log));
  }

  // Without TCP, listen_addresses is empty and the port only names the socket file. Each cluster
  // has its own folder, so several clusters on 5432 do not collide.
  cluster->port_ = options.tcp ? FreeLoopbackPort() : 5432;
  std::vector<std::string> server{bin + "/postgres",
                                  "-D",
                                  data.string(),
                                  "-k",
                                  cluster->folder_.string(),
                                  "-p",
                                  std::to_string(cluster->port_),
                                  "-c",
                                  std::string("listen_addresses=") + (options.tcp ? "127.0.0.1" : ""),
                                  "-c",
                                  "max_connections=200"};
  // With fsync and full-page writes off, a crash could corrupt the data, which is acceptable for a
  // cluster that is thrown away.
  if (!options.durable) {
    for (const char* setting : {"fsync=off", "synchronous_commit=off", "full_page_writes=off"}) {
      server.push_back("-c");
      server.push_back(setting);
    }
  }
  cluster->server_ = Spawn(server, account, log, true);

  const std::string ping = "host=" + cluster->folder_.string() + " port=" + std::to_string(cluster->port_) +
                           " user=" + Superuser + " dbname=postgres";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The server is reaped with WNOHANG while polling; server_ becomes -1 so Stop does not signal a
  // pid that is gone.
  while (PQping(ping.c_str()) != PQPING_OK) {
    if (waitpid(cluster->server_, &status, WNOHANG) == cluster->server_) {
      cluster->server_ = -1;
      throw std::runtime_error("PostgreSQL stopped as it started:\n" + ReadAll(log));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("PostgreSQL did not answer within 60 s:\n" + ReadAll(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return cluster;
}

PostgresqlCluster::~PostgresqlCluster() { Stop(); }

// Both steps clear their member, so a second call does nothing.
void PostgresqlCluster::Stop() {
  if (server_ > 0) {
    // Immediate shutdown: the cluster is thrown away with its folder.
    kill(server_, SIGQUIT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    // waitpid returns 0 while the server runs; after 10 s it is killed outright and reaped with a
    // blocking wait.
    while (waitpid(server_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(server_, SIGKILL);
        waitpid(server_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server_ = -1;
  }
  if (!folder_.empty()) {
    std::error_code ignored;
    // Errors are ignored because Stop runs from the destructor.
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
}

// Connects to the postgres database, and throws with libpq's message when the command does not
// succeed.
void PostgresqlCluster::CreateDatabase(std::string_view name) const {
  const std::string connection = "host=" + folder_.string() + " port=" + std::to_string(port_) + " user=" + Superuser +
                                 " dbname=postgres";
  PGconn* handle = PQconnectdb(connection.c_str());
  PGresult* result = PQexec(handle, ("CREATE DATABASE \"" + std::string(name) + "\"").c_str());
  const bool made = PQresultStatus(result) == PGRES_COMMAND_OK;
  const std::string message = PQerrorMessage(handle);
  PQclear(result);
  PQfinish(handle);
  if (!made) {
    throw std::runtime_error("cannot create database " + std::string(name) + ": " + message);
  }
}

// With an empty host part, the host query parameter is the folder, so libpq connects through the
// Unix socket there.
std::string PostgresqlCluster::SocketUrl(std::string_view database) const {
  return "postgresql:///" + std::string(database) + "?host=" + folder_.string() + "&port=" + std::to_string(port_) +
         "&user=" + Superuser;
}

// Only reachable when the cluster was started with options.tcp.
std::string PostgresqlCluster::TcpUrl(std::string_view database) const {
  return "postgresql://" + std::string(Superuser) + "@127.0.0.1:" + std::to_string(port_) + "/" + std::string(database);
}

}  // namespace markcalc::testing
