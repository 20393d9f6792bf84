/*
 * Compose turns a Message into a multipart/mixed mail and the list of addresses to send it to. It
 * checks the addresses, names, subject, text, date and message id first and returns BadInput for
 * the first problem found. It then builds the header fields through HeaderField, which folds them
 * at 78 characters; names and the subject go as they are when they are plain words, otherwise as
 * base64 encoded words of whole UTF-8 characters. The text and each attachment follow as base64
 * parts between one fixed boundary, and each attachment's fields are checked only as its part is
 * added.
 */
#include "mail/message.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cstdio>
#include <random>
#include <string_view>

#include "terms/checks.h"
#include "texts/utf8.h"

namespace markcalc::mail {

namespace {

// RFC 5322's recommended line length; header lines are folded to it.
constexpr std::size_t LineLength = 78;
// Bytes of text per encoded word: "=?UTF-8?B?" + 56 base64 characters + "?="
// is 68 characters, so "Subject: " and one word stay within a line.
constexpr std::size_t EncodedWordBytes = 42;
// No base64 text holds "_" or starts a line with "--": no part can contain it.
constexpr std::string_view Boundary = "=_markcalc_part";

constexpr std::string_view Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  // Each group of up to three bytes becomes 24 bits, with missing bytes as zeros. Example: "M"
  // (0x4D) gives 0x4D0000, whose top six-bit values are 19 and 16, so "TQ" followed by two "=".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 3; ++j) {
      group = (group << 8) | (j < left ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      // A group of `left` bytes needs left + 1 characters; the remaining places of the four are
      // padding.
      encoded += j <= left ? Base64Alphabet[(group >> (18 - 6 * j)) & 0x3F] : '=';
    }
  }
  return encoded;
}

// A part's body: base64 in lines of 76, each ended by CRLF.
std::string Base64Body(std::string_view bytes) {
  const std::string encoded = Base64(bytes);
  std::string body;
  for (std::size_t i = 0; i < encoded.size(); i += 76) {
    // append clamps at the end, so the last line may be shorter; empty input gives an empty body
    // with no CRLF.
    body.append(encoded, i, 76);
    body += "\r\n";
  }
  return body;
}

// The length of the well-formed UTF-8 character at the start of `text`, or 0.
std::size_t CharacterLength(std::string_view text) {
  const Utf8Character character = FirstUtf8Character(text);
  // A zero would stop EncodedWords from ever advancing, so it is only reached with text that
  // CheckLine or IsWellFormedUtf8 has already accepted.
  return character.wellFormed ? character.length : 0;
}

Result<void> CheckLine(std::string_view field, std::string_view text) {
  if (!IsWellFormedUtf8(text)) {
    return BadInput(std::string(field) + ": not UTF-8 text");
  }
  if (const std::optional<offer::DetailRefusal> refusal = offer::TextLineRefusal(text, 1000)) {
    return BadInput(std::string(field) + ": " + offer::RefusalMessage(*refusal));
  }
  return {};
}

bool IsAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsAtext(char c) { return IsAlnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos; }

// local@domain: a dot-atom of ASCII before the "@", host labels after it.
bool IsAddress(std::string_view address) {
  // The last "@" splits the address; an "@" left in the local part fails IsAtext, so an address
  // with two of them is refused.
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos || address.size() > 254) {
    return false;
  }
  const std::string_view local = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  const auto dotted = [](std::string_view text, auto allowed) {
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != std::string_view::npos) {
      return false;
    }
    return std::all_of(text.begin(), text.end(), [&](char c) { return c == '.' || allowed(c); });
  };
  // Besides the dot rules, the local part is at most 64 bytes, the whole address at most 254, and
  // the domain must hold at least one dot.
  return local.size() <= 64 && dotted(local, IsAtext) && domain.find('.') != std::string_view::npos &&
         dotted(domain, [](char c) { return IsAlnum(c) || c == '-'; });
}

