// Where the prices in force come from: a file named on the command line;
// otherwise prices.toml in the user's configuration folder, then in the
// system's; otherwise the built-in list. A file that is there but cannot be
// read is refused, never passed over for the next one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "prices/price_file.h"

namespace markcalc::prices {

// The value of an environment variable, or nothing when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The process's own environment.
std::optional<std::string> ProcessEnvironment(const char* name);

// The price files looked for, the most preferred first:
// $XDG_CONFIG_HOME/markcalc/prices.toml ($HOME/.config when unset), then
// markcalc/prices.toml in each folder of $XDG_CONFIG_DIRS (/etc/xdg when
// unset); on Windows %APPDATA%\markcalc\prices.toml.
std::vector<std::filesystem::path> ConfiguredPriceFiles(const Environment& environment);

struct PricesInForce {
  PriceFile file;                             // the built-in list when `path` is empty
  std::optional<std::filesystem::path> path;  // the file the prices were read from

  bool BuiltIn() const { return !path.has_value(); }
  // Where the prices came from, for the user: "built-in price list" or the file.
  std::string Origin() const;
  // The line the information texts end with while this list is in force: its
  // name (the file's name when it gives none) and the day it holds from;
  // empty for the built-in list.
  std::string InformationLine() const;
};

// The prices in force: `given` (the --prices option) when there is one, else
// the first configured file that exists, else the built-in list; or the
// refusal of the file that was read (price_file.h).
Result<PricesInForce> LoadPrices(const std::optional<std::filesystem::path>& given, const Environment& environment);

}  // namespace markcalc::prices
