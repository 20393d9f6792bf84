// The offer's e-mail as a mail program reads it: each message Compose makes
// is read back by Python's email package (tests/read_mail.py), which must
// see the same addresses, subject, text and attachment bytes, and find no
// defect; and no text given can add or end a header field.
#include <gtest/gtest.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "mail/message.h"
#include "temp_dir.h"

namespace markcalc::mail {
namespace {

using nlohmann::json;
using namespace std::chrono;

// 15 December 2026, 09:30:05 UTC, a Tuesday.
constexpr sys_seconds OfferDate{sys_days{2026y / December / 15} + 9h + 30min + 5s};

// Spells each byte as two lowercase hex digits, for comparison with the attachment content
// read_mail.py reports; the cast to unsigned char makes a byte such as 0xFF give "ff" and not a
// sign-extended value.
std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    hex += pair;
  }
  return hex;
}

// Builds the byte values 0 to 255 in order, five times over (1280 bytes), so the attachment holds
// NUL, lone CR and LF and every high byte, all of which Compose's transfer encoding must carry
// unchanged.
std::string AllByteValues() {
  std::string bytes;
  for (int round = 0; round < 5; ++round) {
    for (int value = 0; value < 256; ++value) {
      bytes += static_cast<char>(value);
    }
  }
  return bytes;
}

// The baseline message that each test changes one field at a time: non-ASCII names and subject, a
// subject with double quotes, a Cc that repeats the sender's own address, a fixed date and a given
// message id.
Message OfferMail() {
  Message message;
  message.from = {"ООО «Маркировка»", "zakaz@markirovka.example"};
  message.to = {{"Иванов Иван Иванович", "buyer@romashka.example"}};
  message.cc = {{"ООО «Маркировка»", "zakaz@markirovka.example"}};
  message.subject = "Коммерческое предложение № КП-2026-0001 от 15.12.2026 (ООО \"Маркировка\")";
  // The text mixes bare LF with one CRLF and has a "-- " signature line whose trailing blank must
  // survive.
  message.text = "Здравствуйте!\n\nВо вложении коммерческое предложение № КП-2026-0001.\r\n\n-- \nООО «Маркировка»\n";
  // A PDF header followed by every byte value makes the attachment binary.
  message.attachments = {{"КП-2026-0001.pdf", "application/pdf", "%PDF-1.7\n" + AllByteValues()}};
  message.date = OfferDate;
  message.message_id = "<kp-2026-0001.1@markirovka.example>";
  return message;
}

// Addresses as read_mail.py gives them: [name, address] pairs.
json Boxes(const std::vector<Mailbox>& boxes) {
  // Built as JSON arrays so that EXPECT_EQ compares whole lists with the script's output, order
  // included.
  json list = json::array();
  for (const Mailbox& box : boxes) {
    list.push_back(json::array({box.name, box.address}));
  }
  return list;
}

// What a mail program sees in `content`.
json ReadBack(const std::string& content) {
  // The message goes to a file in a temporary folder that lives only for this call; the
  // interpreter and the script come from MARKCALC_PYTHON and MARKCALC_READ_MAIL.
  const testing::TempDir folder;
  const auto file = folder.Write("message.eml", content);
  // The file path is put in single quotes, so a blank in the temporary folder's path stays part of
  // one shell argument.
  const std::string command =
      std::string(MARKCALC_PYTHON) + " " + MARKCALC_READ_MAIL + " '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  // Reads until fread returns 0, and treats the script's whole standard output as one JSON
  // document.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  // A nonzero exit status fails the test, but parsing still runs; json::parse throws on empty or
  // malformed output, and gtest reports the exception as a failure.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return json::parse(output);
}

// Line ends are CRLF alone, every byte is 7-bit, every line keeps to 78.
void ExpectWellFormedLines(const std::string& content) {
  // Walks the content one CRLF-terminated line at a time; a failed ASSERT returns from this helper
  // only, so the test that called it goes on to its later checks.
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find("\r\n", start);
    // If the content does not end in CRLF, its tail has no terminator and fails here.
    ASSERT_NE(end, std::string::npos) << "the last line has no CRLF";
    const std::string_view line(content.data() + start, end - start);
    // The line stops at the first CRLF, so any CR or LF still inside it is a lone one.
    ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << "a bare CR or LF in: " << line;
    for (const char c : line) {
      // Only 0x20 to 0x7E pass, so tabs and 8-bit bytes are refused; where char is signed, high
      // bytes are negative and fail the first comparison.
      ASSERT_TRUE(c >= 0x20 && c < 0x7F) << "not printable ASCII in: " << line;
    }
    // 78 is the line length RFC 5322 recommends, counted without the CRLF.
    EXPECT_LE(line.size(), 78u) << line;
    start = end + 2;
  }
}

