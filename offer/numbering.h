// Offer numbers that are never issued twice: {prefix}{YYYY}-{NNNN}, counted
// per year ("КП-2026-0001", "КП-2026-0002", …), the last number of each year
// kept in a state folder. Taking a number holds an exclusive lock on the
// folder's lock file and writes the new count whole (temporary file, flushed,
// renamed) before the number is given out: two programs, or two requests of
// one service, never get the same number, and after a crash the next number
// is a new one (a number may be skipped, never reused).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::offer {

// The state folder's files: the counts, and the file the lock is held on.
inline constexpr std::string_view NumbersFileName = "offer-numbers";
inline constexpr std::string_view NumbersLockFileName = "offer-numbers.lock";

// The highest count a year takes.
inline constexpr std::uint64_t MaxNumbersPerYear = 99'999'999;

// "{prefix}{year}-{sequence}", the sequence at least four digits.
std::string SequentialNumber(std::string_view prefix, int year, std::uint64_t sequence);

// The next number of `year` in `folder` (created when missing), taken; or why
// none could be taken, naming the file or folder (nothing is given out then).
// The failure is Unavailable: the state folder, not the offer, is at fault.
Result<std::string> TakeOfferNumber(const std::filesystem::path& folder, std::string_view prefix, int year);

}  // namespace markcalc::offer
