// Where the program looks for office_automation.py: an installed program finds
// the helper in its data directory, a relocated one relative to itself, a
// program in the build tree next to itself.
#include "platform/office_helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_dir.h"

namespace markcalc::platform {
namespace {

struct HelperCase {
  const char* name;
  std::vector<std::string> helpers;  // where copies of the helper lie, under the temporary root
  std::string found;                 // the one found; empty for none
};

class OfficeHelperLookup : public ::testing::TestWithParam<HelperCase> {};

// The layout: root/configured/ is the configured data directory, root/prefix/bin/
// holds the program, root/prefix/share/markcalc/ is the data directory next to it.
TEST_P(OfficeHelperLookup, TakesTheFirstPlaceThatHoldsIt) {
  const testing::TempDir root;
  for (const std::string& helper : GetParam().helpers) {
    root.Write(helper + "/" + OfficeHelperName, "# helper\n");
  }
  const std::filesystem::path found = FindOfficeHelper(root.path() / "prefix/bin", root.path() / "configured");
  if (GetParam().found.empty()) {
    EXPECT_TRUE(found.empty()) << found;
  } else {
    EXPECT_EQ(found, root.path() / GetParam().found / OfficeHelperName);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OfficeHelperLookup,
    ::testing::Values(HelperCase{"Installed", {"configured", "prefix/share/markcalc", "prefix/bin"}, "configured"},
                      HelperCase{"Relocated", {"prefix/share/markcalc", "prefix/bin"}, "prefix/share/markcalc"},
                      HelperCase{"BuildTree", {"prefix/bin"}, "prefix/bin"},
                      HelperCase{"Nowhere", {"prefix"}, ""}),
    [](const ::testing::TestParamInfo<HelperCase>& info) { return std::string(info.param.name); });

TEST(OfficeHelperLookup, ADirectoryOfTheHelpersNameIsNoHelper) {
  const testing::TempDir root;
  std::filesystem::create_directories(root.path() / "configured" / OfficeHelperName);
  root.Write(std::string("prefix/bin/") + OfficeHelperName, "# helper\n");
  EXPECT_EQ(FindOfficeHelper(root.path() / "prefix/bin", root.path() / "configured"),
            root.path() / "prefix/bin" / OfficeHelperName);
}

TEST(OfficeHelperLookup, TheRunningProgramsFolderIsKnown) {
  EXPECT_TRUE(std::filesystem::is_directory(ExecutableDir()));
}

}  // namespace
}  // namespace markcalc::platform
