// The real shell and automation host of the platform the program runs on.
#pragma once

#include <memory>

#include "platform/automation.h"
#include "platform/shell.h"

namespace markcalc::platform {

std::unique_ptr<Shell> MakeDesktopShell();
std::unique_ptr<AutomationHost> MakeAutomationHost();

// What the window's outward actions reach.
struct Desktop {
  std::unique_ptr<Shell> shell;
  std::unique_ptr<AutomationHost> automation;
};

inline Desktop RealDesktop() { return {MakeDesktopShell(), MakeAutomationHost()}; }

}  // namespace markcalc::platform
