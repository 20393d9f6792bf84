// Windows: LockFileEx, FlushFileBuffers, MoveFileExW with write-through.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/document_file.h"
#include "platform/state_files.h"

namespace markcalc::platform {

namespace {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

Problem Failure(const std::filesystem::path& path, DWORD error) {
  return Unavailable(PathText(path) + ": " + std::system_category().message(static_cast<int>(error)));
}

Result<void> Replace(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::filesystem::path temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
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
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    written = WriteFile(file, bytes.data(), chunk, &count, nullptr) != 0 && count > 0;
    bytes.remove_prefix(count);
  }
  written = written && FlushFileBuffers(file) != 0;
  const DWORD error = GetLastError();
  CloseHandle(file);
  if (!written || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD reason = written ? GetLastError() : error;
    DeleteFileW(temporary.c_str());
    return Failure(path, reason);
  }
  return {};
}

}  // namespace

std::optional<std::filesystem::path> UserStateFolder() {
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || local[0] == L'\0') {
    return std::nullopt;
  }
  return std::filesystem::path(local) / L"markcalc";
}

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
  handle->file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle->file == INVALID_HANDLE_VALUE) {
    return Failure(path, GetLastError());
  }
  OVERLAPPED whole{};
  if (!LockFileEx(handle->file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
    return Failure(path, GetLastError());
  }
  return std::unique_ptr<FileLock>(new FileLock(std::move(handle)));
}

Result<void> ReplaceFileContent(const std::filesystem::path& path, std::string_view content) {
  return Replace(path, content);
}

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
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return BadInput(PathText(path) + ": not replaced by the document: it is not a regular file");
  }
  return Replace(path, bytes);
}

}  // namespace markcalc::platform
