// A process that issues offers into a register, for the register's tests of
// several processes and of a process killed while issuing:
//
//   register_issuer URL COUNT [HANG_AT]
//
// issues COUNT offers ("КП-2026-…", stand-in PDFs) and writes "issued
// NUMBER" on its standard output after each one is committed. With HANG_AT,
// the HANG_AT-th offer's making writes "making NUMBER" and then waits for
// ever, inside the transaction that took the number, for the test to kill it.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "register/register.h"
#include "register_fixtures.h"

namespace {

void Say(const std::string& line) {
  const std::string text = line + "\n";
  // Unbuffered, so that a line written is a line the test can read even
  // after a SIGKILL.
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t now = write(1, text.data() + written, text.size() - written);
    if (now <= 0) {
      std::_Exit(3);
    }
    written += static_cast<std::size_t>(now);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace markcalc;
  if (argc < 3) {
    Say("usage: register_issuer URL COUNT [HANG_AT]");
    return 2;
  }
  const int count = std::atoi(argv[2]);
  const int hangAt = argc > 3 ? std::atoi(argv[3]) : 0;
  Result<offer_register::Register> opened = offer_register::OpenRegister(argv[1]);
  if (!opened) {
    Say("failed: " + opened.error().message);
    return 1;
  }
  const offer::BuyerDetails buyer{"Процесс " + std::to_string(getpid())};
  for (int index = 1; index <= count; ++index) {
    const auto make = [&](const std::string& number) -> Result<offer_register::OfferToRecord> {
      if (index == hangAt) {
        Say("making " + number);
        for (;;) {
          pause();
        }
      }
      return testing::RecordOf(number, buyer, 100 * index);
    };
    Result<offer_register::IssuedOffer> issued =
        opened->offers.Issue({"КП-", 2026, offer_register::Channel::Api, {}}, make);
    if (!issued) {
      Say("failed: " + issued.error().message);
      return 1;
    }
    Say("issued " + issued->number);
  }
  return 0;
}
