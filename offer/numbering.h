// Offer numbers that are never issued twice: {prefix}{YYYY}-{NNNN}, counted
// per year ("КП-2026-0001", "КП-2026-0002", …), the last number of each year
// kept in a state folder. Taking a number holds an exclusive lock on the
// folder's lock file and writes the new count whole (temporary file, flushed,
// renamed) before the number is given out: two programs, or two requests of
// one service, never get the same number, and after a crash the next number
// is a new one (a number may be skipped, never reused). The counts file must
// be a regular file of the folder itself: a symbolic link in its place is
// refused, not followed, because the lock is the folder's and the new count
// replaces the folder's entry; two folders linked to one file would each
// hold their own lock and issue the same numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::offer {

// The state folder's files: the counts, and the file the lock is held on.
inline constexpr std::string_view NumbersFileName = "offer-numbers";
inline constexpr std::string_view NumbersLockFileName = "offer-numbers.lock";

// The highest count a year takes.
inline constexpr std::uint64_t MaxNumbersPerYear = 99'999'999;

// The years that are numbered: those of four digits.
inline constexpr int FirstNumberedYear = 1000;
inline constexpr int LastNumberedYear = 9999;

// The counts file: one line "YYYY N\n" per year that has numbers, so never
// longer than every numbered year's line at its highest count.
inline constexpr std::size_t NumbersFileLimit =
    (LastNumberedYear - FirstNumberedYear + 1) * std::char_traits<char>::length("9999 99999999\n");

// The last number given in each year that has one.
using OfferCounts = std::map<int, std::uint64_t>;

// The counts a counts file's `text` holds, or why it is damaged: a line
// that is not "YYYY N", a year outside FirstNumberedYear to
// LastNumberedYear, a count past MaxNumbersPerYear, a year given twice.
// The refusal is Unavailable, "{shown}:{line}: damaged: " and what. Empty
// lines are passed over.
Result<OfferCounts> ReadOfferCounts(std::string_view text, std::string_view shown);

// The text of a counts file holding `counts`, which ReadOfferCounts reads back.
std::string OfferCountsText(const OfferCounts& counts);

// "{prefix}{year}-{sequence}", the sequence at least four digits.
std::string SequentialNumber(std::string_view prefix, int year, std::uint64_t sequence);

// The next number of `year` in `folder` (created when missing), taken; or why
// none could be taken, naming the file or folder (nothing is given out then,
// and the counts stay as they were). The failure is Unavailable: the state
// folder (a counts file that is no regular file of the folder, damaged or
// unreadable: ReadStateFile, ReadOfferCounts), or the clock (a year outside
// FirstNumberedYear to LastNumberedYear), not the offer, is at fault.
Result<std::string> TakeOfferNumber(const std::filesystem::path& folder, std::string_view prefix, int year);

}  // namespace markcalc::offer
