#include <iostream>

#include "cli/command_line.h"

int main(int argc, char** argv) {
  // Buffered standard streams: a batch of many lines is written in blocks,
  // and the batch can tell whether more input is already waiting.
  std::ios::sync_with_stdio(false);
  return markcalc::cli::RunCommandLine(argc, argv, std::cin, std::cout, std::cerr,
                                       markcalc::cli::EnvironmentDecimalSeparator());
}
