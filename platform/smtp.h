// The shop's mail server over SMTP, through libcurl: the MailSender of the
// service (Linux only), and where its settings come from.
//
// - The connection is encrypted with STARTTLS and the server's certificate
//   verified before anything but EHLO is said, the login included; a server
//   that offers no STARTTLS gets nothing. Only a loopback server (127.0.0.0/8,
//   ::1, localhost), for testing, may be spoken to in the clear.
// - The password is never in a Problem's message nor in anything this code
//   writes; SmtpSettings::Describe leaves it out.
// - Send classifies as platform/mail_sender.h says: a 5xx refusal is
//   BadInput, everything else that fails Unavailable (a refused login too:
//   the settings are mended, and the queue's messages then go).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/mail_sender.h"
#include "problem/problem.h"

namespace markcalc::platform {

struct SmtpSettings {
  std::string server;         // a host name or an IP address
  std::uint16_t port = 587;   // the submission port, where STARTTLS is the rule
  std::string user;           // empty: no AUTH
  std::string password;
  std::chrono::seconds timeout{60};

  // "smtp.shop.example:587 as calc@shop.example", for a log line.
  std::string Describe() const;
};

// The settings as a file holds them, in the form of systemd's
// EnvironmentFile= and with the names of the environment's variables, so one
// file serves either way:
//
//   # the mail server of markcalc-server (chmod 600)
//   MARKCALC_SMTP_SERVER=smtp.shop.example
//   # optional: the port (587), the login (user and password together),
//   # the seconds a message may take (60, at most 600)
//   MARKCALC_SMTP_PORT=587
//   MARKCALC_SMTP_USER=calc@shop.example
//   MARKCALC_SMTP_PASSWORD=...
//   MARKCALC_SMTP_TIMEOUT=60
//
// One NAME=value a line, blanks around both trimmed, the value optionally in
// double or single quotes (taken as they stand, no escapes); empty lines and
// lines starting with "#" are skipped. Another name, a line without "=", a
// missing server or a bad value is refused (BadInput) by its line and name,
// never showing the password.
Result<SmtpSettings> ReadSmtpSettings(std::string_view text);

// Reads `path` only when no one but its owner (this process's user or root)
// may read or change it: a file that grants the group or others anything is
// refused (BadInput, saying how to mend it), as is anything but a regular
// file. A file that cannot be read is Unavailable.
Result<SmtpSettings> ReadSmtpSettingsFile(const std::filesystem::path& path);

// The same names from the environment.
Result<SmtpSettings> SmtpSettingsFromEnvironment();

// Each Send opens a connection of its own; one sender may serve several
// threads at once.
std::unique_ptr<MailSender> MakeSmtpSender(SmtpSettings settings);

}  // namespace markcalc::platform
