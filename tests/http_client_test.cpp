// The HTTP client of "one numbering for the shop": which service addresses it
// takes, how it reads an answer's header fields, and the libcurl client
// against a real server on the loopback (tests/http_test_server.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_server.h"
#include "platform/http_client.h"
#include "platform/http_syntax.h"

namespace markcalc::platform {
namespace {

using namespace std::chrono_literals;

struct AddressCase {
  std::string url;
  bool taken;
  std::string host{};
  int port = 0;
  std::string target{};
  bool loopback = false;
};

TEST(ServiceAddress, TakesHttpsAnywhereAndHttpOnlyOnTheLoopback) {
  const std::vector<AddressCase> cases{
      {"https://calc.shop.example/api/v1/offer", true, "calc.shop.example", 443, "/api/v1/offer"},
      {"HTTPS://Calc.Shop.Example:8443", true, "Calc.Shop.Example", 8443, "/"},
      {"https://calc.shop.example?x=1", true, "calc.shop.example", 443, "/?x=1"},
      {"https://[2001:db8::1]:8443/a", true, "2001:db8::1", 8443, "/a"},
      {"http://127.0.0.1:8080/api/v1/offer", true, "127.0.0.1", 8080, "/api/v1/offer", true},
      {"http://127.255.0.9/", true, "127.255.0.9", 80, "/", true},
      {"http://localhost:1/", true, "localhost", 1, "/", true},
      {"http://[::1]:65535/", true, "::1", 65535, "/", true},
      {"https://127.0.0.1/", true, "127.0.0.1", 443, "/", true},
      // Plain http anywhere else, or to what only looks like the loopback.
      {"http://calc.shop.example/", false},
      {"http://10.0.0.1/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"http://0177.0.0.1/", false},
      {"http://2130706433/", false},
      {"http://127.1/", false},
      // Not an address the client uses.
      {"ftp://calc.shop.example/", false},
      {"calc.shop.example/api", false},
      {"https://user:secret@calc.shop.example/", false},
      {"https://calc.shop.example@127.0.0.1/", false},
      {"https://calc.shop.example/#top", false},
      {"https://calc shop.example/", false},
      {"https://calc.shop.example/a b", false},
      {"https://calc.shop.example/\r\nX-Injected: 1", false},
      {"https://магазин.рф/", false},
      {"https:///path", false},
      {"https://calc.shop.example:/", false},
      {"https://calc.shop.example:0/", false},
      {"https://calc.shop.example:65536/", false},
      {"https://calc.shop.example:+80/", false},
      {"https://[::1/", false},
      {"https://[::1]x/", false},
      {"https://[::1]:/", false},
      {"https://[calc.shop.example]/", false},
      {"https://calc\\.shop.example/", false},
  };
  for (const AddressCase& row : cases) {
    SCOPED_TRACE(row.url);
    const Result<ServiceAddress> address = ReadServiceAddress(row.url);
    ASSERT_EQ(address.has_value(), row.taken) << (address ? "" : address.error().message);
    if (!row.taken) {
      EXPECT_EQ(address.error().kind, ProblemKind::BadInput);
      EXPECT_TRUE(address.error().message.starts_with("Адрес сервиса: ")) << address.error().message;
      EXPECT_EQ(address.error().message.find("secret"), std::string::npos);
      continue;
    }
    EXPECT_EQ(address->host, row.host);
    EXPECT_EQ(address->port, row.port);
    EXPECT_EQ(address->target, row.target);
    EXPECT_EQ(address->loopback, row.loopback);
  }
}

TEST(AnswerHeaders, KeepTheLastAnswersFieldsAsSent) {
  struct Case {
    std::string name;
    std::string block;
    std::vector<HttpHeader> fields;
  };
  const std::vector<Case> cases{
      {"crlf", "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length:  12 \r\n\r\n",
       {{"Content-Type", "application/pdf"}, {"Content-Length", "12"}}},
      {"lf and empty value", "HTTP/1.1 200 OK\nX-Empty:\nX-A: b\n", {{"X-Empty", ""}, {"X-A", "b"}}},
      {"a 100 Continue before", "HTTP/1.1 100 Continue\r\nX-Early: 1\r\n\r\nHTTP/1.1 422 Unprocessable\r\nX-Late: 2\r\n\r\n",
       {{"X-Late", "2"}}},
      {"folded", "HTTP/1.1 200 OK\r\nX-Long: one\r\n  two\r\n\tthree\r\n", {{"X-Long", "one two three"}}},
      {"fold without a field", "HTTP/1.1 200 OK\r\n continued\r\nX-A: b\r\n", {{"X-A", "b"}}},
      {"no field", "HTTP/1.1 200 OK\r\nno colon here\r\n: no name\r\nbad name: x\r\nX-A: b:c\r\n", {{"X-A", "b:c"}}},
      {"fold after a skipped line", "HTTP/1.1 200 OK\r\nX-A: b\r\nnot a field\r\n more\r\n", {{"X-A", "b"}}},
      {"a CR or NUL within a line", std::string("HTTP/1.1 200 OK\r\nX-A: b\rX-B: c\r\nX-C: \0\r\nX-D: d\r\n", 48),
       {{"X-D", "d"}}},
      {"nothing", "", {}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadHeaderBlock(row.block), row.fields);
  }
  const std::vector<HttpHeader> fields{{"Content-Type", "application/pdf"}, {"content-type", "text/plain"}};
  EXPECT_EQ(FindHeader(fields, "CONTENT-TYPE"), "application/pdf");
  EXPECT_EQ(FindHeader(fields, "Content-Length"), std::nullopt);
}

TEST(RequestHeaders, NoFieldCanStartAnother) {
  EXPECT_TRUE(CheckRequestHeaders({{"Content-Type", "application/json; charset=utf-8"}, {"X-Tab", "a\tb"}}));
  for (const HttpHeader& field : std::vector<HttpHeader>{{"X-A", "b\r\nX-Injected: 1"},
                                                         {"X-A", "b\nc"},
                                                         {"X-A\r\nX-Injected", "1"},
                                                         {"X A", "b"},
                                                         {"", "b"},
                                                         {"X-A", "Ромашка"}}) {
    SCOPED_TRACE(field.name + ": " + field.value);
    const Result<void> checked = CheckRequestHeaders({field});
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, ProblemKind::BadInput);
    EXPECT_EQ(checked.error().message.find('\n'), std::string::npos);
  }
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new testing::LoopbackServer({MARKCALC_PYTHON, MARKCALC_HTTP_TEST_SERVER}); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  static std::string Url(std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + std::string(path);
  }

  Result<HttpAnswer> Post(std::string url, std::string body = "{}", std::chrono::milliseconds timeout = 10s,
                          std::size_t max_answer_bytes = 1 << 20) {
    HttpRequest request;
    request.url = std::move(url);
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/pdf"}};
    request.body = std::move(body);
    request.timeout = timeout;
    request.max_answer_bytes = max_answer_bytes;
    return client_->Post(request);
  }

  static testing::LoopbackServer* server_;
  std::unique_ptr<HttpClient> client_ = MakeHttpClient();
};

testing::LoopbackServer* HttpClientTest::server_ = nullptr;

TEST_F(HttpClientTest, SendsTheBodyAndGivesTheAnswerWhole) {
  std::string body = "{\"items\": [], \"customer\": \"ООО «Ромашка»\"}";
  body += std::string("\0\x01\xFF", 3);  // bytes are bytes
  const Result<HttpAnswer> answer = Post(Url("/echo"), body);
  ASSERT_TRUE(answer) << answer.error().message;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, body);
  EXPECT_EQ(FindHeader(answer->headers, "content-type"), "application/pdf");
  EXPECT_EQ(FindHeader(answer->headers, "X-Echo-Type"), "application/json");
  EXPECT_EQ(FindHeader(answer->headers, "Content-Disposition"), "attachment; filename=\"offer.pdf\"");

