// An e-mail as the shop sends a commercial offer: from the shop, to the buyer
// with a copy to the shop, a Russian subject and text, the PDF attached.
// Compose turns it into the bytes a mail server takes (RFC 5322 and MIME),
// ready for platform/mail_sender.h. No I/O, no clock: the caller gives the
// date, so a message can be built once, kept in a queue and sent unchanged.
//
// What the bytes are, for any message Compose accepts:
// - 7-bit ASCII with CRLF line ends, every header line at most 78
//   characters (an address over 70 characters alone excepted), so any mail
//   server and client takes it as it is;
// - the header holds exactly From, To, Cc (when there are copies), Subject,
//   Date, Message-ID, MIME-Version and Content-Type: no text given can add or
//   end a header field, because every text is checked to be one line (no
//   control character, C0, DEL or C1, no line or paragraph separator) and
//   anything beyond plain ASCII words is B-encoded (RFC 2047, UTF-8);
// - the text is text/plain in UTF-8, base64; each attachment base64, its file
//   name in Content-Disposition's `filename` and Content-Type's `name` (for
//   mail programs that read only that one), beyond plain ASCII by RFC 2231
//   (UTF-8, percent-encoded, in continuations).
// Anything else is refused (BadInput, naming the field): an address that is
// not a plain `local@domain` of ASCII letters (no quoted or international
// forms), no recipient, a text that is not UTF-8, a file name that is empty
// or holds "/" or "\".
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/mail_sender.h"
#include "problem/problem.h"

namespace markcalc::mail {

struct Mailbox {
  std::string name;  // the name shown ("ООО «Маркировка»"), may be empty
  std::string address;
};

struct Attachment {
  std::string file_name;  // as the recipient will save it ("КП-2026-0001.pdf")
  std::string media_type = "application/pdf";
  std::string content;
};

struct Message {
  Mailbox from;
  std::vector<Mailbox> to;
  std::vector<Mailbox> cc;
  std::string subject;
  std::string text;  // lines end with LF or CRLF
  std::vector<Attachment> attachments;
  std::chrono::sys_seconds date;  // written in UTC
  // "<unique@domain>". Empty: made from the date, 128 random bits and the
  // sender's domain.
  std::string message_id;
};

// The message's bytes, its sender (From) and its recipients (To and Cc,
// each address once).
Result<platform::OutgoingMail> Compose(const Message& message);

}  // namespace markcalc::mail
