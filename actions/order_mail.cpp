/*
 * Builds the order e-mail's mailto address from a subject and a body, then opens it through the
 * shell. EscapeMailtoValue percent-encodes each byte that EndsOrStartsMailtoField flags.
 * OrderMailAddress joins the fixed mailbox, the two escaped values and the reminder. SendOrderMail
 * opens the result only when an address was built.
 */
#include "actions/order_mail.h"

#include "texts/order_texts.h"
#include "texts/settings.h"

namespace markcalc::actions {

namespace {

bool EndsOrStartsMailtoField(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Control bytes and DEL are encoded, so a newline 0x0A becomes "%0A". Bytes at 0x80 and above,
  // such as the parts of UTF-8 letters, match nothing here or in the switch and pass as they are.
  if (byte < 0x20 || byte == 0x7F) {
    return true;
  }
  switch (c) {
    case '%':
    case '&':
    case '#':
    case '?':
    case '=':
    case '+':  // some mail programs read it as a blank
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string EscapeMailtoValue(std::string_view value) {
  static constexpr char HexDigits[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(value.size());
  for (const char c : value) {
    if (EndsOrStartsMailtoField(c)) {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += HexDigits[byte >> 4];
      escaped += HexDigits[byte & 0x0F];
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> OrderMailAddress(std::string_view subject, std::string_view body) {
  // An empty subject yields no address, so SendOrderMail opens nothing.
  if (subject.empty()) {
    return std::nullopt;
  }
  std::string address = "mailto:";
  address += OrderEmailAddress;
  address += "?subject=";
  address += EscapeMailtoValue(subject);
  address += "&body=";
  address += EscapeMailtoValue(body);
  address += texts::OrderMailReminder;
  return address;
}

void SendOrderMail(platform::Shell& shell, platform::WindowHandle owner, std::string_view subject,
                   std::string_view body) {
  if (const auto address = OrderMailAddress(subject, body)) {
    shell.Open(owner, *address, platform::ShowCommand::ShowNormal);
  }
}

}  // namespace markcalc::actions
