/*
 * Wraps libsodium for hashing, comparing and random tokens. Each function that hashes, compares or
 * draws random bytes first calls EnsureSodium, which initialises the library once per process. It
 * then hands its bytes to one libsodium primitive and, where the result is binary, turns it into
 * lower-case hex through Hex. RandomToken and DerivedToken zero their intermediate random bytes or
 * key before returning. The password functions pass the caller's PasswordCost straight to
 * Argon2id, so a hash carries its own cost and PasswordNeedsRehash compares against that.
 */
#include "register/secrets.h"

#include <sodium.h>

#include <array>
#include <cstdlib>

namespace markcalc::offer_register {

namespace {

// A function-local static is initialised once even under concurrent first calls, so sodium_init
// runs a single time. Aborting instead of returning an error leaves no caller a path that goes on
// without a random source.
void EnsureSodium() {
  // sodium_init() may be called from many threads; it fails only when the
  // system has no random source, where nothing here could be secret.
  static const bool ready = sodium_init() >= 0;
  if (!ready) {
    std::abort();
  }
}

std::string Hex(const unsigned char* data, std::size_t size) {
  // sodium_bin2hex writes two digits per byte plus a terminating NUL, so the buffer is one longer
  // than the digits and pop_back drops the NUL: 32 bytes give 65 characters, of which 64 are kept.
  std::string text(size * 2 + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), data, size);
  text.pop_back();
  return text;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  EnsureSodium();
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return Hex(digest.data(), digest.size());
}

std::string RandomToken() {
  EnsureSodium();
  std::array<unsigned char, 32> random{};
  randombytes_buf(random.data(), random.size());
  // The encoded-length macro counts a terminating NUL, so the string is cut at the first NUL
  // afterwards; 32 bytes leave 43 characters.
  std::string text(sodium_base64_ENCODED_LEN(random.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(text.data(), text.size(), random.data(), random.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  text.resize(text.find('\0'));
  sodium_memzero(random.data(), random.size());
  return text;
}

std::string DerivedToken(std::string_view token, std::string_view purpose) {
  EnsureSodium();
  std::array<unsigned char, crypto_generichash_KEYBYTES> key{};
  // An unkeyed BLAKE2b hash of the token becomes the key, so a token of any length can key the
  // second hash. Hashing the purpose under that key gives a different 32-byte value for each
  // purpose from one token.
  crypto_generichash(key.data(), key.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                     nullptr, 0);
  std::array<unsigned char, 32> derived{};
  crypto_generichash(derived.data(), derived.size(), reinterpret_cast<const unsigned char*>(purpose.data()),
                     purpose.size(), key.data(), key.size());
  sodium_memzero(key.data(), key.size());
  return Hex(derived.data(), derived.size());
}

bool SameSecret(std::string_view a, std::string_view b) {
  EnsureSodium();
  // Unequal lengths return at once, so the length is not hidden, only the contents. The empty
  // check keeps the data pointers of empty views, which may be null, away from sodium_memcmp.
  return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

PasswordCost InteractivePasswordCost() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost LeastPasswordCost() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

Result<std::string> HashPassword(std::string_view password, PasswordCost cost) {
  EnsureSodium();
  std::array<char, crypto_pwhash_STRBYTES> hash{};
  if (crypto_pwhash_str_alg(hash.data(), password.data(), password.size(), cost.passes, cost.memoryBytes,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return Unavailable("a password could not be hashed: not enough memory for Argon2id");
  }
  return std::string(hash.data());
}

bool PasswordMatches(std::string_view hash, std::string_view password) {
  EnsureSodium();
  // A string_view need not end in NUL, but the verify call reads a C string, so the hash is copied
  // to gain a terminator; the same holds in PasswordNeedsRehash.
  const std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

bool PasswordNeedsRehash(std::string_view hash, PasswordCost cost) {
  EnsureSodium();
  const std::string terminated(hash);
  return crypto_pwhash_str_needs_rehash(terminated.c_str(), cost.passes, cost.memoryBytes) != 0;
}

}  // namespace markcalc::offer_register
