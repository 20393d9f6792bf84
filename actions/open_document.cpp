/*
 * Turns a saved file's path into the address the platform shell opens, then hands it to the shell.
 * On Windows the path passes unchanged; elsewhere it becomes a file URI with every byte
 * percent-encoded except letters, digits, "-", ".", "_", "~" and "/".
 */
#include "actions/open_document.h"

namespace markcalc::actions {

std::string DocumentAddress(std::string_view path) {
#ifdef _WIN32
  return std::string(path);
#else
  static constexpr char HexDigits[] = "0123456789ABCDEF";
  std::string address = "file://";
  for (const char c : path) {
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~' || c == '/';
    if (unreserved) {
      address += c;
    } else {
      // The cast comes first so that a UTF-8 byte such as 0xD0 indexes HexDigits by 13 and 0,
      // giving "%D0". A plain char could be negative and give a negative index.
      const auto byte = static_cast<unsigned char>(c);
      address += '%';
      address += HexDigits[byte >> 4];
      address += HexDigits[byte & 0x0F];
    }
  }
  return address;
#endif
}

void OpenDocument(platform::Shell& shell, platform::WindowHandle owner, std::string_view path) {
  shell.Open(owner, DocumentAddress(path), platform::ShowCommand::ShowNormal);
}

}  // namespace markcalc::actions
