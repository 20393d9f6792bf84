// The shop's managers: their accounts, their logins and sessions, kept in
// the register's database so that every service process knows them.
//
// What a caller may rely on:
// - A password is kept only as its Argon2id hash (secrets.h), and is never
//   returned, logged or put into a message. A manager whose hash was made
//   with weaker settings gets a new one at the next login.
// - A session token is 32 random bytes, given to the caller once, at login;
//   the database keeps only its SHA-256, so a copy of the database opens no
//   session. A session lasts SessionLifetime from its last use (renewed at
//   most once per SessionRenewal, not on every request) and ends at logout,
//   when its manager is removed or changes password.
// - Each session has a CSRF token, derived from the session token by a keyed
//   hash: the same for the whole session, unknowable without the token, and
//   never stored. CsrfMatches() compares in constant time.
// - Logins are slowed per client address: after FreeLoginFailures wrong
//   logins in a row (wrong name or wrong password, never told apart) from one
//   address, the next is refused before any password is checked until
//   FirstLoginWait has passed since the last failure, each further failure
//   doubling the wait up to LongestLoginWait. The count lives in the
//   database, so every service process slows the same address; a success
//   clears it, and failures older than LoginFailureMemory are forgotten.
//   A login under an unknown name costs the same hash as a wrong password.
// - Hashing costs InteractivePasswordCost() unless the register is opened
//   with another cost; tests take LeastPasswordCost().
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "problem/problem.h"
#include "register/database.h"
#include "register/secrets.h"

namespace markcalc::offer_register {

inline constexpr std::size_t LongestManagerName = 64;
inline constexpr std::size_t ShortestPassword = 8;
inline constexpr std::size_t LongestPassword = 1024;  // bytes

inline constexpr std::chrono::seconds SessionLifetime = std::chrono::hours(8);
inline constexpr std::chrono::seconds SessionRenewal = std::chrono::minutes(5);

inline constexpr int FreeLoginFailures = 5;
inline constexpr std::chrono::seconds FirstLoginWait{15};
inline constexpr std::chrono::seconds LongestLoginWait = std::chrono::minutes(15);
inline constexpr std::chrono::seconds LoginFailureMemory = std::chrono::hours(1);

struct ManagerSession {
  std::string token;  // the cookie's value
  std::string csrf;   // to be sent back with every change
  std::string manager;
  std::chrono::sys_seconds expiresAt;
};

// The name or the password was wrong (which one is not told).
struct WrongLogin {};
// Too many wrong logins from this address: try again after `wait`.
struct LoginSlowed {
  std::chrono::seconds wait;
};
using LoginAnswer = std::variant<ManagerSession, WrongLogin, LoginSlowed>;

class ManagerAccounts {
 public:
  explicit ManagerAccounts(std::shared_ptr<Database> database, PasswordCost cost = InteractivePasswordCost());

  // BadInput: a name that is not one line of 1 to LongestManagerName
  // characters, a password shorter than ShortestPassword characters or
  // longer than LongestPassword bytes, a name already taken.
  Result<void> Add(std::string_view name, std::string_view password) const;
  // False when there is no such manager. Ends the manager's sessions.
  Result<bool> Remove(std::string_view name) const;
  // False when there is no such manager. Ends the manager's sessions.
  Result<bool> ChangePassword(std::string_view name, std::string_view password) const;
  // The managers' names, in order.
  Result<std::vector<std::string>> Names() const;

  // `clientAddress` is the address the login came from, as the service saw it.
  Result<LoginAnswer> LogIn(std::string_view name, std::string_view password, std::string_view clientAddress) const;
  // The session of `token`, renewed; nothing when there is none or it expired.
  Result<std::optional<ManagerSession>> FindSession(std::string_view token) const;
  // Ends the session of `token`, if there is one.
  Result<void> LogOut(std::string_view token) const;

  static bool CsrfMatches(const ManagerSession& session, std::string_view given);

 private:
  // What a login under an unknown name is checked against, so that it takes
  // as long as a wrong password: made at the first such login.
  struct UnknownManager {
    std::once_flag made;
    std::string hash;
  };
  const std::string& UnknownManagersHash() const;

  std::shared_ptr<Database> database_;
  PasswordCost cost_;
  std::shared_ptr<UnknownManager> unknown_ = std::make_shared<UnknownManager>();
};

}  // namespace markcalc::offer_register