TEST(MailMessage, TheOfferMailReadsBackWhole) {
  const Message message = OfferMail();
  const Result<platform::OutgoingMail> mail = Compose(message);
  ASSERT_TRUE(mail) << mail.error().message;
  // The envelope sender is the From address alone, without its display name.
  EXPECT_EQ(mail->sender, "zakaz@markirovka.example");
  // The shop's copy and the buyer; the shop once, though named twice.
  Message twice = message;
  // An extra To entry repeats the shop's address in upper case. The shop must appear once among
  // the recipients, in the spelling from To, even though Cc also names it in lower case; so
  // duplicates are matched without regard to case.
  twice.to.push_back({"", "ZAKAZ@markirovka.example"});
  EXPECT_EQ(Compose(twice)->recipients, (std::vector<std::string>{"buyer@romashka.example", "ZAKAZ@markirovka.example"}));
  ExpectWellFormedLines(mail->content);

  const json seen = ReadBack(mail->content);
  EXPECT_EQ(seen["defects"], json::array());
  // The list fixes which header fields appear and in what order; no field beyond these eight is
  // allowed.
  EXPECT_EQ(seen["fields"], json({"From", "To", "Cc", "Subject", "Date", "Message-ID", "MIME-Version", "Content-Type"}));
  EXPECT_EQ(seen["from"], Boxes({{"ООО «Маркировка»", "zakaz@markirovka.example"}}));
  EXPECT_EQ(seen["to"], Boxes({{"Иванов Иван Иванович", "buyer@romashka.example"}}));
  EXPECT_EQ(seen["cc"], Boxes({{"ООО «Маркировка»", "zakaz@markirovka.example"}}));
  EXPECT_EQ(seen["subject"], message.subject);
  // The script reports the date in ISO 8601 form with its offset, while the raw header must use
  // the RFC 5322 form with the weekday.
  EXPECT_EQ(seen["date"], "2026-12-15T09:30:05+00:00");
  EXPECT_NE(mail->content.find("\r\nDate: Tue, 15 Dec 2026 09:30:05 +0000\r\n"), std::string::npos);
  EXPECT_EQ(seen["message_id"], "<kp-2026-0001.1@markirovka.example>");
  EXPECT_EQ(seen["text_type"], "text/plain; charset=\"utf-8\"");
  // Lines end as text/plain's do on the wire, whatever the text had.
  EXPECT_EQ(seen["text"],
            "Здравствуйте!\r\n\r\nВо вложении коммерческое предложение № КП-2026-0001.\r\n\r\n-- \r\nООО «Маркировка»\r\n");
  ASSERT_EQ(seen["attachments"].size(), 1u);
  const json& attachment = seen["attachments"][0];
  EXPECT_EQ(attachment["file_name"], "КП-2026-0001.pdf");
  // Both the file name and the part's name parameter must read back as the Cyrillic name.
  EXPECT_EQ(attachment["name"], "КП-2026-0001.pdf");
  EXPECT_EQ(attachment["media_type"], "application/pdf");
  // Comparing hex strings checks the attachment byte for byte, NULs included.
  EXPECT_EQ(attachment["content"], Hex(message.attachments[0].content));
}

