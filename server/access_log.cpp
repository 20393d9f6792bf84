/*
 * Formats access-log lines and writes each one whole under the object's mutex, so lines from
 * concurrent requests never interleave. Request builds the complete line first, with the time
 * since `started` in milliseconds, and takes the lock only for the write and flush. A null stream
 * makes Request do nothing.
 */
#include "server/access_log.h"

#include <cstdio>

namespace markcalc::server {

std::string Printable(std::string_view text) {
  constexpr std::size_t Longest = 200;
  std::string printable;
  // Only the first 200 bytes are looked at. Each byte of a multi-byte UTF-8 letter becomes its own
  // \xHH, so the shown text can grow to four times its length.
  for (const char c : text.substr(0, Longest)) {
    const auto byte = static_cast<unsigned char>(c);
    // Space is below 0x21 and so escaped too, which keeps the space-separated fields of a line
    // apart.
    if (byte < 0x21 || byte > 0x7E || c == '"' || c == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      printable += escaped;
    } else {
      printable += c;
    }
  }
  if (text.size() > Longest) {
    printable += "...";
  }
  return printable;
}

void AccessLog::Request(std::string_view client, std::string_view method, std::string_view path, int status,
                        std::chrono::steady_clock::time_point started, std::string_view note) {
  if (out_ == nullptr) {
    return;
  }
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  char timing[32];
  std::snprintf(timing, sizeof timing, "%.3f ms", milliseconds);
  const auto shown = [](std::string_view text) { return text.empty() ? std::string("-") : Printable(text); };
  std::string line = std::string(client.empty() ? "-" : client) + " " + shown(method) + " " + shown(path) + " " +
                     std::to_string(status) + " " + timing;
  if (!note.empty()) {
    // A reason in words: only what could break the line is escaped.
    line += ' ';
    for (const char c : note) {
      const auto byte = static_cast<unsigned char>(c);
      // Unlike Printable, a note keeps spaces, quotes and non-ASCII bytes. Only control bytes, DEL
      // and the backslash are escaped, the backslash so that every \x in a line is one written
      // here.
      if (byte < 0x20 || byte == 0x7F || c == '\\') {
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        line += escaped;
      } else {
        line += c;
      }
    }
  }
  line += '\n';
  const std::lock_guard lock(mutex_);
  out_->write(line.data(), static_cast<std::streamsize>(line.size()));
  out_->flush();
}

}  // namespace markcalc::server
