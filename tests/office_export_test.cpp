// The word-processor export through the real LibreOffice: a private,
// headless instance, started once and ended with the test.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <nlohmann/json.hpp>

#include "actions/word_export.h"
#include "platform/desktop.h"
#include "scoped_environment.h"
#include "temp_dir.h"

extern char** environ;

namespace markcalc::platform {
namespace {

// Runs a program with an argument list of its own and returns what it wrote.
std::string RunAndCapture(std::vector<std::string> arguments) {
  int output[2];
  if (pipe(output) != 0) {
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  std::string captured;
  char chunk[4096];
  for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) > 0;) {
    captured.append(chunk, static_cast<std::size_t>(got));
  }
  close(output[0]);
  if (spawned == 0) {
    waitpid(child, nullptr, 0);
  }
  return captured;
}

// Processes whose command line mentions `text`.
int ProcessesMentioning(const std::string& text) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(getpid())) {
      continue;
    }
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string commandLine{std::istreambuf_iterator<char>(in), {}};
    count += commandLine.find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

// Our own child processes that run the word-processor helper.
std::set<pid_t> HelperProcesses() {
  std::set<pid_t> helpers;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream status(entry.path() / "status");
    std::string line;
    bool ours = false;
    while (std::getline(status, line)) {
      ours = ours || line == "PPid:\t" + std::to_string(getpid());
    }
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string commandLine{std::istreambuf_iterator<char>(in), {}};
    if (ours && commandLine.find("office_automation.py") != std::string::npos) {
      helpers.insert(std::stoi(name));
    }
  }
  return helpers;
}

class OfficeAutomation : public ::testing::Test {
 protected:
  void SetUp() override {
    // A pipe nobody else listens on, so that no LibreOffice of the user's is reached.
    environment.Set("MARKCALC_OFFICE_PIPE", "markcalc-test-" + std::to_string(getpid()));
    environment.Set("MARKCALC_OFFICE_HEADLESS_PROFILE", (dir.path() / "profile").string());
  }

  testing::TempDir dir;
  testing::ScopedEnvironment environment;
  std::unique_ptr<AutomationHost> host = MakeAutomationHost();
};

TEST_F(OfficeAutomation, WithoutLibreOfficeCreationFailsNamingTheProgId) {
  environment.Set("PATH", dir.path().string());  // no soffice there
  const Result<ObjectRef> created = host->Create("Word.Application");
  ASSERT_FALSE(created.has_value()) << "created without LibreOffice";
  EXPECT_EQ(created.error().kind, ProblemKind::Unavailable);
  EXPECT_NE(created.error().message.find("Word.Application"), std::string::npos) << created.error().message;
  actions::WordExport exporter{*host};
  const Result<void> started = exporter.StartWordDocument();
  ASSERT_FALSE(started.has_value());
  EXPECT_NE(started.error().message.find("Word.Application"), std::string::npos) << started.error().message;
  EXPECT_EQ(exporter.WordApp(), nullptr);
}

TEST_F(OfficeAutomation, OnlyTheWordProcessorIsRegistered) {
  const Result<ObjectRef> created = host->Create("Excel.Application");
  ASSERT_FALSE(created.has_value());
  EXPECT_NE(created.error().message.find("Excel.Application"), std::string::npos) << created.error().message;
}

TEST_F(OfficeAutomation, TheMemoBecomesTheParagraphsOfANewUntitledDocument) {
  const std::string profile = (dir.path() / "profile").string();
  {
    // This first application object starts the private LibreOffice and
    // ends it when released; the export's own object joins that instance.
    const Result<ObjectRef> office = host->Create("Word.Application");
    ASSERT_TRUE(office.has_value()) << "LibreOffice (libreoffice-writer-nogui, python3-uno) is needed: "
                                    << office.error().message;
    const std::set<pid_t> officeHelper = HelperProcesses();

    actions::WordExport exporter{*host};
    const Result<void> started = exporter.StartWordDocument();
    ASSERT_TRUE(started.has_value()) << "the export did not start: " << started.error().message;
    const Result<void> typed = exporter.TypeIntoDocument(
        u"Бирка (пластик 2мм, 100х100мм) - 100 шт.\r\n\r\nПластиковые бирки «с люверсом»\r\nвторая строка");
    EXPECT_TRUE(typed.has_value()) << typed.error().message;

    const std::string listing = RunAndCapture(
        {"/usr/bin/python3", READ_OFFICE_DOCUMENTS, "markcalc-test-" + std::to_string(getpid()), "--close"});
    const nlohmann::json documents = nlohmann::json::parse(listing, nullptr, false);
    ASSERT_TRUE(documents.is_array()) << listing;
    ASSERT_EQ(documents.size(), 1u) << listing;
    EXPECT_EQ(documents[0]["url"], "") << "a new, untitled document";
    EXPECT_EQ(documents[0]["paragraphs"],
              nlohmann::json({"Бирка (пластик 2мм, 100х100мм) - 100 шт.", "", "Пластиковые бирки «с люверсом»",
                              "вторая строка"}));

    // The user has closed the document: typing into it again fails with a
    // message, as the export's typing step then does.
    EXPECT_FALSE(exporter.WordApp()->GetProperty("Selection").has_value());

    // The helper behind the export's object dies: calls fail with a message
    // instead of taking the program down with a broken pipe.
    std::set<pid_t> exportHelper;
    std::ranges::set_difference(HelperProcesses(), officeHelper, std::inserter(exportHelper, exportHelper.end()));
    ASSERT_EQ(exportHelper.size(), 1u);
    kill(*exportHelper.begin(), SIGKILL);
    EXPECT_FALSE(exporter.WordApp()->SetProperty("Visible", true).has_value());
    EXPECT_FALSE(exporter.WordApp()->GetProperty("Documents").has_value());
  }
  EXPECT_EQ(ProcessesMentioning(profile), 0) << "LibreOffice is still running";
}

}  // namespace
}  // namespace markcalc::platform
