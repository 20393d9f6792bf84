// Windows: the C run-time would hand the program its arguments in the ANSI
// code page, turn LF into CR LF on output and stop reading at Ctrl+Z; the
// quoter takes its arguments as UTF-16 from the system instead, opens files
// by their UTF-16 names and keeps its streams binary, so that it reads and
// writes the very bytes it does on Linux.
#include <windows.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/system.h"

namespace markcalc::cli {

namespace {

std::string Utf8(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) {
    return {};
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();  // the terminating zero
  return text;
}

bool IsConsole(DWORD standardHandle) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(standardHandle), &mode) != 0;
}

}  // namespace

StandardStreams::StandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // A console shows the bytes written to it in its own code page: make that
  // UTF-8 while the program runs, so that Cyrillic reads as Cyrillic.
  if (IsConsole(STD_OUTPUT_HANDLE) || IsConsole(STD_ERROR_HANDLE)) {
    previousOutputCodePage_ = GetConsoleOutputCP();
    SetConsoleOutputCP(CP_UTF8);
  }
  if (IsConsole(STD_INPUT_HANDLE)) {
    previousInputCodePage_ = GetConsoleCP();
    SetConsoleCP(CP_UTF8);
  }
}

StandardStreams::~StandardStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  if (previousOutputCodePage_ != 0) {
    SetConsoleOutputCP(previousOutputCodePage_);
  }
  if (previousInputCodePage_ != 0) {
    SetConsoleCP(previousInputCodePage_);
  }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argv, argv + argc};
  }
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    arguments.push_back(Utf8(wide[i]));
  }
  LocalFree(wide);
  return arguments;
}

std::filesystem::path PathFromUtf8(std::string_view name) {
  // libstdc++ reads a char8_t name as UTF-8 and opens the file by its UTF-16
  // name; a char name would go through the ANSI code page.
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string UserDecimalSeparator() {
  // LOCALE_SDECIMAL holds up to three characters and the terminating zero.
  wchar_t symbol[8] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8) <= 1) {
    return ".";
  }
  return Utf8(symbol);
}

}  // namespace markcalc::cli
