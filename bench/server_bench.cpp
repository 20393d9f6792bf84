// What one request costs markcalc-server on the CPU, without the network:
// the whole request handling (parsing, routing, the answer) through
// Service::Answer, for a quote and for the benchmark's floor, a fixed 1 KB
// answer from memory. CPU time is far less disturbed by other load on the
// machine than the wall-clock figures of wrk.
#include <string>

#include <benchmark/benchmark.h>

#include "server/service.h"

namespace {

const std::string Order =
    R"({"product": "label", "width": 289, "height": "0343", "quantity": 250, "material": "photoluminescent", "laminate": true})";

std::string Post(const std::string& path) {
  return "POST " + path + " HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(Order.size()) + "\r\n\r\n" + Order;
}

markcalc::server::Service& TheService() {
  static markcalc::server::Service service([] {
    markcalc::server::ServiceOptions options;
    options.benchFloor = true;
    return options;
  }());
  return service;
}

void Answer(benchmark::State& state, const std::string& request) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(TheService().Answer(request));
  }
}

void BM_Quote(benchmark::State& state) { Answer(state, Post("/api/v1/quote")); }
void BM_Floor(benchmark::State& state) { Answer(state, Post("/bench/floor")); }

BENCHMARK(BM_Quote);
BENCHMARK(BM_Floor);

}  // namespace

BENCHMARK_MAIN();
