#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/system.h"
#include "orders/output.h"
#include "problem/problem.h"

int main(int argc, char** argv) {
  // Buffered standard streams: a batch of many lines is written in blocks,
  // and the batch can tell whether more input is already waiting.
  std::ios::sync_with_stdio(false);
  const markcalc::cli::StandardStreams streams;
  const markcalc::orders::RecordedStream recordedOutput(std::cout);
  const std::vector<std::string> arguments = markcalc::cli::Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  const int status = markcalc::cli::RunCommandLine(static_cast<int>(pointers.size()), pointers.data(), std::cin,
                                                   std::cout, std::cerr, markcalc::cli::UserDecimalSeparator());
  // The last of the output leaves here; a failure of it fails the command
  // (one already failed has been told).
  std::cout.flush();
  if (!std::cout && status != markcalc::ExitUsage) {
    std::cerr << "markcalc-cli: " << markcalc::orders::OutputFailureMessage(std::cout) << '\n';
    std::cerr.flush();
    return markcalc::ExitUsage;
  }
  std::cerr.flush();
  return status;
}
