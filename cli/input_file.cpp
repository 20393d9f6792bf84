/*
 * Opens a named orders file for binary reading, refusing a directory first, and turns any failure
 * into a BadInput message starting "cannot read NAME: ". The reason is errno's text or, failing
 * that, the filesystem status error of the path.
 */
#include "cli/input_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "cli/system.h"

namespace markcalc::cli {

Result<void> OpenInputFile(std::string_view name, std::ifstream& stream) {
  const std::filesystem::path path = PathFromUtf8(name);
  const std::string cannot = "cannot read " + std::string(name) + ": ";
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    return BadInput(cannot + "it is a directory");
  }
  errno = 0;
  stream.open(path, std::ios::binary);
  // Taken at once: writing anything, the message included, may change it
  // (the message once read "Success").
  const int reason = errno;
  if (stream.is_open()) {
    return {};
  }
  if (reason != 0) {
    return BadInput(cannot + std::strerror(reason));
  }
  // When the failed open left errno at zero, the status error of the path gives the reason if it
  // has one, and otherwise a generic text is used.
  std::error_code status;
  static_cast<void>(std::filesystem::status(path, status));
  return BadInput(cannot + (status ? status.message() : std::string("it cannot be opened")));
}

}  // namespace markcalc::cli
