// Ties the actions to the Windows platform layer so that the MinGW-w64 check
// links them as the Windows program would. Built by that check, never run.
#include "actions/order_mail.h"
#include "actions/web_links.h"
#include "actions/word_export.h"
#include "platform/desktop.h"
#include "platform/http_client.h"

int main() {
  const auto shell = markcalc::platform::MakeDesktopShell();
  const auto host = markcalc::platform::MakeAutomationHost();
  const auto client = markcalc::platform::MakeHttpClient();
  markcalc::actions::WordExport exporter{*host};
  markcalc::actions::SendOrderMail(*shell, markcalc::platform::NoOwnerWindow, "", "");
  if (exporter.StartWordDocument()) {
    static_cast<void>(exporter.TypeIntoDocument(u""));
  }
  return 0;
}
