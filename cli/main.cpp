#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/system.h"

int main(int argc, char** argv) {
  // Buffered standard streams: a batch of many lines is written in blocks,
  // and the batch can tell whether more input is already waiting.
  std::ios::sync_with_stdio(false);
  const markcalc::cli::StandardStreams streams;
  const std::vector<std::string> arguments = markcalc::cli::Utf8Arguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) {
    pointers.push_back(argument.c_str());
  }
  const int status = markcalc::cli::RunCommandLine(static_cast<int>(pointers.size()), pointers.data(), std::cin,
                                                   std::cout, std::cerr, markcalc::cli::UserDecimalSeparator());
  std::cout.flush();
  std::cerr.flush();
  return status;
}
