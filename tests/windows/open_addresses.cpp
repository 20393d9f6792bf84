// Opens the order e-mail and a shop page through the Windows shell layer, as
// the window's "ЗАКАЗАТЬ" and link bar do, and writes each address it handed
// to the shell on standard output (UTF-8, one a line), so that the test can
// compare them with what the desktop received.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "actions/order_mail.h"
#include "actions/web_links.h"
#include "platform/desktop.h"

namespace {

// An order summary with everything the mailto address must carry through:
// Cyrillic, blanks, parentheses and the characters it escapes.
constexpr std::string_view Subject = "ЗАКАЗ БИРОК";
constexpr std::string_view Body = "Бирка (пластик 2мм, 100х100мм) - 100 шт. & #2 = 5%+";

}  // namespace

int main() {
  _setmode(_fileno(stdout), _O_BINARY);
  const auto shell = markcalc::platform::MakeDesktopShell();

  std::printf("%s\n", markcalc::actions::OrderMailAddress(Subject, Body).value().c_str());
  std::fflush(stdout);
  markcalc::actions::SendOrderMail(*shell, markcalc::platform::NoOwnerWindow, Subject, Body);

  for (const std::string& address : markcalc::actions::WebLinkAddresses(markcalc::actions::WebLink::Kabel)) {
    std::printf("%s\n", address.c_str());
  }
  std::fflush(stdout);
  markcalc::actions::OpenWebLink(*shell, markcalc::actions::WebLink::Kabel);
  return 0;
}
