// The real shell and automation host of the platform the program runs on.
#pragma once

#include <memory>

#include "platform/automation.h"
#include "platform/shell.h"

namespace markcalc::platform {

std::unique_ptr<Shell> MakeDesktopShell();
std::unique_ptr<AutomationHost> MakeAutomationHost();

}  // namespace markcalc::platform
