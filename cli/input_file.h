// The file of orders a command names on its command line, opened before any
// work, so that one that cannot be read is told with the system's reason and
// nothing else is done.
#pragma once

#include <fstream>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::cli {

// Opens the file `name` (UTF-8, as the command line gives it) into `stream`
// for reading; or why it cannot be read, as BadInput: "cannot read NAME: "
// and "it is a directory" or the system's reason ("No such file or
// directory", "Permission denied").
Result<void> OpenInputFile(std::string_view name, std::ifstream& stream);

}  // namespace markcalc::cli
