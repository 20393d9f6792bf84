// What the network adapters take from outside, on arbitrary bytes: an HTTP
// answer's header block, a service address, the mail server's settings, and
// an e-mail built from texts a buyer typed. Each is read or refused; what is
// read keeps its promises, and no text adds or ends a header field of the
// e-mail, whose subject reads back as given.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/require.h"
#include "mail/message.h"
#include "platform/http_syntax.h"
#include "platform/smtp.h"

namespace {

bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Nothing is required of the block itself, only of each field ReadHeaderBlock returns: a non-empty
// name with no blank, line end or colon, and a value with no line end and no space at either end.
void CheckHeaderBlock(std::string_view block) {
  for (const markcalc::platform::HttpHeader& field : markcalc::platform::ReadHeaderBlock(block)) {
    MARKCALC_REQUIRE(!field.name.empty() && field.name.find_first_of(" \t\r\n:") == std::string::npos);
    MARKCALC_REQUIRE(field.value.find_first_of("\r\n") == std::string::npos);
    MARKCALC_REQUIRE(field.value.empty() || (field.value.front() != ' ' && field.value.back() != ' '));
  }
}

void CheckServiceAddress(std::string_view url) {
  const auto address = markcalc::platform::ReadServiceAddress(url);
  if (!address) {
    // A refusal's message must hold no CR or LF.
    MARKCALC_REQUIRE(address.error().message.find_first_of("\r\n") == std::string::npos);
    return;
  }
  // An accepted address shows the URL was printable ASCII with no space, and yields a usable host,
  // a non-zero port, a target from "/", and a secure or loopback connection.
  MARKCALC_REQUIRE(IsPrintableAscii(url) && url.find(' ') == std::string_view::npos);
  MARKCALC_REQUIRE(markcalc::platform::IsHostName(address->host) || markcalc::platform::IsIpv6Literal(address->host));
  MARKCALC_REQUIRE(address->port != 0 && address->target.starts_with("/"));
  MARKCALC_REQUIRE(address->secure || address->loopback);
}

void CheckSmtpSettings(std::string_view text) {
  const auto settings = markcalc::platform::ReadSmtpSettings(text);
  if (!settings) {
    MARKCALC_REQUIRE(settings.error().message.find_first_of("\r\n") == std::string::npos);
    return;
  }
  MARKCALC_REQUIRE(!settings->server.empty() && settings->port != 0);
  // A user and a password come together or not at all.
  MARKCALC_REQUIRE(settings->user.empty() == settings->password.empty());
}

// The position in the standard Base64 alphabet, or -1 for any other character, "=" included.
int Base64Value(char c) {
  constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t at = Alphabet.find(c);
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Collects six bits per character and gives a byte once eight are pending. For "QQ==", Q is 16:
// after the second Q, bits is 1040 and count 12, so count drops to 4 and (1040 >> 4) & 0xFF gives
// 65, "A".
std::string FromBase64(std::string_view text) {
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = Base64Value(c);
    if (value < 0) {
      break;  // "=" padding
    }
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// The subject as a mail program reads it: the unfolded field's words, encoded
// words decoded and joined without the blanks between them.
std::string ReadSubject(std::string_view field) {
  std::vector<std::string_view> words;
  // Splits on single spaces. Running to start == size keeps the last word, and the empty words
  // between doubled spaces are dropped.
  for (std::size_t start = 0; start <= field.size();) {
    const std::size_t end = std::min(field.find(' ', start), field.size());
    if (end > start) {
      words.push_back(field.substr(start, end - start));
    }
    start = end + 1;
  }
  std::string subject;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) {
      // Skips the 10 characters of "=?UTF-8?B?" and the closing "?=". Decoded text joins its
      // neighbour with no blank, while a plain word after the first gets one.
      subject += FromBase64(word.substr(10, word.size() - 12));
    } else {
      subject += (i > 0 ? " " : "") + std::string(word);
    }
  }
  return subject;
}

void CheckMail(std::string_view input) {
  // Up to six NUL-separated texts; texts the input runs out before stay empty.
  std::vector<std::string> texts(6);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::size_t end = std::min(input.find('\0'), input.size());
    texts[i] = input.substr(0, end);
    input.remove_prefix(std::min(end + 1, input.size()));
  }
  markcalc::mail::Message message;
  message.subject = texts[0];
  message.from = {texts[1], "zakaz@markirovka.example"};
  message.to = {{texts[2], texts[3]}};
  message.attachments = {{texts[4], "application/pdf", "%PDF"}};
  message.text = texts[5];
  message.date = std::chrono::sys_seconds{std::chrono::seconds{1797292800}};
  message.message_id = "<1@markirovka.example>";
  // Only the buyer's texts vary; sender address, attachment type and body, date and message id
  // stay fixed.
  const auto mail = markcalc::mail::Compose(message);
  if (!mail) {
    MARKCALC_REQUIRE(mail.error().message.find_first_of("\r\n") == std::string::npos);
    return;
  }
  const std::string& content = mail->content;
  std::vector<std::string> fields;
  std::string subject;
  bool in_subject = false;
  // Each header line must end in CR LF and be printable ASCII. A line over 78 characters passes
  // only if it holds an "@".
  for (std::size_t start = 0; start < content.size();) {
    const std::size_t end = content.find("\r\n", start);
    MARKCALC_REQUIRE(end != std::string::npos);
    const std::string_view line(content.data() + start, end - start);
    MARKCALC_REQUIRE(IsPrintableAscii(line));
    if (line.empty()) {
      break;  // the end of the message's header
    }
    MARKCALC_REQUIRE(line.size() <= 78 || line.find('@') != std::string_view::npos);
    // A line starting with a space continues the previous field. Continuations of Subject are
    // appended whole, leading space included, so ReadSubject can split them again.
    if (line.front() != ' ') {
      fields.emplace_back(line.substr(0, line.find(':')));
      in_subject = fields.back() == "Subject";
      if (in_subject) {
        // Drops the 8 characters of "Subject:", keeping the blank after the colon.
        subject = line.substr(8);
      }
    } else if (in_subject) {
      subject += line;
    }
    start = end + 2;
  }
  // No typed text may add, drop or reorder a header field.
  MARKCALC_REQUIRE((fields == std::vector<std::string>{"From", "To", "Subject", "Date", "Message-ID", "MIME-Version",
                                                       "Content-Type"}));
  MARKCALC_REQUIRE(ReadSubject(subject) == message.subject);
}

}  // namespace

// Every checker receives the same whole input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CheckHeaderBlock(input);
  CheckServiceAddress(input);
  CheckSmtpSettings(input);
  CheckMail(input);
  return 0;
}
