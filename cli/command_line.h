// The command line of markcalc-cli: one subcommand per product, and batch.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <string_view>

namespace markcalc::cli {

// Exit statuses.
inline constexpr int ExitDone = 0;          // quoted; or every batch line answered
inline constexpr int ExitChecksFailed = 1;  // the order failed the calculator's checks
inline constexpr int ExitUsage = 2;         // bad command line or value, unreadable input, unwritable output

// The decimal symbol of the locale the environment names (LC_ALL, LC_NUMERIC,
// LANG); "." when that locale is not available. Leaves the program's own
// locale as it found it.
std::string EnvironmentDecimalSeparator();

// Whether `text` may be the decimal symbol of amounts: one printable
// character of valid UTF-8, neither a digit nor a space.
bool IsDecimalSymbol(std::string_view text);

// Runs the command line `argv` and gives the exit status. `defaultSeparator`
// is the decimal symbol used without --decimal-separator.
int RunCommandLine(int argc, const char* const* argv, std::istream& input, std::ostream& output,
                   std::ostream& errors, std::string_view defaultSeparator);

}  // namespace markcalc::cli
