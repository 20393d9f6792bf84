#include "server/service.h"

#include <algorithm>
#include <exception>
#include <ostream>
#include <streambuf>

#include <httplib.h>

#include "server/access_log.h"
#include "server/connections.h"
#include "server/endpoints.h"
#include "server/framing.h"
#include "server/routes.h"

namespace markcalc::server {

namespace {

using Clock = std::chrono::steady_clock;

// The head of a request held in memory, as the framing passed it on, for
// httplib to read; the answer written to a sink.
class HeldStream final : public httplib::Stream {
 public:
  HeldStream(std::string_view head, ResponseSink& sink) : head_(head), sink_(sink) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return sink_.Writable(); }

  ssize_t read(char* data, size_t size) override {
    const std::size_t taken = std::min(size, head_.size());
    std::copy_n(head_.data(), taken, data);
    head_.remove_prefix(taken);
    return static_cast<ssize_t>(taken);
  }

  ssize_t write(const char* data, size_t size) override { return sink_.Write(std::string_view(data, size)); }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";  // nothing here reads httplib's idea of the client
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return sink_.Socket() >= 0 ? sink_.Socket() : INVALID_SOCKET; }

 private:
  std::string_view head_;
  ResponseSink& sink_;
};

// An answer collected in memory.
class StringSink final : public ResponseSink {
 public:
  explicit StringSink(std::string& output) : output_(output) {}
  long Write(std::string_view bytes) override {
    output_.append(bytes);
    return static_cast<long>(bytes.size());
  }
  bool Writable() override { return true; }
  void AnswerWithin(std::chrono::milliseconds) override {}
  int Socket() const override { return -1; }

 private:
  std::string& output_;
};

// Collects output into blocks and hands each to the response as a chunk.
class SinkBuffer final : public std::streambuf {
 public:
  explicit SinkBuffer(httplib::DataSink& sink) : sink_(sink) { setp(block_, block_ + sizeof block_); }
  ~SinkBuffer() override { sync(); }

 protected:
  int_type overflow(int_type c) override {
    if (sync() != 0) {
      return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override {
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    setp(block_, block_ + sizeof block_);
    return size == 0 || sink_.write(block_, size) ? 0 : -1;
  }

 private:
  httplib::DataSink& sink_;
  char block_[16384];
};

// What httplib's own refusals (a request it cannot read) say.
std::string RefusalReason(int status) {
  switch (status) {
    case 400:
      return "malformed request";
    case 413:
      return "the body is too long";
    case 414:
      return "the request target is too long";
    case 416:
      return "range not satisfiable";
    default:
      return "request refused (" + std::to_string(status) + ")";
  }
}

// The request a worker thread has httplib answer, for httplib's callbacks.
struct Answering {
  const RequestFraming::Framed& framed;
  std::string_view client;
  ResponseSink& sink;
  Clock::time_point started = Clock::now();
  bool closeAfter = false;
  std::string note;  // the log line's addition: a fault's request id and reason
};
thread_local Answering* CurrentAnswer = nullptr;

ConnectionLimits LimitsOf(const ServiceOptions& options) {
  ConnectionLimits limits;
  limits.host = options.host;
  limits.port = options.port;
  limits.threads = options.threads;
  limits.maxConnections = options.maxConnections;
  limits.longestBody = std::max(options.batchLimit, QuoteBodyLimit);
  limits.shortBody = QuoteBodyLimit;
  limits.requestTimeout = options.requestTimeout;
  limits.ioTimeout = options.ioTimeout;
  limits.idleTimeout = options.idleTimeout;
  return limits;
}

}  // namespace

// httplib reads the head the framing passed on (for the method, the version,
// keep-alive and ranges) and writes the route table's reply: the status
// line, the headers, a body whole, in ranges, or streamed in chunks.
class Service::Http final : public httplib::Server, public RequestAnswerer {
 public:
  explicit Http(ServiceOptions options)
      : options_(std::move(options)),
        log_(options_.accessLog),
        routes_(ServiceRoutes(options_)),
        connections_(LimitsOf(options_), routes_, *this, log_) {
    // httplib ends a streamed answer early once it sees no listening socket
    // of its own; the listening socket here is the connections'.
    svr_sock_ = 0;
    // What the Keep-Alive header announces; the connections close idle ones.
    set_keep_alive_timeout(static_cast<time_t>(std::max<long>(1, options_.idleTimeout.count() / 1000)));
    set_keep_alive_max_count(1000);
    set_pre_routing_handler([this](const httplib::Request&, httplib::Response& response) {
      Dispatch(response);
      return HandlerResponse::Handled;
    });
    set_error_handler(HandlerWithResponse([this](const httplib::Request&, httplib::Response& response) {
      return CompleteError(response);
    }));
    set_exception_handler([this](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
      Apply(FaultReply(500, "an exception while the answer was written"), response);
    });
    set_logger([this](const httplib::Request&, const httplib::Response& response) { Log(response); });
  }

