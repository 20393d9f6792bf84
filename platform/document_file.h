// Writing a document to a path a user named (markcalc-cli offer --output):
// only a new name or an existing regular file is written, and an existing
// file keeps its permissions (and, for root, its owner). A symbolic link is
// followed to the file it names, which is replaced, not the link. A
// directory, a device, a FIFO or a socket is refused, and so is any path
// into /dev, /proc or /sys: run as root, a document must never land on a
// system device. The file is whole or untouched: temporary file in the same
// folder, flushed, renamed over.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::platform {

// A path that may not be written is BadInput, a write the system refused
// Unavailable; either names the path and the reason.
Result<void> WriteDocumentFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace markcalc::platform