bool SameAddress(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// Words that may stand in a header as they are: printable ASCII separated
// by single blanks, no word too long for a line, nothing that reads as an
// encoded word; in a name (`phrase`), only the characters of atoms.
bool IsPlainWords(std::string_view text, bool phrase) {
  // Text holding "=?" is always encoded, so a plain header can never be read back as an encoded
  // word.
  if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.find("  ") != std::string_view::npos ||
      text.find("=?") != std::string_view::npos) {
    return false;
  }
  std::size_t word = 0;
  for (const char c : text) {
    word = c == ' ' ? 0 : word + 1;
    // Atom characters exclude ".", so a name such as "J. Smith" is sent as encoded words.
    const bool allowed = c == ' ' || (phrase ? IsAtext(c) : c > 0x20 && c < 0x7F);
    // `word` restarts at each blank; a word of 61 characters or more sends the whole text encoded.
    if (!allowed || word > 60) {
      return false;
    }
  }
  return true;
}

// The text as encoded words, each of whole characters.
std::vector<std::string> EncodedWords(std::string_view text) {
  // Each word holds at most 42 bytes of whole characters. Example: two-byte characters fit 21 to a
  // word (42 bytes), while four-byte ones fit 10 (40 bytes), since an 11th would reach 44.
  std::vector<std::string> words;
  while (!text.empty()) {
    std::size_t take = 0;
    while (take < text.size()) {
      const std::size_t length = CharacterLength(text.substr(take));
      if (take + length > EncodedWordBytes) {
        break;
      }
      take += length;
    }
    words.push_back("=?UTF-8?B?" + Base64(text.substr(0, take)) + "?=");
    text.remove_prefix(take);
  }
  return words;
}

std::vector<std::string> Words(std::string_view text, bool phrase) {
  if (!IsPlainWords(text, phrase)) {
    return EncodedWords(text);
  }
  std::vector<std::string> words;
  // The last word has no blank after it: find gives npos, min turns it into the text's size, and
  // start becomes size + 1, ending the loop. Plain text has no doubled or edge blanks, so no word
  // is empty.
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// A header field folded before any word that would pass the line length;
// each word is preceded by one blank, which unfolding keeps.
class HeaderField {
 public:
  // The line length starts with the name and its colon already counted.
  explicit HeaderField(std::string_view name) : text_(std::string(name) + ":"), line_(text_.size()) {}

  void Add(std::string_view word) {
    // The first word is never preceded by a fold, even when it alone passes the limit. Example: at
    // 70 characters, a word of 10 gives 81 > 78, so the line breaks and the new line's length is
    // 11, counting the blank that begins it.
    if (line_ + 1 + word.size() > LineLength && !first_word_) {
      text_ += "\r\n";
      line_ = 0;
    }
    text_ += ' ';
    text_ += word;
    line_ += 1 + word.size();
    first_word_ = false;
  }
  void Add(const std::vector<std::string>& words) {
    for (const std::string& word : words) {
      Add(word);
    }
  }
  // Callable only on an rvalue, since it moves the text out.
  std::string Done() && { return std::move(text_) + "\r\n"; }

 private:
  std::string text_;
  std::size_t line_;
  bool first_word_ = true;
};

Result<std::string> MailboxList(std::string_view field, const std::vector<Mailbox>& boxes) {
  HeaderField header(field);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const Mailbox& box = boxes[i];
    const std::string where = std::string(field) + " " + std::to_string(i + 1);
    if (!IsAddress(box.address)) {
      return BadInput(where + ": not an address of the form name@domain.example");
    }
    if (Result<void> name = CheckLine(where, box.name); !name) {
      return std::move(name).error();
    }
    // The comma is joined to the mailbox's last word, so a fold can never leave it standing alone
    // at the start of a line.
    const std::string comma = i + 1 < boxes.size() ? "," : "";
    if (box.name.empty()) {
      header.Add(box.address + comma);
    } else {
      header.Add(Words(box.name, true));
      header.Add("<" + box.address + ">" + comma);
    }
  }
  return std::move(header).Done();
}

