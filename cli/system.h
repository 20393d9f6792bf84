// What differs between the systems the quoter runs on: how its arguments and
// file names arrive, how its standard streams carry bytes, and where its
// default decimal symbol comes from. One implementation per system
// (system_posix.cpp, system_windows.cpp).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace markcalc::cli {

// For the life of the program: the standard streams pass bytes through
// unchanged (no LF to CR LF, no end at Ctrl+Z), and a console shows UTF-8 text
// as text. Puts the console back as it was when it goes.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  unsigned previousOutputCodePage_ = 0;
  unsigned previousInputCodePage_ = 0;
};

// The command line as UTF-8, the program's name first.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The file a UTF-8 name on the command line names.
std::filesystem::path PathFromUtf8(std::string_view name);

// The decimal symbol of the user's regional settings.
std::string UserDecimalSeparator();

}  // namespace markcalc::cli
