// The offers' numbers as the Windows build keeps them: one after another in
// the state folder's counts file, and the same refusals, in the same words,
// as on Linux (tests/offer_numbering_test.cpp) for what cannot be trusted in
// its place: a folder, a link, a file longer than the counts take, damage.
// Each refusal leaves the file as it was. Prints each failed check, then
// "offer numbers: all checks passed" or exits 1.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "offer/numbering.h"

namespace {

namespace offer = markcalc::offer;

int failures = 0;

void Expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    ++failures;
  }
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

void Write(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Refused with `reason` in the message, the file left as `left`.
void ExpectRefused(const std::filesystem::path& folder, const std::string& reason, const std::string& left) {
  const markcalc::Result<std::string> taken = offer::TakeOfferNumber(folder, "КП-", 2026);
  Expect(!taken, reason + ": refused");
  if (!taken) {
    Expect(taken.error().message.find(reason) != std::string::npos, reason + ": told, not " + taken.error().message);
  }
  const std::filesystem::path file = folder / offer::NumbersFileName;
  if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file))) {
    Expect(ReadAll(file) == left, reason + ": the file left as it was");
  }
}

}  // namespace

int main() {
  wchar_t temp[MAX_PATH]{};
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path folder =
      std::filesystem::path(temp) / ("markcalc-numbers-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::remove_all(folder);
  const std::filesystem::path file = folder / offer::NumbersFileName;

  // Made when missing, then one after another.
  const markcalc::Result<std::string> first = offer::TakeOfferNumber(folder, "КП-", 2026);
  Expect(first && *first == "КП-2026-0001", "the first number");
  const markcalc::Result<std::string> second = offer::TakeOfferNumber(folder, "КП-", 2026);
  Expect(second && *second == "КП-2026-0002", "the second number");
  Expect(ReadAll(file) == "2026 2\n", "the counts file");

  const std::pair<std::string, std::string> damaged[] = {
      {"2026 18446744073709551615\n", ":1: damaged: a count of 18446744073709551615 is past 99999999"},
      {"10001 1\n", ":1: damaged: the year 10001 is outside 1000 to 9999"},
      {"2026 3\n2026 4\n", ":2: damaged: the year 2026 is counted twice"},
      {"2026 3\r\n", ":1: damaged: not a year and a count"},
      {std::string(offer::NumbersFileLimit + 1, '\n'),
       "damaged: longer than " + std::to_string(offer::NumbersFileLimit) + " bytes"},
  };
  for (const auto& [text, reason] : damaged) {
    Write(file, text);
    ExpectRefused(folder, reason, text);
  }
  Expect(!offer::TakeOfferNumber(folder, "КП-", 10001), "a year of five digits takes no number");

  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  ExpectRefused(folder, "not read: it is a directory", "");
  std::filesystem::remove(file);

  // A link, where the system lets one be made (Wine says it made one, and
  // makes none).
  const std::filesystem::path shared = folder / "shared-numbers";
  Write(shared, "2026 100\n");
  constexpr DWORD Unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
  if (CreateSymbolicLinkW(file.c_str(), shared.c_str(), Unprivileged) != 0 &&
      GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
    ExpectRefused(folder, "not read: it is a symbolic link", "");
    Expect(ReadAll(shared) == "2026 100\n", "the linked file left as it was");
    DeleteFileW(file.c_str());
  } else {
    std::printf("no symbolic link could be made (error %lu): that case is left out\n", GetLastError());
  }

  // Mended, the count goes on from where it was.
  Write(file, "2026 41\n");
  const markcalc::Result<std::string> next = offer::TakeOfferNumber(folder, "КП-", 2026);
  Expect(next && *next == "КП-2026-0042", "the number after a mended count");

  std::filesystem::remove_all(folder);
  if (failures == 0) {
    std::printf("offer numbers: all checks passed\n");
  }
  return failures == 0 ? 0 : 1;
}