  Result<int> Bind() { return connections_.Bind(); }
  Result<void> Run() { return connections_.Run(); }
  void Stop() { connections_.Stop(); }

  Answered Answer(const RequestFraming::Framed& framed, std::string_view client, ResponseSink& sink,
                  bool lastRequest) override {
    Answering answering{framed, client, sink, Clock::now(), false, {}};
    CurrentAnswer = &answering;
    HeldStream stream(framed.head, sink);
    bool closedByClient = false;
    const bool served = process_request(stream, lastRequest, closedByClient, nullptr);
    CurrentAnswer = nullptr;
    return {served, closedByClient, answering.closeAfter};
  }

  // As a connection's request is read and answered, from memory to memory.
  std::string Answer(std::string_view bytes) {
    RequestFraming framing;
    const auto limit = [this](std::string_view method, std::string_view path) {
      return routes_.BodyLimit(method, path);
    };
    if (framing.Scan(bytes, limit) == RequestFraming::Step::More) {
      return {};  // the connection closed before the request was whole
    }
    const RequestFraming::Framed& framed = framing.Taken();
    if (framed.refusal != 0) {
      return routes_.RawResponse(ErrorReply(framed.refusal, framed.reason));
    }
    std::string response;
    StringSink sink(response);
    Answer(framed, "127.0.0.1", sink, true);
    return response;
  }

 private:
  // The route table's answer to the request being answered. Nothing a
  // handler throws goes further: it is a fault of the service.
  void Dispatch(httplib::Response& response) {
    const RequestFraming::Framed& framed = CurrentAnswer->framed;
    Reply reply;
    try {
      reply = routes_.Answer(framed.request, framed.bodyUnread);
    } catch (const std::exception& error) {
      reply = FaultReply(500, std::string("the answer failed: ") + error.what());
    }
    Apply(std::move(reply), response);
  }

  void Apply(Reply reply, httplib::Response& response) {
    Answering& answering = *CurrentAnswer;
    answering.note = Seal(reply);
    answering.closeAfter = answering.closeAfter || reply.closeAfter;
    if (reply.takeWithin.count() > 0) {
      answering.sink.AnswerWithin(reply.takeWithin);
    }
    // httplib answers a Range request for a file it is left to choose the status for.
    response.status = reply.byteRanges && reply.status == 200 ? -1 : reply.status;
    for (auto& [name, value] : routes_.Finished(reply)) {
      response.set_header(name, value);
    }
    if (reply.stream) {
      response.set_chunked_content_provider(
          reply.contentType, [stream = std::move(reply.stream)](std::size_t, httplib::DataSink& sink) {
            SinkBuffer output(sink);
            std::ostream out(&output);
            if (!stream(out) || !out.flush()) {
              return false;  // the client went away
            }
            sink.done();
            return true;
          });
    } else if (!reply.contentType.empty()) {
      response.set_content(std::move(reply.body), reply.contentType);
    }
  }

  // Answers httplib's own refusals (a request it cannot read) with a JSON
  // body; the connection cannot be trusted after them.
  HandlerResponse CompleteError(httplib::Response& response) {
    if (CurrentAnswer == nullptr || !response.body.empty() || response.content_length_ > 0) {
      return HandlerResponse::Unhandled;
    }
    CurrentAnswer->closeAfter = true;
    Apply(ErrorReply(response.status, RefusalReason(response.status)), response);
    return HandlerResponse::Handled;
  }

  void Log(const httplib::Response& response) {
    if (CurrentAnswer == nullptr) {
      return;
    }
    const Answering& answering = *CurrentAnswer;
    const HttpRequest& request = answering.framed.request;
    log_.Request(answering.client, request.method, request.path, response.status, answering.started,
                 answering.note);
  }

  ServiceOptions options_;
  AccessLog log_;
  RouteTable routes_;
  Connections connections_;
};

Service::Service(ServiceOptions options) : http_(std::make_unique<Http>(std::move(options))) {}
Service::~Service() = default;
Result<int> Service::Bind() { return http_->Bind(); }
Result<void> Service::Run() { return http_->Run(); }
void Service::Stop() { http_->Stop(); }
std::string Service::Answer(std::string_view request) { return http_->Answer(request); }

}  // namespace markcalc::server
