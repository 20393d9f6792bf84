/*
 * Keeps the per-year offer counts in a small text file and turns them into offer numbers.
 * TakeOfferNumber checks the year, creates the folder and takes the lock file. It then reads and
 * parses the counts with ReadOfferCounts, raises one year's count, and rewrites the whole file
 * with OfferCountsText before building the number with SequentialNumber. ReadOfferCounts and
 * OfferCountsText are inverses: a map written out reads back as the same map, sorted by year.
 */
#include "offer/numbering.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "platform/state_files.h"

namespace markcalc::offer {

namespace {

// Only four-digit years are accepted, which keeps every line within the length NumbersFileLimit is
// built from.
bool NumberedYear(long long year) { return year >= FirstNumberedYear && year <= LastNumberedYear; }

std::string YearsText() { return std::to_string(FirstNumberedYear) + " to " + std::to_string(LastNumberedYear); }

// Why one line of a counts file is damaged, or nothing; its year and count into `counts`.
std::optional<std::string> ReadCountsLine(std::string_view line, OfferCounts& counts) {
  const char* end = line.data() + line.size();
  long long year = 0;
  std::uint64_t count = 0;
  const auto [afterYear, yearError] = std::from_chars(line.data(), end, year);
  // The year must parse and be followed by exactly one space. from_chars accepts a leading minus,
  // so "-5 3" parses and is refused below as outside the years.
  const bool spaced = yearError == std::errc() && afterYear != end && *afterYear == ' ';
  const auto [afterCount, countError] =
      spaced ? std::from_chars(afterYear + 1, end, count) : std::from_chars_result{end, std::errc::invalid_argument};
  // A count too large for 64 bits still counts as digits, so it is reported as too large rather
  // than as malformed. Anything after the count digits, such as a trailing space or "\r", makes
  // the line malformed.
  const bool digitsOnly =
      afterCount == end && (countError == std::errc() || countError == std::errc::result_out_of_range);
  if (!spaced || !digitsOnly) {
    return "not a year and a count (\"2026 17\")";
  }
  if (!NumberedYear(year)) {
    return "the year " + std::to_string(year) + " is outside " + YearsText();
  }
  // The count is checked against the limit before the year is stored, so a damaged line never
  // enters `counts`.
  if (countError != std::errc() || count > MaxNumbersPerYear) {
    // A count of 25 digits is reported as "a count of 25 digits" instead of being echoed in full.
    const std::string_view digits(afterYear + 1, static_cast<std::size_t>(end - afterYear - 1));
    return "a count of " + (digits.size() <= 20 ? std::string(digits) : std::to_string(digits.size()) + " digits") +
           " is past " + std::to_string(MaxNumbersPerYear) + ", the most a year numbers";
  }
  // emplace leaves an existing year untouched and returns false, which turns a repeated year into
  // damage.
  if (!counts.emplace(static_cast<int>(year), count).second) {
    return "the year " + std::to_string(year) + " is counted twice";
  }
  return std::nullopt;
}

}  // namespace

Result<OfferCounts> ReadOfferCounts(std::string_view text, std::string_view shown) {
  OfferCounts counts;
  std::size_t number = 1;
  // `number` counts every line, empty ones included, so the message points at the file's real
  // line. Without a final newline, find gives npos and the min clamps lineEnd to the text's end,
  // so the last line is still read.
  for (std::size_t start = 0; start < text.size(); ++number) {
    const std::size_t lineEnd = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, lineEnd - start);
    start = lineEnd + 1;
    if (line.empty()) {
      continue;
    }
    // A damaged count is never guessed at: a guess could issue a number again.
    if (const std::optional<std::string> damage = ReadCountsLine(line, counts)) {
      return Unavailable(std::string(shown) + ":" + std::to_string(number) + ": damaged: " + *damage);
    }
  }
  return counts;
}

std::string OfferCountsText(const OfferCounts& counts) {
  std::string text;
  for (const auto& [year, count] : counts) {
    text += std::to_string(year) + ' ' + std::to_string(count) + '\n';
  }
  return text;
}

// The sequence is padded to four digits but never cut: prefix "P-", 2026 and 7 give "P-2026-0007",
// and 12345 gives "P-2026-12345".
std::string SequentialNumber(std::string_view prefix, int year, std::uint64_t sequence) {
  std::string digits = std::to_string(sequence);
  if (digits.size() < 4) {
    digits.insert(0, 4 - digits.size(), '0');
  }
  return std::string(prefix) + std::to_string(year) + "-" + digits;
}

Result<std::string> TakeOfferNumber(const std::filesystem::path& folder, std::string_view prefix, int year) {
  // A clock set far out would write a year no later reading takes.
  if (!NumberedYear(year)) {
    return Unavailable("the year " + std::to_string(year) + " has no offer numbers: years " + YearsText() +
                       " are numbered (is the clock right?)");
  }
  if (Result<void> made = platform::MakeStateFolder(folder); !made) {
    return std::move(made).error();
  }
  // The lock is kept in `locked` until the function returns, so the read, the increment and the
  // rewrite below all happen while it is held.
  const Result<std::unique_ptr<platform::FileLock>> locked = platform::FileLock::Acquire(folder / NumbersLockFileName);
  if (!locked) {
    return locked.error();
  }
  const std::filesystem::path file = folder / NumbersFileName;
  // A missing counts file comes back as no text, which reads as no counts, so a year's first
  // number is 1.
  Result<std::optional<std::string>> text = platform::ReadStateFile(file, NumbersFileLimit);
  if (!text) {
    return std::move(text).error();
  }
  Result<OfferCounts> read = ReadOfferCounts(text->value_or(std::string()), file.string());
  if (!read) {
    return std::move(read).error();
  }
  OfferCounts& counts = *read;
  // operator[] adds a missing year with count 0. The map is written only after the limit check
  // passes, so a refused year never reaches the file.
  std::uint64_t& count = counts[year];
  if (count >= MaxNumbersPerYear) {
    return Unavailable(file.string() + ": the year " + std::to_string(year) + " has had " +
                       std::to_string(MaxNumbersPerYear) + " offers, the most a year numbers");
  }
  ++count;
  // The new count is written before the number is returned. If the write fails, no number leaves
  // this function.
  if (Result<void> replaced = platform::ReplaceFileContent(file, OfferCountsText(counts)); !replaced) {
    return std::move(replaced).error();
  }
  return SequentialNumber(prefix, year, count);
}

}  // namespace markcalc::offer
