// Handing a finished e-mail to a mail server: the service's seam for sending
// an offer. The message itself is built by mail/ (this side reads no header);
// the register's queue keeps it and calls Send until it goes. Header-only,
// without system headers; platform/smtp.h is the real sender, the tests pass
// a recording one.
//
// Send's Problem tells the queue what to do: Unavailable, try again later
// (no connection, no answer in time, no secure connection, the login
// refused, a temporary refusal); BadInput, this message will never go as it
// is (refused for good: the sender, a recipient or the content; a malformed
// address).
#pragma once

#include <string>
#include <vector>

#include "problem/problem.h"

namespace markcalc::platform {

struct OutgoingMail {
  std::string sender;                   // the envelope's sender (MAIL FROM): an address alone
  std::vector<std::string> recipients;  // every To and Cc address, each once
  std::string content;                  // the whole message, CRLF line ends, 7-bit
};

class MailSender {
 public:
  virtual ~MailSender() = default;
  virtual Result<void> Send(const OutgoingMail& mail) = 0;
};

}  // namespace markcalc::platform
