// Opening a document the program has saved (the commercial offer) with the
// desktop's viewer for its type.
#pragma once

#include <string>
#include <string_view>

#include "platform/shell.h"

namespace markcalc::actions {

// The address the shell opens a saved file by. Windows' shell takes the path
// itself; the Linux desktop takes a file URI, every byte of the UTF-8 path
// but the unreserved characters and "/" percent-encoded, so that "#", "?",
// "%" and blanks in a name stay part of it.
std::string DocumentAddress(std::string_view path);

// Opens the file at `path` (UTF-8, absolute) for the user.
void OpenDocument(platform::Shell& shell, platform::WindowHandle owner, std::string_view path);

}  // namespace markcalc::actions
