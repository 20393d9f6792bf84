// Hashes and random tokens, from libsodium: SHA-256 for files and for
// session tokens (which are random and long, so a fast hash is enough to
// keep them unreadable in the database), Argon2id for passwords (slow and
// memory-hard on purpose, so a stolen table costs an attacker dearly).
// Nothing here keeps, logs or returns a password.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::offer_register {

// The SHA-256 of `bytes`, 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

// 32 random bytes from the system's generator, URL-safe Base64 without
// padding (43 characters): a session token.
std::string RandomToken();

// A keyed hash of `token` for `purpose`, 64 hexadecimal digits: what follows
// from a token without revealing it (a session's CSRF token).
std::string DerivedToken(std::string_view token, std::string_view purpose);

// Whether two texts are equal, in a time that does not tell where they differ.
bool SameSecret(std::string_view a, std::string_view b);

// What hashing a password costs: Argon2id's passes and memory.
struct PasswordCost {
  unsigned long long passes;
  std::size_t memoryBytes;
};
// libsodium's interactive settings: two passes over 64 MiB, a tenth of a
// second to a third of one a login, which a service with a few workers
// affords and an attacker's guessing does not.
PasswordCost InteractivePasswordCost();
// The least Argon2id takes, for tests that hash many passwords; never for a
// register that keeps real ones.
PasswordCost LeastPasswordCost();

// The Argon2id hash of `password` in the self-describing text form
// ("$argon2id$v=19$m=…", the cost written in it), salted at random;
// Unavailable when the memory it needs cannot be had.
Result<std::string> HashPassword(std::string_view password, PasswordCost cost);
// Whether `password` is the one `hash` was made of.
bool PasswordMatches(std::string_view hash, std::string_view password);
// Whether `hash` was made at another cost than `cost`.
bool PasswordNeedsRehash(std::string_view hash, PasswordCost cost);

}  // namespace markcalc::offer_register
