/*
 * Decides which price list is in force and describes it for the user. ConfiguredPriceFiles turns
 * environment variables into candidate paths, the most preferred first. LoadPrices reads the given
 * path or the first candidate whose name exists, wrapping ReadPriceFile's result in PricesInForce,
 * and otherwise returns an empty path, which marks the built-in list. Origin and InformationLine
 * format that source for messages and for the window's texts. The environment is a function
 * argument, so any lookup, not only ProcessEnvironment, can supply the variables.
 */
#include "prices/price_source.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "texts/window_texts.h"

namespace markcalc::prices {

namespace {

const std::filesystem::path FileInFolder = std::filesystem::path("markcalc") / "prices.toml";

// A variable set to empty text counts as unset, so XDG_CONFIG_HOME="" falls through to HOME, and
// XDG_CONFIG_DIRS="" falls back to /etc/xdg.
std::optional<std::string> NonEmpty(const Environment& environment, const char* name) {
  std::optional<std::string> value = environment(name);
  if (value && value->empty()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::string> ProcessEnvironment(const char* name) {
  // The text is copied at once, because the pointer getenv returns belongs to the environment, not
  // to the caller.
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::vector<std::filesystem::path> ConfiguredPriceFiles(const Environment& environment) {
  std::vector<std::filesystem::path> files;
#ifdef _WIN32
  if (const std::optional<std::string> appData = NonEmpty(environment, "APPDATA")) {
    files.push_back(std::filesystem::path(*appData) / FileInFolder);
  }
#else
  // Relative paths in these variables are invalid and are ignored.
  if (const std::optional<std::string> home = NonEmpty(environment, "XDG_CONFIG_HOME");
      home && std::filesystem::path(*home).is_absolute()) {
    files.push_back(std::filesystem::path(*home) / FileInFolder);
  } else if (const std::optional<std::string> userHome = NonEmpty(environment, "HOME");
             userHome && std::filesystem::path(*userHome).is_absolute()) {
    files.push_back(std::filesystem::path(*userHome) / ".config" / FileInFolder);
  }
  const std::string folders = NonEmpty(environment, "XDG_CONFIG_DIRS").value_or("/etc/xdg");
  std::string_view rest = folders;
  // Splits on ':' in order, e.g. "/etc/xdg::rel:/opt" yields /etc/xdg then /opt; the empty piece
  // and the relative "rel" are skipped. The last piece has no colon, so substr takes the rest of
  // the text and the loop ends.
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (!folder.empty() && std::filesystem::path(folder).is_absolute()) {
      files.push_back(std::filesystem::path(folder) / FileInFolder);
    }
  }
#endif
  return files;
}

std::string PricesInForce::Origin() const {
  if (!path) {
    return "built-in price list";
  }
  // The result has the form PATH ("NAME", valid from DATE), with either parenthesised part left
  // out when the file does not give it; without a path it is the built-in text.
  std::string origin = path->string();
  if (!file.name.empty()) {
    origin += " (\"" + file.name + "\"";
    origin += file.validFrom ? ", valid from " + file.validFrom->Text() + ")" : ")";
  } else if (file.validFrom) {
    origin += " (valid from " + file.validFrom->Text() + ")";
  }
  return origin;
}

std::string PricesInForce::InformationLine() const {
  if (!path) {
    return {};
  }
  std::string validFrom;
  if (file.validFrom) {
    char day[16];
    // The day comes first here (DD.MM.YYYY), unlike the year-first form of CalendarDate::Text used
    // by Origin.
    std::snprintf(day, sizeof day, "%02u.%02u.%04d", file.validFrom->day, file.validFrom->month, file.validFrom->year);
    validFrom = day;
  }
  // A file without a name is shown by its own file name, e.g. prices.toml, not by its whole path.
  return texts::PriceListLine(file.name.empty() ? path->filename().string() : file.name, validFrom);
}

Result<PricesInForce> LoadPrices(const std::optional<std::filesystem::path>& given, const Environment& environment) {
  const auto read = [](const std::filesystem::path& path) -> Result<PricesInForce> {
    Result<PriceFile> file = ReadPriceFile(path);
    if (!file) {
      return std::move(file).error();
    }
    return PricesInForce{std::move(file).value(), path};
  };
  if (given) {
    return read(*given);
  }
  for (const std::filesystem::path& path : ConfiguredPriceFiles(environment)) {
    // Only a file that is not there at all is passed over. A name that is
    // there (a dangling link, a loop of links) or a folder that may not be
    // searched is refused by the reading, never quietly replaced by the next list.
    std::error_code error;
    // symlink_status looks at the name itself without following a link, so a successful status (an
    // empty error code) also leads to reading. not_a_directory covers a component of the path that
    // is a file and not a folder.
    static_cast<void>(std::filesystem::symlink_status(path, error));
    if (error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
      return read(path);
    }
  }
  // No candidate exists, so the default file is returned with an empty path, which BuiltIn reports
  // as the built-in list.
  return PricesInForce{};
}

}  // namespace markcalc::prices
