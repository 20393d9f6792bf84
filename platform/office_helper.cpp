/*
 * Lists the places where the office helper script may lie and returns the first one that is a
 * regular file. ExecutableDir supplies the program's folder by reading /proc/self/exe. The
 * one-argument FindOfficeHelper fills in MARKCALC_DATA_DIR as the configured directory, while the
 * two-argument form lets a caller choose any directory.
 */
#include "platform/office_helper.h"

#include <system_error>

namespace markcalc::platform {

std::vector<std::filesystem::path> OfficeHelperCandidates(const std::filesystem::path& executableDir,
                                                          const std::filesystem::path& configuredDataDir) {
  std::vector<std::filesystem::path> candidates;
  // Skipping an empty directory matters: an empty path joined with the name is the relative path
  // "office_automation.py", which would be looked up in the working directory.
  if (!configuredDataDir.empty()) {
    candidates.push_back(configuredDataDir / OfficeHelperName);
  }
  if (!executableDir.empty()) {
    // Folds away any ".." that the relative data path brings, so that the candidate reads as a
    // plain path.
    candidates.push_back((executableDir / MARKCALC_DATA_DIR_FROM_BIN / OfficeHelperName).lexically_normal());
    candidates.push_back(executableDir / OfficeHelperName);
  }
  return candidates;
}

std::filesystem::path FindOfficeHelper(const std::filesystem::path& executableDir,
                                       const std::filesystem::path& configuredDataDir) {
  for (const std::filesystem::path& candidate : OfficeHelperCandidates(executableDir, configuredDataDir)) {
    // The error_code overload makes a folder that cannot be inspected count as "not here" instead
    // of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) {
      return candidate;
    }
  }
  return {};
}

std::filesystem::path FindOfficeHelper(const std::filesystem::path& executableDir) {
  return FindOfficeHelper(executableDir, MARKCALC_DATA_DIR);
}

std::filesystem::path ExecutableDir() {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, the path is empty, and OfficeHelperCandidates then offers only
  // the configured directory.
  return error ? std::filesystem::path() : executable.parent_path();
}

}  // namespace markcalc::platform
