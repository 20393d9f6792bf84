#include "offer/numbering.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/state_files.h"

namespace markcalc::offer {

namespace {

// The counts file: one line "YYYY N" per year that has numbers.
using Counts = std::map<int, std::uint64_t>;

Result<Counts> ReadCounts(const std::filesystem::path& file) {
  Counts counts;
  std::ifstream stream(file, std::ios::binary);
  if (!stream.is_open()) {
    std::error_code error;
    if (!std::filesystem::exists(file, error) && !error) {
      return counts;  // no number yet
    }
    return Unavailable(file.string() + ": cannot be read");
  }
  std::string line;
  for (std::size_t number = 1; std::getline(stream, line); ++number) {
    if (line.empty()) {
      continue;
    }
    int year = 0;
    std::uint64_t count = 0;
    const char* end = line.data() + line.size();
    const auto [afterYear, yearError] = std::from_chars(line.data(), end, year);
    const bool spaced = yearError == std::errc() && afterYear != end && *afterYear == ' ';
    const auto [afterCount, countError] =
        spaced ? std::from_chars(afterYear + 1, end, count) : std::from_chars_result{end, std::errc::invalid_argument};
    if (!spaced || countError != std::errc() || afterCount != end || year < 1000 || year > 9999 ||
        counts.contains(year)) {
      // A damaged count is never guessed at: a guess could issue a number again.
      return Unavailable(file.string() + ":" + std::to_string(number) + ": not a year and a count (\"2026 17\")");
    }
    counts[year] = count;
  }
  return counts;
}

}  // namespace

std::string SequentialNumber(std::string_view prefix, int year, std::uint64_t sequence) {
  std::string digits = std::to_string(sequence);
  if (digits.size() < 4) {
    digits.insert(0, 4 - digits.size(), '0');
  }
  return std::string(prefix) + std::to_string(year) + "-" + digits;
}

Result<std::string> TakeOfferNumber(const std::filesystem::path& folder, std::string_view prefix, int year) {
  if (Result<void> made = platform::MakeStateFolder(folder); !made) {
    return std::move(made).error();
  }
  const Result<std::unique_ptr<platform::FileLock>> locked = platform::FileLock::Acquire(folder / NumbersLockFileName);
  if (!locked) {
    return locked.error();
  }
  const std::filesystem::path file = folder / NumbersFileName;
  Result<Counts> read = ReadCounts(file);
  if (!read) {
    return std::move(read).error();
  }
  Counts& counts = *read;
  std::uint64_t& count = counts[year];
  if (count >= MaxNumbersPerYear) {
    return Unavailable(file.string() + ": the year " + std::to_string(year) + " has had " +
                       std::to_string(MaxNumbersPerYear) + " offers, the most a year numbers");
  }
  ++count;
  std::ostringstream text;
  for (const auto& [countedYear, counted] : counts) {
    text << countedYear << ' ' << counted << '\n';
  }
  if (Result<void> replaced = platform::ReplaceFileContent(file, text.str()); !replaced) {
    return std::move(replaced).error();
  }
  return SequentialNumber(prefix, year, count);
}

}  // namespace markcalc::offer
