// POSIX: flock, fsync, rename; lstat to see what a path names.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/document_file.h"
#include "platform/state_files.h"

namespace markcalc::platform {

namespace {

std::string PathText(const std::filesystem::path& path) { return path.string(); }

// Callers pass errno straight after the failing call, before anything else can change it.
Problem Failure(const std::filesystem::path& path, int error) {
  return Unavailable(PathText(path) + ": " + std::generic_category().message(error));
}

// Closes a descriptor when it goes.
class Descriptor {
 public:
  // Takes ownership of fd; a negative one is held but never closed.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, telling a failure (a write the disk refused shows here).
  int Close() {
    const int result = ::close(fd_);
    // Marked closed even when close fails, so the destructor does not close it again.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// write may take fewer bytes than asked, so it is repeated until all are taken. EINTR is retried,
// while any other error or a zero write gives false and leaves errno for the caller.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// A bare name such as "state" has no parent, so its folder is ".". The temporary is made in this
// same folder, so the rename stays within it.
std::filesystem::path FolderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Writes `bytes` to a new hidden file beside `path`, flushed, with `mode`;
// gives its path, or the failure (naming `path`).
Result<std::filesystem::path> WriteTemporary(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  // mkstemps replaces the six X with a unique part, keeps the 5-byte ".part" suffix and creates
  // the file exclusively, so two writers never share a temporary.
  std::string pattern = PathText(FolderOf(path) / ".markcalc-XXXXXX.part");
  const int fd = ::mkstemps(pattern.data(), 5);
  if (fd < 0) {
    return Failure(path, errno);
  }
  Descriptor file(fd);
  const std::filesystem::path temporary(pattern);
  // The steps stop at the first failure, whose errno is still current. fsync comes before the
  // rename, so the new bytes are on disk before the name can point to them, and the close is
  // checked because a refused write can show there.
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0 || file.Close() != 0) {
    // Built before the unlink, so the unlink cannot overwrite errno.
    Problem failure = Failure(path, errno);
    ::unlink(pattern.c_str());
    return failure;
  }
  return temporary;
}

// Flushes the folder so the rename itself survives a crash. A folder that cannot be opened is
// skipped, as the replacement has already happened.
void SyncFolder(const std::filesystem::path& folder) {
  Descriptor directory(::open(PathText(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) {
    ::fsync(directory.get());
  }
}

// owner is the stat of the file being replaced, or null for a new one. The temporary is removed on
// every failure after it was written.
Result<void> ReplaceWith(const std::filesystem::path& path, std::string_view bytes, mode_t mode,
                         const struct stat* owner) {
  const std::filesystem::path folder = FolderOf(path);
  Result<std::filesystem::path> written = WriteTemporary(path, bytes, mode);
  if (!written) {
    return std::move(written).error();
  }
  const std::filesystem::path& temporary = *written;
  // Only when running as root is the replacement given the old file's owner and group. For anyone
  // else it keeps the caller's.
  if (owner != nullptr && ::geteuid() == 0) {
    // Root replacing a user's file leaves it the user's.
    if (::chown(temporary.c_str(), owner->st_uid, owner->st_gid) != 0 || ::chmod(temporary.c_str(), mode) != 0) {
      const int reason = errno;
      ::unlink(temporary.c_str());
      return Failure(path, reason);
    }
  }
  // rename swaps the name in one step, so a reader sees either the old file or the new one.
  if (::rename(temporary.c_str(), PathText(path).c_str()) != 0) {
    const int reason = errno;
    ::unlink(temporary.c_str());
    return Failure(path, reason);
  }
  SyncFolder(folder);
  return {};
}

// Matched by text, so "/devices" does not count: the name must end there or go on with '/'.
bool UnderSystemFolder(const std::filesystem::path& path) {
  for (const char* system : {"/dev", "/proc", "/sys"}) {
    const std::string text = PathText(path);
    if (text == system || text.starts_with(std::string(system) + "/")) {
      return true;
    }
  }
  return false;
}

// The first matching kind wins, and the final text covers anything not named above.
std::string KindOf(mode_t mode) {
  if (S_ISLNK(mode)) {
    return "it is a symbolic link";
  }
  if (S_ISDIR(mode)) {
    return "it is a directory";
  }
  if (S_ISCHR(mode) || S_ISBLK(mode)) {
    return "it is a device";
  }
  if (S_ISFIFO(mode)) {
    return "it is a FIFO";
  }
  if (S_ISSOCK(mode)) {
    return "it is a socket";
  }
  return "it is not a regular file";
}

// Why a state file must be a regular file of its folder (the same words on Windows).
constexpr std::string_view StateFileKindReason =
    "; a state file must be a regular file of its folder, which the folder's lock covers";

std::string StateFileTooLong(const std::string& path, std::size_t limit) {
  return path + ": damaged: longer than " + std::to_string(limit) + " bytes, the most it holds";
}

}  // namespace

// Only absolute values count: a relative XDG_STATE_HOME is passed over for HOME, and with neither
// there is nothing.
std::optional<std::filesystem::path> UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') {
    return std::filesystem::path(state) / "markcalc";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::filesystem::path(home) / ".local" / "state" / "markcalc";
  }
  return std::nullopt;
}

// Its Descriptor closes the file, which lets the flock go.
struct FileLock::Handle {
  explicit Handle(int fd) : file(fd) {}
  Descriptor file;
};

FileLock::FileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
FileLock::~FileLock() = default;  // closing the descriptor lets the lock go

Result<std::unique_ptr<FileLock>> FileLock::Acquire(const std::filesystem::path& path) {
  // A FIFO put in the lock file's place must not hold the program up.
  constexpr int Flags = O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Mode 0600 applies only when the file is created here.
  auto handle = std::make_unique<Handle>(::open(PathText(path).c_str(), Flags, 0600));
  if (handle->file.get() < 0) {
    return Failure(path, errno);
  }
  // LOCK_EX without LOCK_NB waits for any other holder. A signal that cuts the wait short only
  // restarts it.
  while (::flock(handle->file.get(), LOCK_EX) != 0) {
    if (errno != EINTR) {
      return Failure(path, errno);
    }
  }
  return std::unique_ptr<FileLock>(new FileLock(std::move(handle)));
}

Result<std::optional<std::string>> ReadStateFile(const std::filesystem::path& path, std::size_t limit) {
  // What the name is, looked at before anything is opened: opening a FIFO
  // or a device may wait, or do something.
  struct stat named {};
  // A missing name means no state yet, which is not an error.
  if (::lstat(PathText(path).c_str(), &named) != 0) {
    if (errno == ENOENT) {
      return std::optional<std::string>();
    }
    return Failure(path, errno);
  }
  const auto notRegular = [&path](mode_t mode) {
    return Unavailable(PathText(path) + ": not read: " + KindOf(mode) + std::string(StateFileKindReason));
  };
  if (!S_ISREG(named.st_mode)) {
    return notRegular(named.st_mode);
  }
  // Whatever has taken the name since is opened without waiting or
  // following a link, and looked at again.
  Descriptor file(::open(PathText(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  // O_NOFOLLOW makes the open fail if a link took the name after lstat, and O_NONBLOCK keeps a
  // FIFO from blocking it.
  if (file.get() < 0) {
    return Failure(path, errno);
  }
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) {
    return Failure(path, errno);
  }
  // Checked again on what was actually opened, since the name may have changed hands after lstat.
  if (!S_ISREG(opened.st_mode)) {
    return notRegular(opened.st_mode);
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return Failure(path, errno);
    }
    if (got == 0) {
      return std::optional<std::string>(std::move(content));
    }
    // Written as limit - size, not size + got > limit: content never exceeds limit, so the
    // subtraction cannot wrap. Example: limit 10000 with 8192 held leaves 1808, so a 4096-byte
    // read is refused.
    if (static_cast<std::size_t>(got) > limit - content.size()) {
      return Unavailable(StateFileTooLong(PathText(path), limit));
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

// A state file is always written 0600 and kept by the caller's owner.
Result<void> ReplaceFileContent(const std::filesystem::path& path, std::string_view content) {
  return ReplaceWith(path, content, 0600, nullptr);
}

Result<void> MakeStateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  // An existing folder is left as it is, permissions included.
  if (std::filesystem::is_directory(folder, error)) {
    return {};
  }
  // Under mask 077, each level created here is 0700. The old mask comes back at once because umask
  // is process-wide.
  const mode_t mask = ::umask(077);  // a new state folder is the user's alone
  std::filesystem::create_directories(folder, error);
  ::umask(mask);
  if (error) {
    return Unavailable(PathText(folder) + ": " + error.message());
  }
  return {};
}

// Unlike a state file, a document may be reached through a symbolic link, keeps the old file's
// mode and owner, and is refused inside /dev, /proc or /sys.
Result<void> WriteDocumentFile(const std::filesystem::path& path, std::string_view bytes) {
  struct stat link {};
  if (::lstat(PathText(path).c_str(), &link) != 0) {
    if (errno != ENOENT) {
      return Failure(path, errno);
    }
    // A new name: what a new file of the user gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    std::error_code ignored;
    // Resolves the part that exists, so "/tmp/../dev/x" is checked as "/dev/x". An error is
    // ignored and the path is checked as it comes out.
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ignored);
    if (UnderSystemFolder(absolute)) {
      return BadInput(PathText(path) + ": a document is not written into " + PathText(absolute.parent_path()));
    }
    // The mask was read above by setting it to 0 and restoring it at once. A new document gets
    // 0666 less the mask, e.g. 0644 under umask 022.
    return ReplaceWith(path, bytes, static_cast<mode_t>(0666) & ~mask, nullptr);
  }
  std::filesystem::path target = path;
  struct stat file = link;
  // For a link, its final target is replaced, so the link stays and points to the new content.
  if (S_ISLNK(link.st_mode)) {
    std::error_code error;
    target = std::filesystem::canonical(path, error);
    if (error) {
      return BadInput(PathText(path) + ": the link leads nowhere (" + error.message() + ")");
    }
    if (::stat(PathText(target).c_str(), &file) != 0) {
      return Failure(path, errno);
    }
  }
  if (!S_ISREG(file.st_mode)) {
    return BadInput(PathText(path) + ": not replaced by the document: " + KindOf(file.st_mode));
  }
  std::error_code ignored;
  if (UnderSystemFolder(std::filesystem::weakly_canonical(target, ignored))) {
    return BadInput(PathText(path) + ": a document is not written into a system folder");
  }
  // The old mode bits are kept, and when running as root so are the owner and group.
  return ReplaceWith(target, bytes, file.st_mode & 07777, &file);
}

}  // namespace markcalc::platform
