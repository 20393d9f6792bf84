// The mail server's settings: from a file only its owner may read, or from
// the environment, under the same names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <system_error>

#include "platform/http_syntax.h"
#include "platform/smtp.h"

namespace markcalc::platform {

namespace {

// The same five names serve the file and the environment.
constexpr std::string_view ServerName = "MARKCALC_SMTP_SERVER";
constexpr std::string_view PortName = "MARKCALC_SMTP_PORT";
constexpr std::string_view UserName = "MARKCALC_SMTP_USER";
constexpr std::string_view PasswordName = "MARKCALC_SMTP_PASSWORD";
constexpr std::string_view TimeoutName = "MARKCALC_SMTP_TIMEOUT";
// A file line must start with one of these. ReadSmtpSettings refuses any other name.
constexpr std::array<std::string_view, 5> Names{ServerName, PortName, UserName, PasswordName, TimeoutName};

// No settings file is anywhere near this; a larger one is not what it seems.
constexpr std::size_t MaxFileBytes = 64 * 1024;

using Lookup = std::function<std::optional<std::string>(std::string_view name)>;

// Strips spaces, tabs and carriage returns at both ends, so a file with CRLF line ends reads like
// one with LF. Newlines need no stripping, as lines are split on them first.
std::string_view Trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Counts bytes 0x00 to 0x1F and 0x7F. The c >= 0 test keeps bytes above 0x7F, which are negative
// where char is signed, from counting as control.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20) || c == 0x7F; });
}

// The whole text must be a decimal number within [lowest, highest]. Empty text, a leftover
// character, overflow or a value out of range gives nothing. Example: "25" in 1..65535 gives 25,
// while "+25" and "25x" give nothing, since from_chars takes no plus sign and stops at the x.
std::optional<long> Whole(std::string_view text, long lowest, long highest) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

// The one reading of the five names, wherever their values come from;
// `where` starts each message ("/etc/markcalc/smtp: ", "environment: ").
Result<SmtpSettings> SettingsFrom(const Lookup& lookup, const std::string& where) {
  // lookup gives nothing for an absent name and a string, possibly empty, for a present one.
  SmtpSettings settings;
  const std::optional<std::string> server = lookup(ServerName);
  // Only the server is required, and an empty one counts as missing.
  if (!server || server->empty()) {
    return BadInput(where + std::string(ServerName) + " is not set");
  }
  if (!IsHostName(*server) && !IsIpv6Literal(*server)) {
    return BadInput(where + std::string(ServerName) + ": not a host name or an IP address");
  }
  settings.server = *server;
  // An absent port or timeout keeps the SmtpSettings default. A present one, even an empty one,
  // must pass Whole.
  if (const std::optional<std::string> port = lookup(PortName)) {
    const std::optional<long> value = Whole(*port, 1, 65535);
    if (!value) {
      return BadInput(where + std::string(PortName) + ": a whole number from 1 to 65535");
    }
    settings.port = static_cast<std::uint16_t>(*value);
  }
  if (const std::optional<std::string> timeout = lookup(TimeoutName)) {
    const std::optional<long> value = Whole(*timeout, 1, 600);
    if (!value) {
      return BadInput(where + std::string(TimeoutName) + ": whole seconds from 1 to 600");
    }
    settings.timeout = std::chrono::seconds(*value);
  }
  // Absent user and password both become empty; the check below lets only both or neither be set.
  settings.user = lookup(UserName).value_or("");
  settings.password = lookup(PasswordName).value_or("");
  if (settings.user.empty() != settings.password.empty()) {
    return BadInput(where + std::string(UserName) + " and " + std::string(PasswordName) + " go together");
  }
  // Environment values are not split on newlines, so this is where a newline in them is caught.
  if (HasControl(settings.user) || HasControl(settings.password)) {
    return BadInput(where + std::string(UserName) + " or " + std::string(PasswordName) +
                    ": control characters are not taken");
  }
  return settings;
}

// Turns an errno from the settings file into Unavailable, with the path and the error's text.
Problem FileFailure(const std::filesystem::path& path, int error) {
  return Unavailable(path.string() + ": " + std::generic_category().message(error));
}

}  // namespace

