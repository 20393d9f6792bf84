// Where the program finds office_automation.py, the helper that drives
// LibreOffice Writer: installed in the data directory, or next to the program
// in the build tree.
#pragma once

#include <filesystem>
#include <vector>

namespace markcalc::platform {

inline constexpr const char* OfficeHelperName = "office_automation.py";

// The places looked at, in this order: the data directory the build was
// configured to install into (`configuredDataDir`), the data directory
// relative to the program's own folder (an installation moved to another
// prefix), and the program's own folder (the build tree).
std::vector<std::filesystem::path> OfficeHelperCandidates(const std::filesystem::path& executableDir,
                                                          const std::filesystem::path& configuredDataDir);

// The first of those candidates that is a regular file, for this program's
// configured data directory; empty when there is none.
std::filesystem::path FindOfficeHelper(const std::filesystem::path& executableDir);
std::filesystem::path FindOfficeHelper(const std::filesystem::path& executableDir,
                                       const std::filesystem::path& configuredDataDir);

// The folder of the running executable; empty when it cannot be told.
std::filesystem::path ExecutableDir();

}  // namespace markcalc::platform
