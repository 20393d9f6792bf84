// The mail server's settings (a file only the service may read, or the
// environment) and the SMTP sender against a sink on the loopback
// (tests/smtp_sink.py): the offer's e-mail arrives whole, and every way of
// not arriving is a Problem that says whether to try again, never showing
// the password.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "loopback_server.h"
#include "mail/message.h"
#include "platform/smtp.h"
#include "scoped_environment.h"
#include "temp_dir.h"

namespace markcalc::platform {
namespace {

using nlohmann::json;
using namespace std::chrono;

// The password contains '=' and '#', so the reader has to take everything after the first '='
// literally. Its "pa55" fragment is what every error message and Describe are searched for.
constexpr std::string_view Password = "pa55=word#not-for-logs";

TEST(SmtpSettings, ReadFromText) {
  struct Case {
    std::string name;
    std::string text;
    std::string fault;  // the start of the message; empty: read
    SmtpSettings read{};
  };
  // Each row is either read, with all five fields compared, or refused with a message that starts
  // with the row's fault. An unset port and timeout default to 587 and 60 s. Quotes, blanks around
  // the name and value, CRLF endings, comment lines and blank lines are accepted, but a comment
  // after a value is not, so "25 # smtp" is no port. Unknown names and lines without '=' are
  // reported by line number only, so the password line is never echoed.
  const std::vector<Case> cases{
      {"server alone", "MARKCALC_SMTP_SERVER=smtp.shop.example\n", "", {"smtp.shop.example", 587, "", "", 60s}},
      {"everything, quoted, with comments and blanks",
       "# markcalc-server's mail\n\n  MARKCALC_SMTP_SERVER = \"smtp.shop.example\"\r\nMARKCALC_SMTP_PORT=2525\n"
       "MARKCALC_SMTP_USER='calc@shop.example'\nMARKCALC_SMTP_PASSWORD=pa55=word#not-for-logs\nMARKCALC_SMTP_TIMEOUT=5",
       "",
       {"smtp.shop.example", 2525, "calc@shop.example", std::string(Password), 5s}},
      {"an IPv6 server", "MARKCALC_SMTP_SERVER=2001:db8::25", "", {"2001:db8::25", 587, "", "", 60s}},
      {"no server", "MARKCALC_SMTP_PORT=25\n", "MARKCALC_SMTP_SERVER is not set"},
      {"a server that is no host", "MARKCALC_SMTP_SERVER=smtp.shop.example/evil", "MARKCALC_SMTP_SERVER: not a host"},
      {"a port out of range", "MARKCALC_SMTP_SERVER=a.example\nMARKCALC_SMTP_PORT=65536", "MARKCALC_SMTP_PORT: "},
      {"a port that is no number", "MARKCALC_SMTP_SERVER=a.example\nMARKCALC_SMTP_PORT=25 # smtp", "MARKCALC_SMTP_PORT: "},
      {"a timeout too long", "MARKCALC_SMTP_SERVER=a.example\nMARKCALC_SMTP_TIMEOUT=601", "MARKCALC_SMTP_TIMEOUT: "},
      {"a user without password", "MARKCALC_SMTP_SERVER=a.example\nMARKCALC_SMTP_USER=calc", "MARKCALC_SMTP_USER and "},
      {"a password without user", "MARKCALC_SMTP_SERVER=a.example\nMARKCALC_SMTP_PASSWORD=pa55=word#not-for-logs",
       "MARKCALC_SMTP_USER and "},
      {"a mistyped name", "MARKCALC_SMTP_SERVER=a.example\nMARKCALC_SMTP_PASWORD=pa55=word#not-for-logs",
       "line 2: not one of MARKCALC_SMTP_SERVER, _PORT, _USER, _PASSWORD, _TIMEOUT"},
      {"a line without a name", "MARKCALC_SMTP_SERVER=a.example\npa55=word#not-for-logs", "line 2: not one of"},
      {"a password on a line of its own", "MARKCALC_SMTP_SERVER=a.example\n  pa55word\n", "line 2: not NAME=value"},
      {"a name twice", "MARKCALC_SMTP_SERVER=a.example\nMARKCALC_SMTP_SERVER=b.example", "line 2: MARKCALC_SMTP_SERVER is set twice"},
      {"a control character", "MARKCALC_SMTP_SERVER=a.example\nMARKCALC_SMTP_USER=a\x01\nMARKCALC_SMTP_PASSWORD=b",
       "MARKCALC_SMTP_USER or MARKCALC_SMTP_PASSWORD: control"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Parses text only; no file or environment is involved, so every row is independent of the
    // others.
    const Result<SmtpSettings> settings = ReadSmtpSettings(row.text);
    // Every refusal must be BadInput and must leave out the password fragment, even in rows where
    // the password line itself is at fault.
    if (!row.fault.empty()) {
      ASSERT_FALSE(settings);
      EXPECT_EQ(settings.error().kind, ProblemKind::BadInput);
      EXPECT_TRUE(settings.error().message.starts_with(row.fault)) << settings.error().message;
      EXPECT_EQ(settings.error().message.find("pa55"), std::string::npos) << settings.error().message;
      continue;
    }
    ASSERT_TRUE(settings) << settings.error().message;
    EXPECT_EQ(settings->server, row.read.server);
    EXPECT_EQ(settings->port, row.read.port);
    EXPECT_EQ(settings->user, row.read.user);
    EXPECT_EQ(settings->password, row.read.password);
    EXPECT_EQ(settings->timeout, row.read.timeout);
    // Describe must leave the password out for every successfully read row.
    EXPECT_EQ(settings->Describe().find("pa55"), std::string::npos);
  }
  // An IPv6 server is put in brackets before the port, so the colons of the address and the port's
  // colon stay apart. Describe names the user but never the password.
  EXPECT_EQ((SmtpSettings{"2001:db8::25", 2525, "calc@shop.example", "secret"}.Describe()),
            "[2001:db8::25]:2525 as calc@shop.example");
}

// The file holds the password, so it is accepted only when group and others have no permission bit
// at all. Owner-only modes such as 0400 and 0700 pass. Any group or other bit, whether read, write
// or execute, is refused with a hint that names chmod 600 and the file.
TEST(SmtpSettings, AFileOnlyItsOwnerMayOpen) {
  const testing::TempDir folder;
  const std::string text = "MARKCALC_SMTP_SERVER=smtp.shop.example\nMARKCALC_SMTP_USER=calc\nMARKCALC_SMTP_PASSWORD=" +
                           std::string(Password) + "\n";
  struct Case {
    mode_t mode;
    bool taken;
  };
  for (const Case& row : std::vector<Case>{{0600, true}, {0400, true}, {0700, true}, {0640, false}, {0604, false},
                                           {0620, false}, {0602, false}, {0610, false}, {0644, false}}) {
    SCOPED_TRACE(row.mode);
    // Each mode gets a fresh file, which is removed at the end of the iteration.
    const auto file = folder.Write("smtp", text);
    ASSERT_EQ(chmod(file.c_str(), row.mode), 0);
    const Result<SmtpSettings> settings = ReadSmtpSettingsFile(file);
    // On a mismatch the error message is printed, or nothing if the file was unexpectedly taken.
    ASSERT_EQ(settings.has_value(), row.taken) << (settings ? "" : settings.error().message);
    if (row.taken) {
      EXPECT_EQ(settings->password, Password);
    } else {
      EXPECT_EQ(settings.error().kind, ProblemKind::BadInput);
      EXPECT_NE(settings.error().message.find("chmod 600 " + file.string()), std::string::npos)
          << settings.error().message;
    }
    std::filesystem::remove(file);
  }

  const auto faulty = folder.Write("faulty", "MARKCALC_SMTP_PORT=25\n");
  ASSERT_EQ(chmod(faulty.c_str(), 0600), 0);
  // Faults in the content are prefixed with the file's path, so the message tells which file to
  // correct.
  EXPECT_TRUE(ReadSmtpSettingsFile(faulty).error().message.starts_with(faulty.string() + ": MARKCALC_SMTP_SERVER"));
  // A folder is bad input, while a missing file is Unavailable, a different kind from a malformed
  // file.
  EXPECT_EQ(ReadSmtpSettingsFile(folder.path()).error().kind, ProblemKind::BadInput);  // a folder
  EXPECT_EQ(ReadSmtpSettingsFile(folder.path() / "missing").error().kind, ProblemKind::Unavailable);
}

TEST(SmtpSettings, FromTheEnvironment) {
  // MARKCALC_SMTP_SERVER and MARKCALC_SMTP_TIMEOUT are removed first, so values from the calling
  // shell cannot leak in. ScopedEnvironment restores all five variables when the test ends.
  testing::ScopedEnvironment environment;
  environment.Set("MARKCALC_SMTP_SERVER", std::nullopt);
  // Environment faults carry the prefix "environment: " where a file would carry its path.
  EXPECT_EQ(SmtpSettingsFromEnvironment().error().message, "environment: MARKCALC_SMTP_SERVER is not set");
  environment.Set("MARKCALC_SMTP_SERVER", "smtp.shop.example");
  environment.Set("MARKCALC_SMTP_PORT", "465");
  environment.Set("MARKCALC_SMTP_USER", "calc");
  environment.Set("MARKCALC_SMTP_PASSWORD", std::string(Password));
  // Without a timeout the default applies. A host name with port 465 is described without
  // brackets, unlike an IPv6 address.
  environment.Set("MARKCALC_SMTP_TIMEOUT", std::nullopt);
  const Result<SmtpSettings> settings = SmtpSettingsFromEnvironment();
  ASSERT_TRUE(settings) << settings.error().message;
  EXPECT_EQ(settings->Describe(), "smtp.shop.example:465 as calc");
  EXPECT_EQ(settings->password, Password);
  // A port that is no number is refused with the same range message as one out of range.
  environment.Set("MARKCALC_SMTP_PORT", "smtp");
  EXPECT_EQ(SmtpSettingsFromEnvironment().error().message,
            "environment: MARKCALC_SMTP_PORT: a whole number from 1 to 65535");
}

// An offer's bytes with every byte value, CRLF, and lines that are only "."
// (which SMTP would take for the end of the message unless doubled).
std::string Pdf() {
  std::string pdf = "%PDF-1.7\n";
  for (int i = 0; i < 20000; ++i) {
    pdf += static_cast<char>(i * 7919 % 256);
  }
  return pdf + "\r\n.\r\n..\r\n%%EOF\n";
}

// Two lower-case hex digits per byte, so binary content compares as text with what ReadBack's
// reader reports. The cast to unsigned char keeps bytes above 0x7F from printing as a
// sign-extended int.
std::string Hex(std::string_view bytes) {
  std::string hex;
  for (const char c : bytes) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
    hex += pair;
  }
  return hex;
}

// The offer's e-mail: a Russian subject, the PDF attached, a copy to the shop.
OutgoingMail OfferMail() {
  // The non-ASCII display names, subject and file name make the composer encode headers. The
  // shop's address is both the sender and the copy.
  mail::Message message;
  message.from = {"ООО «Маркировка»", "zakaz@markirovka.example"};
  message.to = {{"", "buyer@romashka.example"}};
  message.cc = {{"ООО «Маркировка»", "zakaz@markirovka.example"}};
  message.subject = "Коммерческое предложение № КП-2026-0001";
  message.text = "Здравствуйте!\nВо вложении коммерческое предложение.\n";
  message.attachments = {{"КП-2026-0001.pdf", "application/pdf", Pdf()}};
  // The date is fixed rather than taken from the clock.
  message.date = sys_seconds{sys_days{2026y / December / 15} + 10h};
  return *mail::Compose(message);
}

// What a mail program sees in a message the sink took.
json ReadBack(const std::filesystem::path& file) {
  // Runs the Python reader on one stored message and parses its standard output as JSON. A
  // non-zero exit fails the test, but the output is still parsed.
  const std::string command = std::string(MARKCALC_PYTHON) + " " + MARKCALC_READ_MAIL + " '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return json::parse(output);
}

// Starts the Python SMTP sink on a loopback port through LoopbackServer, storing into its own
// temporary folder. The n-th accepted message is written there as n.eml, with its envelope as
// n.json, numbered from 1.
class SmtpSink {
 public:
  explicit SmtpSink(std::vector<std::string> options = {}) {
    // The folder comes first, then the caller's options verbatim, such as --login user:password or
    // --refuse and --defer with an address.
    std::vector<std::string> command{MARKCALC_PYTHON, MARKCALC_SMTP_SINK, folder_.path().string()};
    command.insert(command.end(), options.begin(), options.end());
    server_ = std::make_unique<testing::LoopbackServer>(command);
  }

