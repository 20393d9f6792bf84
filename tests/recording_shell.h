// A shell that remembers what it was asked to open instead of opening it.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace markcalc::testing {

struct ShellCall {
  platform::WindowHandle owner;
  std::string address;
  platform::ShowCommand show;

  bool operator==(const ShellCall&) const = default;
};

class RecordingShell : public platform::Shell {
 public:
  void Open(platform::WindowHandle owner, std::string_view address, platform::ShowCommand show) override {
    calls.push_back({owner, std::string(address), show});
  }

  std::vector<ShellCall> calls;
};

}  // namespace markcalc::testing
