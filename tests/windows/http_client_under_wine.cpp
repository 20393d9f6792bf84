// The WinHTTP client against tests/http_test_server.py on the Linux side's
// loopback: the answers and the failures the libcurl client gives, told
// alike. Arguments: the server's port, a loopback port nothing listens on.
// Prints each failed check and exits 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/http_client.h"

namespace {

using namespace std::chrono_literals;
using markcalc::ProblemKind;
using markcalc::Result;
using markcalc::platform::FindHeader;
using markcalc::platform::HttpAnswer;
using markcalc::platform::HttpRequest;

// Counts failed checks; main exits 1 unless it is still zero.
int failures = 0;

// Prints and counts only when ok is false, so passing checks stay silent.
void Expect(bool ok, const std::string& what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what.c_str());
    ++failures;
  }
}

// Each call makes a new client and sends a JSON POST capped at 1 << 20 = 1048576 answer bytes, the
// figure the too-large check expects in its message.
Result<HttpAnswer> Post(const std::string& url, std::string body = "{}",
                        std::chrono::milliseconds timeout = 10s) {
  HttpRequest request;
  request.url = url;
  request.headers = {{"Content-Type", "application/json"}};
  request.body = std::move(body);
  request.timeout = timeout;
  request.max_answer_bytes = 1 << 20;
  return markcalc::platform::MakeHttpClient()->Post(request);
}

// Any answer, whatever its status, fails the check; otherwise both the problem kind and the
// message's start must match, and the failure line shows the message actually given.
void ExpectProblem(const Result<HttpAnswer>& answer, ProblemKind kind, const std::string& start,
                   const std::string& what) {
  if (answer) {
    Expect(false, what + ": an answer with status " + std::to_string(answer->status));
    return;
  }
  Expect(answer.error().kind == kind && answer.error().message.starts_with(start),
         what + ": " + answer.error().message);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: http_client_under_wine SERVER_PORT CLOSED_PORT\n");
    return 2;
  }
  const std::string server = "http://127.0.0.1:" + std::string(argv[1]);

  // Cyrillic UTF-8 followed by a NUL, 0x01 and 0xFF, appended through a length-3 string so the NUL
  // is kept; the echo must return every byte.
  std::string body = "{\"customer\": \"ООО «Ромашка»\"}";
  body += std::string("\0\x01\xFF", 3);
  const Result<HttpAnswer> echo = Post(server + "/echo", body);
  Expect(echo && echo->status == 200 && echo->body == body, "echo: the body back whole");
  Expect(echo && FindHeader(echo->headers, "content-type") == "application/pdf" &&
             FindHeader(echo->headers, "X-Echo-Type") == "application/json",
         "echo: the answer's header fields");

  const Result<HttpAnswer> refused = Post(server + "/status/422");
  Expect(refused && refused->status == 422 && refused->body == "{\"error\": \"refused by the test server\"}",
         "422: an answer");
  const Result<HttpAnswer> redirect = Post(server + "/redirect");
  Expect(redirect && redirect->status == 302, "302: an answer, not followed");

  // argv[2] names a port with no listener, so the connection is refused.
  ExpectProblem(Post("http://127.0.0.1:" + std::string(argv[2]) + "/"), ProblemKind::Unavailable,
                "Сервис 127.0.0.1 недоступен: ", "refused connection");
  // The 500 ms timeout runs out long before the 3 seconds the server is asked to wait.
  ExpectProblem(Post(server + "/slow?seconds=3", "{}", 500ms), ProblemKind::Unavailable,
                "Сервис 127.0.0.1 не ответил за 1 с", "timeout");
  // 1048577 is one byte past the cap Post sets.
  ExpectProblem(Post(server + "/big?bytes=1048577"), ProblemKind::TooLarge,
                "Сервис 127.0.0.1: ответ больше 1048576 байт", "too large");
  ExpectProblem(Post("http://calc.shop.example/"), ProblemKind::BadInput, "Адрес сервиса: ", "plain http");

  if (failures == 0) {
    std::printf("http client: all checks passed\n");
  }
  // Exit 1 on any failed check; 2 is kept for wrong arguments.
  return failures == 0 ? 0 : 1;
}