  SmtpSettings Settings(std::string user = "", std::string password = "") const {
    return {"127.0.0.1", static_cast<std::uint16_t>(server_->port()), std::move(user), std::move(password), 10s};
  }
  std::filesystem::path Message(int number) const { return folder_.path() / (std::to_string(number) + ".eml"); }
  json Envelope(int number) const {
    std::ifstream file(folder_.path() / (std::to_string(number) + ".json"));
    return json::parse(file);
  }
  // True only while the sink has stored nothing, neither message nor envelope.
  bool Empty() const { return std::filesystem::is_empty(folder_.path()); }
  void Stop() { server_->Stop(); }

 private:
  // folder_ is declared before server_, so the server object is destroyed before the folder it
  // writes into is removed.
  testing::TempDir folder_;
  std::unique_ptr<testing::LoopbackServer> server_;
};

TEST(SmtpSender, TheOfferArrivesWhole) {
  // The sink accepts only this user and password.
  const SmtpSink sink({"--login", "calc@markirovka.example:" + std::string(Password)});
  const OutgoingMail mail = OfferMail();
  const Result<void> sent = MakeSmtpSender(sink.Settings("calc@markirovka.example", std::string(Password)))->Send(mail);
  ASSERT_TRUE(sent) << sent.error().message;

  // The envelope sender is the From address, and the recipients are the To address followed by the
  // Cc address, in that order.
  EXPECT_EQ(sink.Envelope(1),
            json({{"sender", "zakaz@markirovka.example"},
                  {"recipients", {"buyer@romashka.example", "zakaz@markirovka.example"}}}));
  const json seen = ReadBack(sink.Message(1));
  // An empty defects list means the mail parser found nothing malformed in structure or encoding.
  EXPECT_EQ(seen["defects"], json::array());
  EXPECT_EQ(seen["subject"], "Коммерческое предложение № КП-2026-0001");
  ASSERT_EQ(seen["attachments"].size(), 1u);
  EXPECT_EQ(seen["attachments"][0]["file_name"], "КП-2026-0001.pdf");
  // The attachment must come back byte for byte. Comparing in hex lets a single changed byte show
  // in the failure output.
  EXPECT_EQ(seen["attachments"][0]["content"], Hex(Pdf()));
}

TEST(SmtpSender, NotSentSaysWhetherToTryAgain) {
  // The sink refuses one recipient permanently and defers another, so the two failure kinds can be
  // told apart.
  const SmtpSink sink({"--login", "calc:" + std::string(Password), "--refuse", "nobody@romashka.example", "--defer",
                       "later@romashka.example"});
  // Replaces only the envelope recipients; the headers still name the buyer.
  const auto send = [&](SmtpSettings settings, std::vector<std::string> recipients) {
    OutgoingMail mail = OfferMail();
    mail.recipients = std::move(recipients);
    return MakeSmtpSender(std::move(settings))->Send(mail);
  };
  const std::string server = "Почтовый сервер 127.0.0.1";
  const std::string other_password = "another-pa55word";
  struct Case {
    std::string name;
    Result<void> sent;
    ProblemKind kind;
    std::string message;
  };
  // Every send runs while the vector is built, all against the same sink, and every row must fail.
  // A permanent refusal and a malformed address are BadInput, while a wrong login, a missing
  // login, a deferral and a server without STARTTLS are Unavailable. The refused-for-good row also
  // has an acceptable recipient, yet the whole send still fails.
  const std::vector<Case> cases{
      {"a wrong password", send(sink.Settings("calc", other_password), {"buyer@romashka.example"}),
       ProblemKind::Unavailable, server + " не принял имя пользователя или пароль"},
      {"no login", send(sink.Settings(), {"buyer@romashka.example"}), ProblemKind::Unavailable,
       server + " требует имя пользователя и пароль"},
      {"a recipient refused for good",
       send(sink.Settings("calc", std::string(Password)), {"buyer@romashka.example", "nobody@romashka.example"}),
       ProblemKind::BadInput, server + " не принял письмо: "},
      {"a recipient refused for now", send(sink.Settings("calc", std::string(Password)), {"later@romashka.example"}),
       ProblemKind::Unavailable, server + " не принял письмо: "},
      {"an address that is none", send(sink.Settings("calc", std::string(Password)), {"buyer>\r\nDATA"}),
       ProblemKind::BadInput, "Письмо не отправлено: "},
      // 0.0.0.0 reaches this machine, but is no loopback address: nothing
      // goes without STARTTLS, which the sink does not offer.
      {"a server without STARTTLS",
       send({"0.0.0.0", sink.Settings().port, "calc", std::string(Password), 10s}, {"buyer@romashka.example"}),
       ProblemKind::Unavailable, "Почтовый сервер 0.0.0.0 не поддерживает STARTTLS"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.sent);
    EXPECT_EQ(row.sent.error().kind, row.kind);
    EXPECT_TRUE(row.sent.error().message.starts_with(row.message)) << row.sent.error().message;
    EXPECT_EQ(row.sent.error().message.find("pa55"), std::string::npos) << row.sent.error().message;
  }
  // No case may leave a message behind, not even the one whose first recipient was acceptable.
  EXPECT_TRUE(sink.Empty());
}

// The settings are taken while the sink runs, so they hold its real port. The sink is then
// stopped, so the connection finds nothing on that port.
TEST(SmtpSender, AStoppedServerIsUnavailable) {
  SmtpSink sink;
  const SmtpSettings settings = sink.Settings();
  sink.Stop();
  const Result<void> sent = MakeSmtpSender(settings)->Send(OfferMail());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().kind, ProblemKind::Unavailable);
  EXPECT_TRUE(sent.error().message.starts_with("Почтовый сервер 127.0.0.1 недоступен: ")) << sent.error().message;
}

}  // namespace
}  // namespace markcalc::platform
