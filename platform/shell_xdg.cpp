// The Linux desktop's "open": xdg-open picks the program registered for the
// address's scheme (mail program, browser, document viewer).
#include <QProcess>
#include <QString>
#include <QStringList>

#include "platform/desktop.h"
#include "platform/uri_form.h"

namespace markcalc::platform {

namespace {

class XdgShell : public Shell {
 public:
  // The owner window and show command have no counterpart here: the opened
  // program places its own window.
  void Open(WindowHandle /*owner*/, std::string_view address, ShowCommand /*show*/) override {
    // The address travels as one argument of its own, never through a shell
    // command line; detached, because xdg-open may wait for the mail program
    // to close.
    const std::string uri = ToUriForm(address);
    QProcess::startDetached(QStringLiteral("xdg-open"),
                            {QString::fromUtf8(uri.data(), static_cast<qsizetype>(uri.size()))});
  }
};

}  // namespace

std::unique_ptr<Shell> MakeDesktopShell() { return std::make_unique<XdgShell>(); }

}  // namespace markcalc::platform
