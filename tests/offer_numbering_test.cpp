// Offer numbers never issued twice, whoever takes them at once, and a damaged
// count refused rather than guessed at; documents written where a user names
// them without replacing a link, a device or a file's permissions.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "offer/numbering.h"
#include "platform/document_file.h"
#include "temp_dir.h"

namespace markcalc::offer {
namespace {

using markcalc::testing::TempDir;

std::string Take(const std::filesystem::path& folder, int year = 2026) {
  Result<std::string> taken = TakeOfferNumber(folder, "КП-", year);
  if (!taken) {
    ADD_FAILURE() << taken.error().message;
    return {};
  }
  return *taken;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

TEST(OfferNumbering, OneSequencePerYearFourDigitsAtLeast) {
  const TempDir state;
  const std::filesystem::path folder = state.path() / "new" / "markcalc";  // made when missing
  EXPECT_EQ(Take(folder), "КП-2026-0001");
  EXPECT_EQ(Take(folder), "КП-2026-0002");
  EXPECT_EQ(Take(folder, 2027), "КП-2027-0001");
  EXPECT_EQ(Take(folder), "КП-2026-0003");
  EXPECT_EQ(ReadAll(folder / NumbersFileName), "2026 3\n2027 1\n");
  EXPECT_EQ(SequentialNumber("", 2026, 12345), "2026-12345");
}

TEST(OfferNumbering, ADamagedCountIsRefusedNotGuessedAt) {
  const TempDir state;
  for (const char* damaged : {"2026 x\n", "2026\n", "2026 3 4\n", "2026 3\n2026 4\n", "26 3\n", "2026 -1\n"}) {
    state.Write(std::string(NumbersFileName), damaged);
    const Result<std::string> taken = TakeOfferNumber(state.path(), "КП-", 2026);
    ASSERT_FALSE(taken.has_value()) << damaged;
    EXPECT_EQ(taken.error().kind, ProblemKind::Unavailable) << damaged;
    EXPECT_NE(taken.error().message.find(std::string(NumbersFileName) + ":"), std::string::npos);
    EXPECT_EQ(ReadAll(state.path() / NumbersFileName), damaged);  // left as it was
  }
  state.Write(std::string(NumbersFileName), "2026 99999999\n");
  EXPECT_FALSE(TakeOfferNumber(state.path(), "КП-", 2026).has_value());
}

// Eight processes taking fifty numbers each at the same time get four
// hundred numbers, every one once, one after another.
TEST(OfferNumbering, ProcessesTakingNumbersAtOnceNeverGetTheSameOne) {
  const TempDir state;
  constexpr int Processes = 8;
  constexpr int Each = 50;
  std::vector<pid_t> children;
  std::vector<int> pipes;
  for (int process = 0; process < Processes; ++process) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ends[0]);
      for (int i = 0; i < Each; ++i) {
        const Result<std::string> taken = TakeOfferNumber(state.path(), "", 2026);
        const std::string line = taken ? *taken + "\n" : std::string("failed\n");
        if (::write(ends[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
          ::_exit(2);
        }
      }
      ::_exit(0);
    }
    ::close(ends[1]);
    children.push_back(child);
    pipes.push_back(ends[0]);
  }
  std::vector<std::string> numbers;
  for (const int pipe : pipes) {
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe, buffer, sizeof buffer)) > 0;) {
      text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      numbers.push_back(line);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  ASSERT_EQ(numbers.size(), static_cast<std::size_t>(Processes * Each));
  std::vector<std::string> expected;
  for (int n = 1; n <= Processes * Each; ++n) {
    expected.push_back(SequentialNumber("", 2026, static_cast<std::uint64_t>(n)));
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, expected);
}

// What the writing told: empty when the document was written.
std::string Written(const std::filesystem::path& path, ProblemKind* kind = nullptr) {
  const Result<void> written = platform::WriteDocumentFile(path, "%PDF-new");
  if (written) {
    return {};
  }
  if (kind != nullptr) {
    *kind = written.error().kind;
  }
  return written.error().message;
}

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat file {};
  ::lstat(path.c_str(), &file);
  return file.st_mode;
}

TEST(DocumentFiles, OnlyANewNameOrARegularFileWhoseModeIsKept) {
  const TempDir folder;
  // A new name.
  EXPECT_EQ(Written(folder.path() / "new.pdf"), "");
  EXPECT_EQ(ReadAll(folder.path() / "new.pdf"), "%PDF-new");

  // A private file stays private.
  const std::filesystem::path privateFile = folder.Write("private.pdf", "old");
  ::chmod(privateFile.c_str(), 0600);
  EXPECT_EQ(Written(privateFile), "");
  EXPECT_EQ(ReadAll(privateFile), "%PDF-new");
  EXPECT_EQ(ModeOf(privateFile) & 07777, 0600u);

  // A link: the file it names is written, the link stays a link.
  const std::filesystem::path target = folder.Write("target.pdf", "old");
  ::chmod(target.c_str(), 0640);
  std::filesystem::create_symlink(target, folder.path() / "link.pdf");
  EXPECT_EQ(Written(folder.path() / "link.pdf"), "");
  EXPECT_TRUE(S_ISLNK(ModeOf(folder.path() / "link.pdf")));
  EXPECT_EQ(ReadAll(target), "%PDF-new");
  EXPECT_EQ(ModeOf(target) & 07777, 0640u);

  // Refused, and left as they were.
  std::filesystem::create_directory(folder.path() / "folder.pdf");
  ASSERT_EQ(::mkfifo((folder.path() / "fifo.pdf").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", folder.path() / "null.pdf");
  // A path the user should not have named is bad input; a folder that is
  // not there is the system's refusal.
  const struct {
    std::filesystem::path path;
    const char* reason;
    ProblemKind kind;
  } refused[] = {
      {folder.path() / "folder.pdf", "it is a directory", ProblemKind::BadInput},
      {folder.path() / "fifo.pdf", "it is a FIFO", ProblemKind::BadInput},
      {"/dev/null", "it is a device", ProblemKind::BadInput},
      {folder.path() / "null.pdf", "it is a device", ProblemKind::BadInput},
      {"/dev/markcalc-offer.pdf", "not written into", ProblemKind::BadInput},
      {"/proc/self/markcalc-offer.pdf", "not written into", ProblemKind::BadInput},
      {folder.path() / "missing" / "offer.pdf", "missing/offer.pdf: No such file or directory",
       ProblemKind::Unavailable},
  };
  for (const auto& c : refused) {
    ProblemKind kind = ProblemKind::ChecksFailed;
    const std::string error = Written(c.path, &kind);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    EXPECT_EQ(kind, c.kind) << c.path;
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "folder.pdf"));
  EXPECT_TRUE(S_ISFIFO(ModeOf(folder.path() / "fifo.pdf")));
  EXPECT_TRUE(S_ISLNK(ModeOf(folder.path() / "null.pdf")));
  // Nothing else left behind: no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 7);
}

}  // namespace
}  // namespace markcalc::offer
