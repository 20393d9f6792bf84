// The command line of markcalc-cli: one subcommand per product, batch,
// prices and offer. Orders are read, priced and answered by markcalc_orders;
// this parses the options and maps a Problem to the exit status
// (problem/problem.h: ExitStatus).
#pragma once

#include <istream>
#include <ostream>
#include <string_view>

namespace markcalc::cli {

// Runs the command line `argv` and gives the exit status. `defaultSeparator`
// is the decimal symbol used without --decimal-separator.
int RunCommandLine(int argc, const char* const* argv, std::istream& input, std::ostream& output,
                   std::ostream& errors, std::string_view defaultSeparator);

}  // namespace markcalc::cli
