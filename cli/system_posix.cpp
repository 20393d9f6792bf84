// Linux and the other POSIX systems: arguments, file names and output are
// bytes already, and the regional settings are the locale the environment names.
#include "cli/system.h"
#include "orders/decimal_symbol.h"

namespace markcalc::cli {

StandardStreams::StandardStreams() = default;
StandardStreams::~StandardStreams() = default;

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::filesystem::path PathFromUtf8(std::string_view name) { return std::filesystem::path(name); }

std::string UserDecimalSeparator() { return orders::EnvironmentDecimalSeparator(); }

}  // namespace markcalc::cli