Result<std::string> DateField(std::chrono::sys_seconds date) {
  using namespace std::chrono;
  const sys_days day = floor<days>(date);
  const year_month_day calendar{day};
  // Keeping the year in 1970 to 9999 keeps it to four digits and the time of day non-negative.
  if (calendar.year() < year{1970} || calendar.year() > year{9999}) {
    return BadInput("date: out of the years 1970 to 9999");
  }
  const hh_mm_ss time{date - day};
  static constexpr std::array<const char*, 7> WeekDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> Months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<char, 64> text{};
  // sys_seconds is UTC, hence the fixed "+0000"; c_encoding numbers Sunday as 0, matching
  // WeekDays, and months run 1 to 12, hence the minus one.
  std::snprintf(text.data(), text.size(), "Date: %s, %02u %s %04d %02ld:%02ld:%02ld +0000\r\n",
                WeekDays[weekday{day}.c_encoding()], static_cast<unsigned>(calendar.day()),
                Months[static_cast<unsigned>(calendar.month()) - 1], static_cast<int>(calendar.year()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()));
  return std::string(text.data());
}

Result<std::string> MessageIdField(const Message& message) {
  std::string id = message.message_id;
  if (id.empty()) {
    // The generated id is the date's seconds, four random 32-bit values in hex, and the sender's
    // domain from its "@". Compose checks the From address before calling this, so the "@" is
    // there.
    std::random_device random;
    std::array<char, 48> unique{};
    std::snprintf(unique.data(), unique.size(), "%lld.%08x%08x%08x%08x",
                  static_cast<long long>(message.date.time_since_epoch().count()), random(), random(), random(),
                  random());
    id = '<';
    id += unique.data();
    id += message.from.address.substr(message.from.address.rfind('@'));
    id += '>';
  }
  // Given and generated ids face the same check.
  const bool valid = id.size() >= 5 && id.size() <= 250 && id.front() == '<' && id.back() == '>' &&
                     id.find('@') != std::string::npos &&
                     std::all_of(id.begin() + 1, id.end() - 1, [](char c) { return c > 0x20 && c < 0x7F && c != '<' && c != '>'; });
  if (!valid) {
    return BadInput("message id: not of the form <unique@domain>");
  }
  return "Message-ID: " + id + "\r\n";
}

bool IsFileNameCharacter(char c) { return IsAlnum(c) || std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos; }

// Content-Type and Content-Disposition of an attachment.
Result<std::string> AttachmentFields(const Attachment& attachment, std::size_t number) {
  const std::string where = "attachment " + std::to_string(number);
  const std::string_view name = attachment.file_name;
  if (name.empty() || name.find_first_of("/\\") != std::string_view::npos) {
    return BadInput(where + ": a file name without \"/\" or \"\\\" is needed");
  }
  if (Result<void> line = CheckLine(where, name); !line) {
    return std::move(line).error();
  }
  const std::string_view type = attachment.media_type;
  const std::size_t slash = type.find('/');
  const auto token = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsFileNameCharacter(c); });
  };
  if (slash == std::string_view::npos || !token(type.substr(0, slash)) || !token(type.substr(slash + 1))) {
    return BadInput(where + ": not a media type such as application/pdf");
  }

  // Names of up to 60 token characters go quoted as they are; any other name takes the RFC 2231
  // form below.
  const bool plain = name.size() <= 60 && std::all_of(name.begin(), name.end(), IsFileNameCharacter);
  HeaderField content_type("Content-Type");
  content_type.Add(std::string(type) + ";");
  HeaderField disposition("Content-Disposition");
  disposition.Add("attachment;");
  if (plain) {
    content_type.Add("name=\"" + std::string(name) + "\"");
    disposition.Add("filename=\"" + std::string(name) + "\"");
  } else {
    // RFC 2231: percent-encoded UTF-8 in numbered pieces, each of whole
    // characters and short enough for a line of its own.
    std::vector<std::string> pieces{"UTF-8''"};
    for (std::string_view rest = name; !rest.empty();) {
      const std::size_t length = CharacterLength(rest);
      std::string encoded;
      // Each byte outside the token characters becomes "%XX", so "é" (bytes C3 A9) becomes
      // "%C3%A9", and a character's escapes always stay together in one piece.
      for (const char c : rest.substr(0, length)) {
        if (IsFileNameCharacter(c)) {
          encoded += c;
        } else {
          std::array<char, 4> escape{};
          std::snprintf(escape.data(), escape.size(), "%%%02X", static_cast<unsigned char>(c));
          encoded += escape.data();
        }
      }
      // A piece grows to at most 56 characters, the first counting its "UTF-8''" prefix; the
      // character that would pass that starts the next piece.
      if (pieces.back().size() + encoded.size() > 56) {
        pieces.emplace_back();
      }
      pieces.back() += encoded;
      rest.remove_prefix(length);
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // One piece goes without a number, the form more mail programs know.
      std::string piece = "*";
      if (pieces.size() > 1) {
        piece += std::to_string(i);
        piece += '*';
      }
      piece += '=';
      piece += pieces[i];
      piece += i + 1 < pieces.size() ? ";" : "";
      content_type.Add("name" + piece);
      disposition.Add("filename" + piece);
    }
  }
  // Both fields carry the same name parameters, so a reader sees one name whichever field it uses.
  return std::move(content_type).Done() + std::move(disposition).Done() + "Content-Transfer-Encoding: base64\r\n";
}