// Example: server "::1", port 587, user "m" gives "[::1]:587 as m". The password is not part of
// the text.
std::string SmtpSettings::Describe() const {
  const bool ipv6 = server.find(':') != std::string::npos;
  std::string text = (ipv6 ? "[" + server + "]" : server) + ":" + std::to_string(port);
  if (!user.empty()) {
    text += " as " + user;
  }
  return text;
}

// Parses NAME=value lines into pairs and then hands them to SettingsFrom through a lookup over
// those pairs. Messages give the line number but never the line.
Result<SmtpSettings> ReadSmtpSettings(std::string_view text) {
  std::vector<std::pair<std::string_view, std::string>> values;
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    // The last line needs no newline: with npos, substr takes the rest and the whole text is
    // consumed.
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Blank lines and '#' lines are skipped, yet still counted, so reported numbers match the
    // file.
    if (line.empty() || line.front() == '#') {
      continue;
    }
    const std::string at = "line " + std::to_string(line_number) + ": ";
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      return BadInput(at + "not NAME=value");
    }
    const std::string_view name = Trim(line.substr(0, equals));
    const auto known = std::find(Names.begin(), Names.end(), name);
    if (known == Names.end()) {
      // The line is not repeated: a mistyped one may hold the password.
      return BadInput(at + "not one of MARKCALC_SMTP_SERVER, _PORT, _USER, _PASSWORD, _TIMEOUT");
    }
    // A repeated name is refused, not overridden by the later value.
    if (std::any_of(values.begin(), values.end(), [&](const auto& value) { return value.first == *known; })) {
      return BadInput(at + std::string(*known) + " is set twice");
    }
    // One pair of matching quotes is removed, so 'a b' gives a b. A lone quote or a mismatched
    // pair stays as written.
    std::string_view value = Trim(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    values.emplace_back(*known, std::string(value));
  }
  const Lookup lookup = [&values](std::string_view name) -> std::optional<std::string> {
    for (const auto& [known, value] : values) {
      if (known == name) {
        return value;
      }
    }
    return std::nullopt;
  };
  // An empty prefix, as ReadSmtpSettingsFile puts the path in front of any message itself.
  return SettingsFrom(lookup, "");
}

// Opens the file once and then checks the open descriptor: it must be a regular file, owned by the
// effective user or root, with no group or other bits and at most MaxFileBytes. Only then is it
// read and parsed.
Result<SmtpSettings> ReadSmtpSettingsFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps a FIFO at the path from blocking the open, and O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return FileFailure(path, errno);
  }
  // Closes the descriptor on every return below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Judged on the file opened, so a rename in between changes nothing.
  struct stat file {};
  // fstat reads the mode, owner and size that the checks below use.
  if (::fstat(fd, &file) != 0) {
    return FileFailure(path, errno);
  }
  if (!S_ISREG(file.st_mode)) {
    return BadInput(path.string() + ": not a regular file");
  }
  if (file.st_uid != ::geteuid() && file.st_uid != 0) {
    return BadInput(path.string() + ": owned by another user; it must belong to the service's user or root");
  }
  // Any group or other bit is refused, even a read bit alone. Mode 0640 fails and is reported as
  // "0640", while 0600 and 0400 pass.
  if ((file.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    std::array<char, 8> mode{};
    std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(file.st_mode & 07777));
    return BadInput(path.string() + ": the group or others may open it (mode " + mode.data() +
                    "); it holds a password: chmod 600 " + path.string());
  }
  if (static_cast<std::uintmax_t>(file.st_size) > MaxFileBytes) {
    return BadInput(path.string() + ": larger than a settings file can be");
  }
  // The buffer is sized by fstat. A file that shrinks meanwhile ends at a read of 0 and is cut to
  // what arrived, and one that grows is read only up to the old size.
  std::string text(static_cast<std::size_t>(file.st_size), '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return FileFailure(path, errno);
    }
    if (got == 0) {
      break;
    }
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  Result<SmtpSettings> settings = ReadSmtpSettings(text);
  if (!settings) {
    return BadInput(path.string() + ": " + settings.error().message);
  }
  return settings;
}

// Environment values are taken as given: unlike file values, they are neither trimmed nor
// unquoted.
Result<SmtpSettings> SmtpSettingsFromEnvironment() {
  const Lookup lookup = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::nullopt : std::optional<std::string>(value);
  };
  return SettingsFrom(lookup, "environment: ");
}

}  // namespace markcalc::platform