// Each row changes the subject, the sender's name and the file name together; every row must still
// give well-formed lines and read back exactly.
TEST(MailMessage, EveryTextReadsBackAsGiven) {
  struct Case {
    std::string name;
    std::string subject;
    std::string from_name;
    std::string file_name;
  };
  const auto repeated = [](std::string_view text, int times) {
    std::string repeated;
    for (int i = 0; i < times; ++i) {
      repeated += text;
    }
    return repeated;
  };
  // 12 copies of a 43-character phrase plus a 5-letter word give 521 characters, far more than one
  // 78-character line holds even before encoding, so the subject must be split and folded.
  const std::string long_russian = repeated("Коммерческое предложение на бирки и шильды ", 12) + "конец";
  // The rows cover ASCII that looks like an encoded word or holds doubled and trailing blanks,
  // quotes and commas in a name, four-byte UTF-8 characters that must not be cut inside, ASCII
  // words with no blank to fold at, and empty texts.
  const std::vector<Case> cases{
      {"plain ASCII", "Offer KP-2026-0001", "Markirovka", "offer.pdf"},
      {"ASCII that must be encoded", "=?UTF-8?B?not-a-word?= and  two  blanks ", "J. \"Jack\" Smith, Ltd.",
       "offer (copy) 1.pdf"},
      {"long Russian", long_russian, repeated("Торговый дом «Маркировка» ", 5), repeated("КП ", 30) + ".pdf"},
      {"four-byte characters", "Бирки 🏷️ и ленты 𝄞", "Лента 🎀", "Бирка 🏷.pdf"},
      {"a long ASCII word", std::string(120, 'x'), std::string(100, 'y'), std::string(100, 'z') + ".pdf"},
      {"empty subject", "", "", "КП.pdf"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Message message = OfferMail();
    message.subject = row.subject;
    message.from.name = row.from_name;
    message.attachments[0].file_name = row.file_name;
    const Result<platform::OutgoingMail> mail = Compose(message);
    ASSERT_TRUE(mail) << mail.error().message;
    ExpectWellFormedLines(mail->content);
    const json seen = ReadBack(mail->content);
    EXPECT_EQ(seen["defects"], json::array());
    // Exact equality includes the doubled and trailing blanks of the second row, so folding and
    // unfolding must not change whitespace.
    EXPECT_EQ(seen["subject"], row.subject);
    EXPECT_EQ(seen["from"], Boxes({{row.from_name, "zakaz@markirovka.example"}}));
    EXPECT_EQ(seen["attachments"][0]["file_name"], row.file_name);
    EXPECT_EQ(seen["attachments"][0]["name"], row.file_name);
  }
}

// `change` is a plain function pointer, which each captureless lambda below converts to; `field`
// is the label the error message must begin with.
TEST(MailMessage, NoTextCanAddAHeaderField) {
  struct Case {
    std::string name;
    void (*change)(Message&);
    std::string field;
  };
  // The rows cover line breaks in every form (CR, LF, CRLF, NEL, U+2028), a tab, malformed UTF-8,
  // address forms Compose refuses, an empty To list, paths as file names, a media type with
  // parameters, a message id without angle brackets and a date before 1970.
  const std::vector<Case> cases{
      {"CRLF in the subject", [](Message& m) { m.subject = "КП\r\nBcc: all@victim.example"; }, "subject"},
      {"LF in the subject", [](Message& m) { m.subject = "КП\nBcc: all@victim.example"; }, "subject"},
      {"CR in the subject", [](Message& m) { m.subject = "КП\rBcc: all@victim.example"; }, "subject"},
      {"tab in the subject", [](Message& m) { m.subject = "КП\t1"; }, "subject"},
      {"NEL in the subject", [](Message& m) { m.subject = "КП\u0085Bcc: x@y.example"; }, "subject"},
      {"line separator in the subject", [](Message& m) { m.subject = "КП\u2028Bcc: x@y.example"; }, "subject"},
      {"not UTF-8 subject", [](Message& m) { m.subject = "\xCA\xCF"; }, "subject"},
      {"overlong UTF-8", [](Message& m) { m.subject = "\xC0\x8A"; }, "subject"},
      {"LF in a name", [](Message& m) { m.to[0].name = "Иван\nBcc: x@y.example"; }, "To 1"},
      {"CRLF in the sender's name", [](Message& m) { m.from.name = "Shop\r\nBcc: x@y.example"; }, "From 1"},
      {"CRLF in an address", [](Message& m) { m.to[0].address = "a@b.example\r\nBcc: x@y.example"; }, "To 1"},
      {"an address with brackets", [](Message& m) { m.cc[0].address = "<a@b.example>"; }, "Cc 1"},
      {"an address with a blank", [](Message& m) { m.to[0].address = "a b@c.example"; }, "To 1"},
      {"a list for an address", [](Message& m) { m.to[0].address = "a@b.example, x@y.example"; }, "To 1"},
      {"a quoted local part", [](Message& m) { m.to[0].address = "\"a b\"@c.example"; }, "To 1"},
      {"an international address", [](Message& m) { m.to[0].address = "покупатель@ромашка.рф"; }, "To 1"},
      {"no domain", [](Message& m) { m.to[0].address = "buyer@"; }, "To 1"},
      {"no dot in the domain", [](Message& m) { m.to[0].address = "buyer@localhost"; }, "To 1"},
      {"two dots", [](Message& m) { m.to[0].address = "a..b@c.example"; }, "To 1"},
      {"no recipient", [](Message& m) { m.to.clear(); }, "to"},
      {"CRLF in a file name", [](Message& m) { m.attachments[0].file_name = "a.pdf\r\nX: 1"; }, "attachment 1"},
      {"a path for a file name", [](Message& m) { m.attachments[0].file_name = "../КП.pdf"; }, "attachment 1"},
      {"a Windows path", [](Message& m) { m.attachments[0].file_name = "C:\\КП.pdf"; }, "attachment 1"},
      {"no file name", [](Message& m) { m.attachments[0].file_name = ""; }, "attachment 1"},
      {"a media type with a line", [](Message& m) { m.attachments[0].media_type = "application/pdf\r\nX: 1"; },
       "attachment 1"},
      {"a media type with parameters", [](Message& m) { m.attachments[0].media_type = "text/plain; x=1"; },
       "attachment 1"},
      {"not UTF-8 text", [](Message& m) { m.text.push_back('\xFF'); }, "text"},
      {"a message id with a line", [](Message& m) { m.message_id = "<a@b>\r\nX: 1"; }, "message id"},
      {"a message id without brackets", [](Message& m) { m.message_id = "a@b"; }, "message id"},
      {"a date before 1970", [](Message& m) { m.date = sys_seconds{sys_days{1969y / December / 31}}; }, "date"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Message message = OfferMail();
    // Each row changes a fresh copy of the baseline, so only one field is bad at a time.
    row.change(message);
    const Result<platform::OutgoingMail> mail = Compose(message);
    ASSERT_FALSE(mail);
    EXPECT_EQ(mail.error().kind, ProblemKind::BadInput);
    // List entries are labelled with a one-based position, as in "To 1", and an empty list by the
    // list's name, as in "to".
    EXPECT_TRUE(mail.error().message.starts_with(row.field + ": ")) << mail.error().message;
    // The error text itself must hold no CR or LF, even when it repeats the bad input.
    EXPECT_EQ(mail.error().message.find_first_of("\r\n"), std::string::npos);
  }
}

TEST(MailMessage, AMessageIdIsMadeWhenNoneIsGiven) {
  Message message = OfferMail();
  message.message_id.clear();
  // Two Compose calls on the same unchanged message must give different ids.
  const json first = ReadBack(Compose(message)->content);
  const json second = ReadBack(Compose(message)->content);
  EXPECT_EQ(first["defects"], json::array());
  const std::string id = first["message_id"];
  // A generated id must end with the domain of the From address.
  EXPECT_TRUE(id.starts_with("<") && id.ends_with("@markirovka.example>")) << id;
  EXPECT_NE(first["message_id"], second["message_id"]);
}

TEST(MailMessage, AMessageWithoutAttachmentOrText) {
  Message message = OfferMail();
  message.attachments.clear();
  message.text.clear();
  message.cc.clear();
  const Result<platform::OutgoingMail> mail = Compose(message);
  ASSERT_TRUE(mail) << mail.error().message;
  const json seen = ReadBack(mail->content);
  EXPECT_EQ(seen["defects"], json::array());
  // An empty Cc list gives no Cc field at all, not an empty one.
  EXPECT_EQ(seen["fields"], json({"From", "To", "Subject", "Date", "Message-ID", "MIME-Version", "Content-Type"}));
  EXPECT_EQ(seen["text"], "");
  EXPECT_EQ(seen["attachments"], json::array());
  // Without a Cc, the recipients are just the To address.
  EXPECT_EQ(mail->recipients, std::vector<std::string>{"buyer@romashka.example"});
}

}  // namespace
}  // namespace markcalc::mail
