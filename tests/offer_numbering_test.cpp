// Offer numbers never issued twice, whoever takes them at once, and a damaged
// count refused rather than guessed at; documents written where a user names
// them without replacing a link, a device or a file's permissions.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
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

// What may stand in the counts file's place, and counts no later reading
// could take. Each is refused at once, before anything is written: the file
// is left as it was, and a count is never reset to a lower one.
TEST(OfferNumbering, ACountsFileThatIsNoneOrDamagedIsRefusedAndLeftAsItWas) {
  const TempDir state;
  const std::filesystem::path file = state.path() / NumbersFileName;
  const std::filesystem::path shared = state.Write("elsewhere/offer-numbers", "2026 100\n");
  const std::string tooLong = "longer than " + std::to_string(NumbersFileLimit) + " bytes";
  const struct {
    const char* name;
    std::function<void()> make;
    std::string reason;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "not read: it is a FIFO"},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", file); },
       "not read: it is a symbolic link"},
      // Followed, it would be replaced by a regular file, or two folders
      // linked to one file would number under two locks.
      {"a link to another folder's counts", [&] { std::filesystem::create_symlink(shared, file); },
       "not read: it is a symbolic link"},
      {"a folder", [&] { std::filesystem::create_directory(file); }, "not read: it is a directory"},
      {"a first line of 200 MB",
       [&] { std::filesystem::resize_file(state.Write(file.filename(), "2026 7"), 200 << 20); },
       "damaged: " + tooLong},
      {"empty lines past the limit", [&] { state.Write(file.filename(), std::string(NumbersFileLimit + 1, '\n')); },
       "damaged: " + tooLong},
      {"a year of five digits", [&] { state.Write(file.filename(), "2026 3\n10001 1\n"); },
       ":2: damaged: the year 10001 is outside 1000 to 9999"},
      {"a year of three digits", [&] { state.Write(file.filename(), "997 1\n"); },
       ":1: damaged: the year 997 is outside 1000 to 9999"},
      {"the largest count", [&] { state.Write(file.filename(), "2026 18446744073709551615\n"); },
       ":1: damaged: a count of 18446744073709551615 is past 99999999, the most a year numbers"},
      {"a count past the largest", [&] { state.Write(file.filename(), "2026 18446744073709551616\n"); },
       ":1: damaged: a count of 18446744073709551616 is past 99999999"},
      {"a count of a thousand digits", [&] { state.Write(file.filename(), "2026 " + std::string(1000, '9') + "\n"); },
       ":1: damaged: a count of 1000 digits is past 99999999"},
      {"a count one past the cap", [&] { state.Write(file.filename(), "2026 100000000\n"); },
       ":1: damaged: a count of 100000000 is past 99999999"},
      {"a year counted twice", [&] { state.Write(file.filename(), "2025 3\n2026 100\n\n2026 4\n"); },
       ":4: damaged: the year 2026 is counted twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file);
    c.make();
    const std::filesystem::file_status before = std::filesystem::symlink_status(file);
    const bool regular = std::filesystem::is_regular_file(before);
    const std::uintmax_t size = regular ? std::filesystem::file_size(file) : 0;
    const std::string content = regular && size < (1 << 20) ? ReadAll(file) : std::string();
    const Result<std::string> taken = TakeOfferNumber(state.path(), "КП-", 2026);
    ASSERT_FALSE(taken.has_value()) << *taken;
    EXPECT_EQ(taken.error().kind, ProblemKind::Unavailable);
    EXPECT_NE(taken.error().message.find(file.string()), std::string::npos) << taken.error().message;
    EXPECT_NE(taken.error().message.find(c.reason), std::string::npos) << taken.error().message;
    EXPECT_LT(taken.error().message.size(), 400u);
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), before.type());
    if (regular) {
      EXPECT_EQ(std::filesystem::file_size(file), size);
      EXPECT_EQ(size < (1 << 20) ? ReadAll(file) : std::string(), content);
    }
  }
  EXPECT_EQ(ReadAll(shared), "2026 100\n");
  // Mended, the count goes on from where it was.
  std::filesystem::remove_all(file);
  state.Write(file.filename(), "2025 3\n2026 99999998\n");
  EXPECT_EQ(Take(state.path()), "КП-2026-99999999");
  EXPECT_FALSE(TakeOfferNumber(state.path(), "КП-", 2026).has_value());
  EXPECT_EQ(ReadAll(file), "2025 3\n2026 99999999\n");
}

// A clock set before the year 1000 or after 9999 takes no number, and
// writes no count that would stop every later offer.
TEST(OfferNumbering, AYearOutsideFourDigitsTakesNoNumber) {
  const TempDir state;
  state.Write(std::string(NumbersFileName), "2026 5\n");
  for (const int year : {999, 10000, 10001, 0, -2026}) {
    const Result<std::string> taken = TakeOfferNumber(state.path(), "КП-", year);
    ASSERT_FALSE(taken.has_value()) << year;
    EXPECT_EQ(taken.error().message,
              "the year " + std::to_string(year) +
                  " has no offer numbers: years 1000 to 9999 are numbered (is the clock right?)");
  }
  EXPECT_EQ(ReadAll(state.path() / NumbersFileName), "2026 5\n");
  EXPECT_EQ(Take(state.path(), 1000), "КП-1000-0001");
  EXPECT_EQ(Take(state.path(), 9999), "КП-9999-0001");
}

// A first line of 200 MB under a 400 MB limit of the address space (as the
// service may run) is refused, not read until memory runs out and then
// taken for an empty file that numbers from 1 again.
TEST(OfferNumbering, AHugeFirstLineUnderAMemoryLimitIsRefused) {
  const TempDir state;
  const std::filesystem::path file = state.Write(std::string(NumbersFileName), "2026 500");
  std::filesystem::resize_file(file, 200 << 20);  // the line goes on in NUL bytes, sparse on disk
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ends[0]);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves far more address space than this at start.
    const struct rlimit limit {400 << 20, 400 << 20};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      ::_exit(3);
    }
#endif
    const Result<std::string> taken = TakeOfferNumber(state.path(), "КП-", 2026);
    const std::string told = taken ? "taken " + *taken : taken.error().message;
    const bool written = ::write(ends[1], told.data(), told.size()) == static_cast<ssize_t>(told.size());
    ::_exit(written ? 0 : 2);
  }
  ::close(ends[1]);
  std::string told;
  char buffer[4096];
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;) {
    told.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(told.find("damaged: longer than"), std::string::npos) << told;
  EXPECT_EQ(std::filesystem::file_size(file), 200u << 20);
}

TEST(OfferNumbering, CountsAreReadBackAsTheyAreWritten) {
  const OfferCounts counts{{1000, 0}, {2026, 17}, {9999, MaxNumbersPerYear}};
  EXPECT_EQ(OfferCountsText(counts), "1000 0\n2026 17\n9999 99999999\n");
  const Result<OfferCounts> read = ReadOfferCounts(OfferCountsText(counts), "offer-numbers");
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, counts);
  EXPECT_EQ(OfferCountsText({}), "");
  // The longest file: every year at the cap.
  OfferCounts full;
  for (int year = FirstNumberedYear; year <= LastNumberedYear; ++year) {
    full[year] = MaxNumbersPerYear;
  }
  EXPECT_EQ(OfferCountsText(full).size(), NumbersFileLimit);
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
