// Environment variables set or removed for one test and restored after it.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace markcalc::testing {

// Each Set records the variable's earlier value before changing it, and destruction puts every
// recorded value back. Copying is deleted, so no two objects restore the same entries.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  // Restores in reverse order, so a name set twice ends at its value from before the first Set
  // rather than the value in between.
  ~ScopedEnvironment() {
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved) {
      Apply(saved->first, saved->second);
    }
  }

  // std::nullopt removes the variable.
  void Set(const std::string& name, const std::optional<std::string>& value) {
    const char* old = getenv(name.c_str());
    // A variable that was absent is saved as nullopt, so restoring removes it instead of leaving
    // it set to an empty string.
    saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
    Apply(name, value);
  }

 private:
  static void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace markcalc::testing