  // A body past libcurl's "Expect: 100-continue" size goes as well.
  const std::string large(3 << 20, 'a');
  const Result<HttpAnswer> echoed = Post(Url("/echo"), large, 10s, 4 << 20);
  ASSERT_TRUE(echoed) << echoed.error().message;
  EXPECT_EQ(echoed->body.size(), large.size());
}

TEST_F(HttpClientTest, ErrorStatusesAreAnswersAndRedirectsAreNotFollowed) {
  for (const int status : {400, 404, 422, 500, 503}) {
    SCOPED_TRACE(status);
    const Result<HttpAnswer> answer = Post(Url("/status/" + std::to_string(status)));
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ(answer->status, status);
    EXPECT_EQ(answer->body, "{\"error\": \"refused by the test server\"}");
  }
  const Result<HttpAnswer> redirect = Post(Url("/redirect"));
  ASSERT_TRUE(redirect) << redirect.error().message;
  EXPECT_EQ(redirect->status, 302);
  EXPECT_TRUE(FindHeader(redirect->headers, "Location")->starts_with("http://127.0.0.2:"));
}

TEST_F(HttpClientTest, NoWholeAnswerIsAProblem) {
  const testing::ClosedPort closed;
  struct Case {
    std::string name;
    Result<HttpAnswer> answer;
    ProblemKind kind;
    std::string message;
  };
  const std::vector<Case> cases{
      {"refused", Post("http://127.0.0.1:" + std::to_string(closed.port()) + "/api/v1/offer"),
       ProblemKind::Unavailable, "Сервис 127.0.0.1 недоступен: "},
      {"too slow", Post(Url("/slow?seconds=3"), "{}", 500ms), ProblemKind::Unavailable,
       "Сервис 127.0.0.1 не ответил за 1 с"},
      {"too large", Post(Url("/big?bytes=1048577")), ProblemKind::TooLarge,
       "Сервис 127.0.0.1: ответ больше 1048576 байт"},
      {"not https", Post("http://calc.shop.example/api/v1/offer"), ProblemKind::BadInput, "Адрес сервиса: "},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ASSERT_FALSE(row.answer);
    EXPECT_EQ(row.answer.error().kind, row.kind);
    EXPECT_TRUE(row.answer.error().message.starts_with(row.message)) << row.answer.error().message;
  }
  // Just within the cap is an answer.
  const Result<HttpAnswer> full = Post(Url("/big?bytes=1048576"));
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->body.size(), 1048576u);
}

TEST(HttpClientTls, AnUntrustedCertificateIsRefused) {
  const testing::LoopbackServer server({MARKCALC_PYTHON, MARKCALC_HTTP_TEST_SERVER, "--tls"});
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/echo";
  request.timeout = 10s;
  const Result<HttpAnswer> answer = MakeHttpClient()->Post(request);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ProblemKind::Unavailable);
  EXPECT_TRUE(answer.error().message.starts_with("Сервис 127.0.0.1: не удалось установить защищённое соединение: "))
      << answer.error().message;
}

}  // namespace
}  // namespace markcalc::platform
