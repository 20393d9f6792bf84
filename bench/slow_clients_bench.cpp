// Quotes beside clients that trickle their requests: markcalc-server on the
// loopback with two workers, 200 connections each sending its request one
// byte a second, and a normal quote on a new connection timed from connect
// to the last byte of its answer. Target: every quote under 100 ms.
//
// Usage: slow_clients_bench [tricklers, default 200] [quotes, default 50]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/service.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string Order = R"({"product": "label", "width": 289, "height": "0343", "quantity": 250, "laminate": true})";

std::string QuoteRequest() {
  return "POST /api/v1/quote HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\nConnection: close\r\n"
         "Content-Length: " +
         std::to_string(Order.size()) + "\r\n\r\n" + Order;
}

int Connect(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to the service");
  }
  const int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

// One quote on a new connection: the milliseconds to its whole answer, or
// a negative number when it got none within 30 s.
double TimeQuote(int port, const std::string& request) {
  const Clock::time_point start = Clock::now();
  const int fd = Connect(port);
  std::size_t sent = 0;
  while (sent < request.size()) {
    const ssize_t wrote = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) {
      ::close(fd);
      return -1;
    }
    sent += static_cast<std::size_t>(wrote);
  }
  std::string answer;
  char block[16384];
  for (;;) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 30000) <= 0) {
      ::close(fd);
      return -1;
    }
    const ssize_t received = ::recv(fd, block, sizeof block, 0);
    if (received <= 0) {
      break;  // the service closes after the answer (Connection: close)
    }
    answer.append(block, static_cast<std::size_t>(received));
  }
  ::close(fd);
  if (!answer.starts_with("HTTP/1.1 200 ") || answer.find("\"price1\"") == std::string::npos) {
    return -1;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int tricklerCount = argc > 1 ? std::atoi(argv[1]) : 200;
  const int quoteCount = argc > 2 ? std::atoi(argv[2]) : 50;

  markcalc::server::ServiceOptions options;
  options.port = 0;
  options.threads = 2;
  options.requestTimeout = std::chrono::minutes(10);
  options.idleTimeout = std::chrono::minutes(10);
  markcalc::server::Service service(options);
  const markcalc::Result<int> bound = service.Bind();
  if (!bound) {
    std::fprintf(stderr, "slow_clients_bench: %s\n", bound.error().message.c_str());
    return 2;
  }
  const int port = *bound;
  markcalc::Result<void> served;
  std::thread serving([&service, &served] { served = service.Run(); });

  // Each trickler sends its request but for the last byte, one byte a second.
  const std::string request = QuoteRequest();
  std::vector<int> tricklers;
  for (int i = 0; i < tricklerCount; ++i) {
    tricklers.push_back(Connect(port));
  }
  std::atomic<bool> done{false};
  std::thread trickling([&] {
    for (std::size_t next = 0; next + 1 < request.size() && !done; ++next) {
      for (const int fd : tricklers) {
        [[maybe_unused]] const ssize_t wrote = ::send(fd, request.data() + next, 1, MSG_NOSIGNAL);
      }
      for (int tenth = 0; tenth < 10 && !done; ++tenth) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(2));  // every trickler has begun

  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < quoteCount; ++i) {
    const double milliseconds = TimeQuote(port, request);
    if (milliseconds < 0) {
      ++failed;
    } else {
      times.push_back(milliseconds);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  done = true;
  trickling.join();
  for (const int fd : tricklers) {
    ::close(fd);
  }
  service.Stop();
  serving.join();
  if (!served) {
    std::fprintf(stderr, "slow_clients_bench: %s\n", served.error().message.c_str());
    return 2;
  }

  std::sort(times.begin(), times.end());
  const auto at = [&](double share) {
    return times.empty() ? 0.0 : times[std::min(times.size() - 1, static_cast<std::size_t>(share * times.size()))];
  };
  std::printf("%d trickling connections, 2 workers: %zu quotes answered, %d not; median %.2f ms, p90 %.2f ms, "
              "max %.2f ms; under 100 ms: %s\n",
              tricklerCount, times.size(), failed, at(0.5), at(0.9), times.empty() ? 0.0 : times.back(),
              failed == 0 && !times.empty() && times.back() < 100 ? "yes" : "no");
  return failed == 0 ? 0 : 1;
}
