// The operating system's part of keeping small state files safely: where a
// user's program state lives, an exclusive lock between processes, and
// replacing a file's content whole (temporary file, flush to disk, rename).
// No Qt; every front end (window, command line, service) may use it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::platform {

// The user's state folder of the program: $XDG_STATE_HOME/markcalc, else
// ~/.local/state/markcalc; %LOCALAPPDATA%\markcalc on Windows. Nothing when
// the environment names no home. Not created here.
std::optional<std::filesystem::path> UserStateFolder();

// Holds an exclusive lock on a file (flock on POSIX, LockFileEx on Windows)
// until destroyed; a process that ends, however it ends, lets it go.
class FileLock {
 public:
  // Creates `path` when missing and waits until the lock is ours; or why not
  // (Unavailable, naming the path).
  static Result<std::unique_ptr<FileLock>> Acquire(const std::filesystem::path& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  struct Handle;
  explicit FileLock(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

// The content of the state file `path`, or nothing when there is none. Only
// a regular file is read, and never waited for: a link in its place (which
// the lock of its folder would not cover), a FIFO, a device or a folder is
// refused unopened, and so are a file longer than `limit` bytes ("damaged")
// and a read that fails part way. A refusal is Unavailable and names the
// path and the reason; a file that cannot be read whole is never taken for
// an empty one.
Result<std::optional<std::string>> ReadStateFile(const std::filesystem::path& path, std::size_t limit);

// Replaces `path` by a file holding `content`: written to a temporary file in
// the same folder, flushed to disk, renamed over `path`, the folder flushed.
// After a crash `path` holds the old content or the new, never a part. A
// failure is Unavailable and names the path and the reason.
Result<void> ReplaceFileContent(const std::filesystem::path& path, std::string_view content);

// Creates `folder` and its parents (private to the user where new); a failure
// is Unavailable and names the folder.
Result<void> MakeStateFolder(const std::filesystem::path& folder);

}  // namespace markcalc::platform