// The text with CRLF line ends, as text/plain is sent.
std::string CanonicalLines(std::string_view text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone CR, a lone LF and a CRLF each become a single CRLF. Example: "a\rb\nc\r\n" becomes
    // "a\r\nb\r\nc\r\n".
    if (text[i] == '\r' || text[i] == '\n') {
      lines += "\r\n";
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    } else {
      lines += text[i];
    }
  }
  return lines;
}

}  // namespace

Result<platform::OutgoingMail> Compose(const Message& message) {
  if (message.to.empty()) {
    return BadInput("to: no recipient");
  }
  Result<std::string> from = MailboxList("From", {message.from});
  if (!from) {
    return std::move(from).error();
  }
  Result<std::string> to = MailboxList("To", message.to);
  if (!to) {
    return std::move(to).error();
  }
  // No Cc recipients means no Cc field at all.
  Result<std::string> cc = message.cc.empty() ? Result<std::string>(std::string()) : MailboxList("Cc", message.cc);
  if (!cc) {
    return std::move(cc).error();
  }
  if (Result<void> subject = CheckLine("subject", message.subject); !subject) {
    return std::move(subject).error();
  }
  // The text has no line check beyond UTF-8, since it goes out in base64.
  if (!IsWellFormedUtf8(message.text)) {
    return BadInput("text: not UTF-8 text");
  }
  Result<std::string> date = DateField(message.date);
  if (!date) {
    return std::move(date).error();
  }
  Result<std::string> id = MessageIdField(message);
  if (!id) {
    return std::move(id).error();
  }
  HeaderField subject("Subject");
  subject.Add(Words(message.subject, false));

  platform::OutgoingMail mail;
  mail.sender = message.from.address;
  // To comes before Cc, and an address already listed in any letter case is skipped, so the first
  // spelling is the one kept.
  for (const std::vector<Mailbox>* boxes : {&message.to, &message.cc}) {
    for (const Mailbox& box : *boxes) {
      if (std::none_of(mail.recipients.begin(), mail.recipients.end(),
                       [&](const std::string& known) { return SameAddress(known, box.address); })) {
        mail.recipients.push_back(box.address);
      }
    }
  }

  const std::string delimiter = "--" + std::string(Boundary) + "\r\n";
  std::string& content = mail.content;
  // Every header value was checked above, so from this point only an attachment can still make
  // Compose fail.
  content = *from + *to + *cc + std::move(subject).Done() + *date + *id + "MIME-Version: 1.0\r\n";
  content += "Content-Type: multipart/mixed; boundary=\"" + std::string(Boundary) + "\"\r\n\r\n";
  content += delimiter;
  content += "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
  content += Base64Body(CanonicalLines(message.text));
  for (std::size_t i = 0; i < message.attachments.size(); ++i) {
    Result<std::string> fields = AttachmentFields(message.attachments[i], i + 1);
    if (!fields) {
      return std::move(fields).error();
    }
    content += delimiter + *fields + "\r\n" + Base64Body(message.attachments[i].content);
  }
  // The closing delimiter ends the last part, so it comes after all the attachments.
  content += "--" + std::string(Boundary) + "--\r\n";
  return mail;
}

}  // namespace markcalc::mail
