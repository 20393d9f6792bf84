// SMTP with libcurl: one connection per message, STARTTLS before anything else.
#include <curl/curl.h>

#include <algorithm>
#include <cstring>

#include "curl_session.h"  // private to this folder
#include "platform/http_syntax.h"
#include "platform/smtp.h"
#include "texts/connection_texts.h"

namespace markcalc::platform {

namespace {

// An address as it goes between the angle brackets of MAIL FROM and RCPT TO:
// printable ASCII, no blank, no bracket, one "@" with something either side.
bool IsEnvelopeAddress(std::string_view address) {
  // Example: "a@b" passes (the "@" at 1 is above 0, and 2 is below the size 3), while "@b" and
  // "a@" fail. Bytes from 0x80 up fail the character test whether char is signed (below 0x21) or
  // not (above 0x7E).
  const std::size_t at = address.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < address.size() && address.size() <= 254 &&
         std::all_of(address.begin(), address.end(), [](char c) { return c > 0x20 && c < 0x7F && c != '<' && c != '>'; });
}

// The part of the message body not yet handed to libcurl. OnRead shortens it, so it must live
// until curl_easy_perform returns, which Send ensures by keeping it on its stack.
struct Upload {
  std::string_view rest;
};

// libcurl's read callback: copies at most size*count bytes from the front of the remaining body
// and returns how many. Once nothing is left it returns 0, which ends the upload. Example: a
// 10-byte body and a 4-byte buffer go out as 4, 4, 2, then 0.
std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
  Upload& upload = *static_cast<Upload*>(user);
  const std::size_t taken = std::min(size * count, upload.rest.size());
  std::memcpy(buffer, upload.rest.data(), taken);
  upload.rest.remove_prefix(taken);
  return taken;
}

// Each Send builds a fresh easy handle from the stored settings, so no connection or state is kept
// between messages.
class SmtpSender final : public MailSender {
 public:
  explicit SmtpSender(SmtpSettings settings) : settings_(std::move(settings)) {}

  // The envelope is checked before any connection is made. The whole SMTP exchange then runs
  // inside curl_easy_perform, and a failure goes through Classify and then WithoutPassword.
  Result<void> Send(const OutgoingMail& mail) override {
    if (!IsEnvelopeAddress(mail.sender) || mail.recipients.empty() ||
        !std::all_of(mail.recipients.begin(), mail.recipients.end(), IsEnvelopeAddress)) {
      return BadInput(std::string(texts::MailBadEnvelope));
    }
    CurlHandle curl = NewCurlHandle();
    if (!curl) {
      return DescribeCurlFailure(CURLE_OUT_OF_MEMORY, nullptr, texts::PeerMailServer, settings_.server,
                                 settings_.timeout);
    }
    CURL* handle = curl.get();
    const bool ipv6 = settings_.server.find(':') != std::string::npos;
    const std::string url =
        "smtp://" + (ipv6 ? "[" + settings_.server + "]" : settings_.server) + ":" + std::to_string(settings_.port);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    // Limits the handle to the smtp scheme, whatever the URL says.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp");
    // Only a loopback server may go unencrypted, with STARTTLS tried but not required
    // (CURLUSESSL_TRY).
    const bool loopback = IsLoopbackHost(settings_.server);
    // CURLUSESSL_ALL: no STARTTLS, no conversation. Before it, curl sends
    // nothing but EHLO; the login and the message only travel encrypted.
    curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(loopback ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // The certificate must verify, and with 2 its name must match the host.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // The settings reader makes user and password come together, so only the user is tested here.
    if (!settings_.user.empty()) {
      curl_easy_setopt(handle, CURLOPT_USERNAME, settings_.user.c_str());
      curl_easy_setopt(handle, CURLOPT_PASSWORD, settings_.password.c_str());
    }
    // The brackets are added here, which is why IsEnvelopeAddress refuses '<' and '>' inside an
    // address.
    const std::string sender = "<" + mail.sender + ">";
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, sender.c_str());
    CurlList recipients;
    for (const std::string& recipient : mail.recipients) {
      recipients.Append("<" + recipient + ">");
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    Upload upload{mail.content};
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(handle, CURLOPT_READDATA, &upload);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.content.size()));
    // Seconds to libcurl's milliseconds: 30 s becomes 30000.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout.count() * 1000));
    // Starts empty so Classify can tell from the first byte whether libcurl left a message.
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK) {
      return {};
    }
    // The last SMTP reply code, or 0 when none was read.
    long reply = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply);
    Problem problem = Classify(code, error, reply);
    // The text may quote libcurl's buffer or the server's words, so the password is masked before
    // it leaves.
    problem.message = WithoutPassword(std::move(problem.message));
    return problem;
  }

 private:
  std::string Say(std::string_view outcome, std::string_view detail) const {
    return PeerFailure(texts::PeerMailServer, settings_.server, outcome, detail);
  }

  // Login and STARTTLS failures and refusals with a 4xx or 5xx reply get their own texts. Every
  // other case goes to DescribeCurlFailure.
  Problem Classify(CURLcode code, const char* error, long reply) const {
    switch (code) {
      case CURLE_LOGIN_DENIED:
      case CURLE_AUTH_ERROR:
        return Unavailable(Say(texts::MailLoginRefused, ""));
      case CURLE_USE_SSL_FAILED:
        return Unavailable(Say(texts::MailNoStartTls, ""));
      case CURLE_SEND_ERROR:
      case CURLE_RECV_ERROR:
      case CURLE_WEIRD_SERVER_REPLY:
        // The server said no to the sender, a recipient or the content:
        // for good (5xx) or for now (4xx).
        if (reply == 530) {  // "Authentication required": the settings lack a login
          return Unavailable(Say(texts::MailLoginRequired, ""));
        }
        // Example: reply 550 with an empty error buffer gives BadInput with the detail "550",
        // while 451 gives Unavailable. A reply outside 400 to 599 falls through to the general
        // description.
        if (reply >= 400 && reply < 600) {
          const std::string detail = *error != '\0' ? error : std::to_string(reply);
          return reply >= 500 ? BadInput(Say(texts::MailRefused, detail)) : Unavailable(Say(texts::MailRefused, detail));
        }
        break;
      default:
        break;
    }
    return DescribeCurlFailure(code, error, texts::PeerMailServer, settings_.server, settings_.timeout);
  }

  // libcurl has no reason to repeat the password, and this makes sure.
  std::string WithoutPassword(std::string message) const {
    // An empty password would be found at every position, so nothing is masked.
    if (settings_.password.empty()) {
      return message;
    }
    // The search resumes past the inserted "***": password "pw" in "pw:pw" gives "***:***".
    for (std::size_t at = message.find(settings_.password); at != std::string::npos;
         at = message.find(settings_.password, at)) {
      message.replace(at, settings_.password.size(), "***");
      at += 3;
    }
    return message;
  }

  SmtpSettings settings_;
};

}  // namespace

// The only way to get a SmtpSender, since the class sits in an unnamed namespace.
std::unique_ptr<MailSender> MakeSmtpSender(SmtpSettings settings) {
  return std::make_unique<SmtpSender>(std::move(settings));
}

}  // namespace markcalc::platform
