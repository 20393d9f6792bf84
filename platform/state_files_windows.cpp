// Windows: LockFileEx, FlushFileBuffers, MoveFileExW with write-through.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <cstdlib>
#include <system_error>

#include "platform/document_file.h"
#include "platform/state_files.h"

namespace markcalc::platform {

namespace {

// The path's UTF-8 bytes, copied from char8_t into a std::string for messages.
std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// A Win32 error code turned into text through system_category.
Problem Failure(const std::filesystem::path& path, DWORD error) {
  return Unavailable(PathText(path) + ": " + std::system_category().message(static_cast<int>(error)));
}

// Writes to a new temporary in path's folder, flushes it, then moves it over path. Failures while
// writing or moving name path, and those while creating the temporary name the folder.
Result<void> Replace(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::path temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  // The name joins process id, tick count and attempt number. Only a clash (ERROR_FILE_EXISTS)
  // leads to another try, up to 100.
  for (unsigned attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = folder / (L".markcalc-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64()) +
                          L"-" + std::to_wstring(attempt) + L".part");
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return Failure(folder, GetLastError());
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    return Failure(folder, GetLastError());
  }
  bool written = true;
  while (written && !bytes.empty()) {
    DWORD count = 0;
    // WriteFile takes a DWORD count, so one call writes at most 1 GiB (1 << 30) and a larger body
    // takes several.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    // A zero count counts as failure, so the loop cannot spin without progress.
    written = WriteFile(file, bytes.data(), chunk, &count, nullptr) != 0 && count > 0;
    bytes.remove_prefix(count);
  }
  written = written && FlushFileBuffers(file) != 0;
  // Saved before CloseHandle can change it. It is the error reported when writing or flushing
  // failed.
  const DWORD error = GetLastError();
  CloseHandle(file);
  // MOVEFILE_WRITE_THROUGH returns only once the move is flushed, and the temporary is deleted
  // when any step failed.
  if (!written || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD reason = written ? GetLastError() : error;
    DeleteFileW(temporary.c_str());
    return Failure(path, reason);
  }
  return {};
}

// Why a state file must be a regular file of its folder (the same words on POSIX).
constexpr std::string_view StateFileKindReason =
    "; a state file must be a regular file of its folder, which the folder's lock covers";

std::string StateFileTooLong(const std::string& path, std::size_t limit) {
  return path + ": damaged: longer than " + std::to_string(limit) + " bytes, the most it holds";
}

// What a path with these attributes is, when it is no regular file; empty
// for a regular file. A link is any reparse point (a symbolic link, a
// junction), as POSIX refuses any symbolic link.
std::string KindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "it is a symbolic link";
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "it is a directory";
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return "it is a device";
  }
  return {};
}

// Closes its handle when it goes, unless the handle is INVALID_HANDLE_VALUE.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) {
      CloseHandle(handle_);
    }
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

// An unset or empty LOCALAPPDATA gives nothing.
std::optional<std::filesystem::path> UserStateFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') {
    return std::nullopt;
  }
  return std::filesystem::path(local) / L"markcalc";
}

// Closing the handle lets the LockFileEx lock go.
struct FileLock::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
    }
  }
};

FileLock::FileLock(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
FileLock::~FileLock() = default;

Result<std::unique_ptr<FileLock>> FileLock::Acquire(const std::filesystem::path& path) {
  auto handle = std::make_unique<Handle>();
  // OPEN_ALWAYS creates a missing file. The sharing flags let others open it, so only the
  // byte-range lock keeps them out.
  handle->file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle->file == INVALID_HANDLE_VALUE) {
    return Failure(path, GetLastError());
  }
  OVERLAPPED whole{};
  // Locks the full range, MAXDWORD for both its low and high parts. Without
  // LOCKFILE_FAIL_IMMEDIATELY the call waits for the lock.
  if (!LockFileEx(handle->file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return Failure(path, GetLastError());
  }
  return std::unique_ptr<FileLock>(new FileLock(std::move(handle)));
}

Result<std::optional<std::string>> ReadStateFile(const std::filesystem::path& path, std::size_t limit) {
  const auto notRegular = [&path](const std::string& kind) {
    return Unavailable(PathText(path) + ": not read: " + kind + std::string(StateFileKindReason));
  };
  // What the name is, looked at before anything is opened.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // Both a missing file and a missing folder mean no state yet.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>();
    }
    return Failure(path, error);
  }
  if (const std::string kind = KindOf(attributes); !kind.empty()) {
    return notRegular(kind);
  }
  // Whatever has taken the name since is opened without following a link,
  // and looked at again.
  const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr));
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target, so the recheck below sees
  // the link.
  if (file.get() == INVALID_HANDLE_VALUE) {
    return Failure(path, GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!GetFileInformationByHandle(file.get(), &opened)) {
    return Failure(path, GetLastError());
  }
  if (const std::string kind = KindOf(opened.dwFileAttributes); !kind.empty()) {
    return notRegular(kind);
  }
  // Attributes do not show a pipe or a console, so the handle's type is checked as well, and only
  // a disk file is read.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    return notRegular("it is not a regular file");
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      return Failure(path, GetLastError());
    }
    if (got == 0) {
      return std::optional<std::string>(std::move(content));
    }
    // content never exceeds limit, so limit - size cannot wrap; the same check as on POSIX.
    if (got > limit - content.size()) {
      return Unavailable(StateFileTooLong(PathText(path), limit));
    }
    content.append(buffer, got);
  }
}

// The same Replace serves state files and documents, with no mode set on either.
Result<void> ReplaceFileContent(const std::filesystem::path& path, std::string_view content) {
  return Replace(path, content);
}

// An existing folder is left as it is, and no permissions are set on a new one.
Result<void> MakeStateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) {
    return {};
  }
  std::filesystem::create_directories(folder, error);
  if (error) {
    return Unavailable(PathText(folder) + ": " + error.message());
  }
  return {};
}

Result<void> WriteDocumentFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code error;
  // When status fails or finds nothing, exists is false and the path is written as a new file.
  // Only an existing file that is not regular is refused.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return BadInput(PathText(path) + ": not replaced by the document: it is not a regular file");
  }
  return Replace(path, bytes);
}

}  // namespace markcalc::platform
