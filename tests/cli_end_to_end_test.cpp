// markcalc-cli run as a process: what the shell user sees and the exit statuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "orders/batch.h"
#include "texts/version.h"
#include "temp_dir.h"

// Declared here because RunStreaming copies the test's own environment, entry by entry, into the
// child's.
extern char** environ;

namespace markcalc::cli {
namespace {

using orders::BatchLineLimit;
using orders::CsvReader;

// The exit status stays -1 when the run could not be started.
struct Finished {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs markcalc-cli. `feed` is asked for more input until it returns false;
// `consume` gets the standard output as it comes. `environment` entries
// ("NAME=value") replace those of the test's own environment.
// `redirect` may then replace the child's standard streams.
using Redirect = std::function<void(posix_spawn_file_actions_t*)>;

// Returns the child's exit status, 128 plus the signal number if a signal ended it, as a shell
// reports it, or -1 if the pipes or the spawn failed. Input is written on its own thread while
// this thread drains both outputs, so a child blocked on a full output pipe and a test blocked on
// a full input pipe cannot wait on each other.
int RunStreaming(const std::vector<std::string>& arguments, const std::function<bool(std::string&)>& feed,
                 const std::function<void(std::string_view)>& consume, std::string& errors,
                 const std::vector<std::string>& environment = {}, const Redirect& redirect = {}) {
  std::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
  int input[2], output[2], error[2];
  // O_CLOEXEC keeps the test's ends out of the child; the dup2 actions give the child fresh copies
  // on 0, 1 and 2, which do not carry the flag.
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, error[1], 2);
  // File actions run in the order added, so a redirect's open or close on 0 or 1 replaces the pipe
  // just put there.
  if (redirect) {
    redirect(&actions);
  }

  // argv[0] is the binary's own path; the vectors own the strings whose data() pointers go into
  // argv and envp, and both lists end with the null posix_spawn needs.
  std::vector<std::string> argumentStore{MARKCALC_CLI_PATH};
  argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentStore) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  // The given entries come first, then each inherited entry whose name none of them sets: with
  // {"LC_ALL=C"} the test's own LC_ALL is left out while PATH and the rest pass through.
  std::vector<std::string> environmentStore = environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The name is the text before the first '='; an entry with no '=' is taken whole.
    const std::string_view name = std::string_view(*entry).substr(0, std::string_view(*entry).find('='));
    if (std::none_of(environment.begin(), environment.end(),
                     [&](const std::string& own) { return own.starts_with(std::string(name) + "="); })) {
      environmentStore.emplace_back(*entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : environmentStore) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  pid_t child = -1;
  const int spawned = posix_spawn(&child, MARKCALC_CLI_PATH, &actions, nullptr, argv.data(), envp.data());
  // The parent closes the child's ends at once: while it held output[1] or error[1], the reads
  // below would never see end of file, and while it held input[0], writes would not fail after the
  // child exits.
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  close(error[1]);
  if (spawned != 0) {
    // On a failed spawn the remaining three ends are closed too, so no descriptor is left open
    // between runs.
    close(input[1]);
    close(output[0]);
    close(error[0]);
    ADD_FAILURE() << "cannot start " << MARKCALC_CLI_PATH;
    return -1;
  }

  // Feeds the child on its own thread; the captures by reference stay valid because the thread is
  // joined before the function returns.
  std::thread writer([&] {
    std::string chunk;
    bool open = true;
    // feed fills `chunk` and returns false when the input is done; a failed write also ends
    // feeding.
    while (open && feed(chunk)) {
      // write may take less than asked, so the loop writes the rest of the chunk from where it
      // stopped.
      for (std::size_t written = 0; written < chunk.size();) {
        const ssize_t count = write(input[1], chunk.data() + written, chunk.size() - written);
        // With SIGPIPE ignored, writing to a pipe whose reader is gone returns -1 instead of
        // ending the test process.
        if (count < 0) {
          open = false;  // the child closed its input
          break;
        }
        written += static_cast<std::size_t>(count);
      }
      chunk.clear();
    }
    // Closing the write end is what gives the child end of file on its input.
    close(input[1]);
  });

  pollfd readers[2] = {{output[0], POLLIN, 0}, {error[0], POLLIN, 0}};
  char buffer[65536];
  // Runs until both streams reach end of file; a finished stream's fd is set to -1, which poll
  // skips.
  for (int open = 2; open > 0;) {
    poll(readers, 2, -1);
    for (pollfd& reader : readers) {
      if (reader.fd >= 0 && reader.revents != 0) {
        const ssize_t count = read(reader.fd, buffer, sizeof buffer);
        // A read of 0 is end of file; a hang-up also sets revents, so each stream is read until
        // read reports nothing left.
        if (count <= 0) {
          close(reader.fd);
          reader.fd = -1;
          --open;
        } else if (reader.fd == output[0]) {
          consume(std::string_view(buffer, static_cast<std::size_t>(count)));
        } else {
          errors.append(buffer, static_cast<std::size_t>(count));
        }
      }
    }
  }
  // The writer is joined before waiting for the child, which by then has closed both of its
  // outputs.
  writer.join();
  int status = 0;
  waitpid(child, &status, 0);
  // Example: a child ended by SIGKILL, signal 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Hands over the whole input as one chunk on the first call and ends the input on the second; an
// empty input gives one empty write and then end of file.
Finished RunCli(const std::vector<std::string>& arguments, const std::string& input = "",
             const std::vector<std::string>& environment = {}, const Redirect& redirect = {}) {
  Finished finished;
  bool fed = false;
  finished.status = RunStreaming(
      arguments,
      [&](std::string& chunk) {
        chunk = input;
        // std::exchange returns the old false the first time, so this returns true once and false
        // ever after.
        return !std::exchange(fed, true);
      },
      [&](std::string_view out) { finished.out += out; }, finished.err, environment, redirect);
  return finished;
}

// Splits on LF only; a last line without one still counts, and a CR before an LF would stay in the
// line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// ---- Single orders -----------------------------------------------------------------

struct QuoteCase {
  // The arguments and the expected texts of one quote, amounts written with a comma.
  std::vector<std::string> arguments;
  std::string price1, price2, price3, weight, summary;
};

class Quotes : public ::testing::TestWithParam<QuoteCase> {};

// The comma separator is added to every case so the expected amounts hold whatever the test
// machine's locale. Captions are padded to twelve columns; after the four amounts come a blank
// line, the summary and another blank line, then a description that is only checked to be there.
TEST_P(Quotes, ShowTheWindowsResultsWithCaptions) {
  std::vector<std::string> arguments = GetParam().arguments;
  arguments.insert(arguments.end(), {"--decimal-separator", ","});
  const Finished finished = RunCli(arguments);
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.err, "");
  const std::string expected = "цена (руб)  " + GetParam().price1 + "\nцена (опт)  " + GetParam().price2 +
                               "\nстоимость   " + GetParam().price3 + "\nвес (кг)    " + GetParam().weight + "\n\n" +
                               GetParam().summary + "\n\n";
  // Only the prefix is compared, so the description's wording may change without failing these
  // cases.
  EXPECT_EQ(finished.out.substr(0, expected.size()), expected);
  EXPECT_GT(finished.out.size(), expected.size()) << "the description is missing";
  // The terminal output has LF line ends only, while the JSON memo below uses CRLF.
  EXPECT_EQ(finished.out.find('\r'), std::string::npos) << "the terminal gets LF line ends";
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, Quotes,
    ::testing::Values(
        QuoteCase{{"label", "--width", "289", "--height", "343", "--quantity", "1534", "--layouts", "17", "--material",
                   "photoluminescent", "--laminate"},
                  "500,97", "250,48", "384243,05", "136,85",
                  "Заказная маркировка (ФЛ-пленка, ламинат, 289х343мм) - 1534 шт. (17 макетов)"},
        // Leading zeros are dropped as the window drops them, also in the summary.
        QuoteCase{{"label", "--width", "0300", "--height", "200", "--quantity", "500", "--layouts", "003", "--material",
                   "1", "--laminate"},
                  "118,18", "104", "52000,96", "16,5",
                  "Заказная маркировка (СО-пленка, ламинат, 300х200мм) - 500 шт. (3 макета)"},
        QuoteCase{{"tape"}, "35", "35", "35", "0,01", "Заказная маркировочная лента (пленка, 50мм) - 1 метр"},
        QuoteCase{{"tape", "--width", "1000", "--length", "300", "--material", "photoluminescent", "--background",
                   "image"},
                  "5560", "3306,1", "991830", "225", "Заказная маркировочная лента (ФЛ-пленка, 1000мм) - 300 метров"},
        QuoteCase{{"tag"}, "118", "19", "1900", "1,25", "Бирка (пластик 2мм, 100х100мм) - 100 шт."},
        QuoteCase{{"tag", "--width", "300", "--height", "200", "--quantity", "50", "--material", "pvc-4", "--image",
                   "--grommet"},
                  "293", "191,1", "9555", "7,6", "Бирка (пластик 4мм, 300х200мм, текст, люверс) - 50 шт."},
        QuoteCase{{"stencil"}, "208,75", "208,75", "208,75", "0,03",
                  "Заказной трафарет (пластик 0.5мм, 250х250мм, изображение = 200х200мм)"},
        QuoteCase{{"stencil", "--picture-width", "600", "--picture-height", "400", "--material", "2"}, "885", "885",
                  "885", "0,38", "Заказной трафарет (пластик 2мм, 750х500мм, изображение = 600х400мм)"}));

// The JSON keys come in this fixed order, and the memo begins with the summary followed by a blank
// line in CRLF.
TEST(Quotes, JsonHoldsTheWindowsTexts) {
  const Finished finished = RunCli({"tape", "--width", "100", "--length", "200", "--material", "reflective",
                                 "--background", "1", "--json", "--decimal-separator", ","});
  ASSERT_EQ(finished.status, 0) << finished.err;
  const nlohmann::ordered_json result = nlohmann::ordered_json::parse(finished.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : result.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"price1", "price2", "price3", "weight", "subject", "summary", "memo"}));
  EXPECT_EQ(result["price1"], "190");
  EXPECT_EQ(result["price2"], "131,84");
  EXPECT_EQ(result["price3"], "26367");
  EXPECT_EQ(result["weight"], "8");
  EXPECT_EQ(result["subject"], "ЗАКАЗ МАРКИРОВОЧНОЙ ЛЕНТЫ");
  EXPECT_EQ(result["summary"], "Заказная маркировочная лента (СО-пленка, 100мм) - 200 метров");
  EXPECT_TRUE(result["memo"].get<std::string>().starts_with(result["summary"].get<std::string>() + "\r\n\r\n"));
}

struct FailedCase {
  std::vector<std::string> arguments;
  std::vector<std::string> messages;
};

class FailedChecks : public ::testing::TestWithParam<FailedCase> {};

// Failed checks give status 1: as text every message goes to the error stream, one per line in the
// calculator's order, and nothing to the output; with --json the same list is written as an
// "errors" array to the output and the error stream stays empty.
TEST_P(FailedChecks, ExitWithOneAndTheMessagesInOrder) {
  std::string lines;
  for (const std::string& message : GetParam().messages) {
    lines += message + "\n";
  }
  const Finished text = RunCli(GetParam().arguments);
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err, lines);

  std::vector<std::string> arguments = GetParam().arguments;
  arguments.push_back("--json");
  const Finished json = RunCli(arguments);
  EXPECT_EQ(json.status, 1);
  const nlohmann::json errors{{"errors", GetParam().messages}};
  // dump() with no indent is the compact form the program must write, followed by one LF.
  EXPECT_EQ(json.out, errors.dump() + "\n");
  EXPECT_EQ(json.err, "");
}

// Every failing check is reported, not only the first: the 9 by 9 tag with quantity 0 gives three
// messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedChecks,
    ::testing::Values(FailedCase{{"tag", "--width", "9", "--height", "9", "--quantity", "0"},
                               {"Ширина бирки не должна быть менее 10мм", "Высота бирки не должна быть менее 10мм",
                                "Укажите количество бирок"}},
                    FailedCase{{"stencil", "--picture-width", "50", "--picture-height", "700"},
                               {"сторона трафарета должна быть не менее 100мм",
                                "габариты трафарета должны быть не более 750 х 500 мм"}},
                    // A value the field takes but the calculator refuses is not a usage error.
                    FailedCase{{"label", "--width", "00000"}, {"Ширина маркировочного щитка не должна быть менее 10мм!"}},
                    FailedCase{{"label", "--quantity", "5", "--layouts", "6"},
                               {"Количество макетов не должно быть меньше общего количества маркировки"}},
                    FailedCase{{"tape", "--width", "9", "--length", "0"},
                               {"Ширина ленты не должна быть менее 10мм", "Укажите длину ленты"}}));

// ---- Usage errors ---------------------------------------------------------------------

struct UsageCase {
  std::vector<std::string> arguments;
  std::string named;  // what the message must name
};

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// A usage error exits with 2, writes nothing to the output, and names the option or value at fault
// on the error stream.
TEST_P(UsageErrors, ExitWithTwoAndNameTheProblem) {
  const Finished finished = RunCli(GetParam().arguments);
  EXPECT_EQ(finished.status, 2);
  EXPECT_EQ(finished.out, "");
  EXPECT_NE(finished.err.find(GetParam().named), std::string::npos) << finished.err;
}

// Edges covered: an empty or missing value, a sign, a leading space, a value too long for its
// field, an unknown name and a path that cannot be read, each refused before any pricing.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageErrors,
    ::testing::Values(UsageCase{{}, "subcommand"}, UsageCase{{"sticker"}, "sticker"},
                    UsageCase{{"sticker"}, "(label, tape, tag, stencil, batch, prices"},
                    UsageCase{{"label", "--colour", "red"}, "--colour"}, UsageCase{{"label", "--width", "12a"}, "--width"},
                    UsageCase{{"label", "--width=-5"}, "--width"}, UsageCase{{"label", "--width="}, "--width"},
                    UsageCase{{"label", "--width", " 12"}, "--width"}, UsageCase{{"label", "--width", "12345"}, "--width"},
                    UsageCase{{"label", "--quantity", "123456"}, "--quantity"},
                    UsageCase{{"tape", "--length", "1234567"}, "--length"},
                    UsageCase{{"label", "--material", "3"}, "--material"},
                    UsageCase{{"tag", "--material", "pvc-3"}, "--material"},
                    UsageCase{{"tape", "--background", "striped"}, "--background"},
                    UsageCase{{"stencil", "--width", "5"}, "--width"},
                    UsageCase{{"label", "--laminate=maybe"}, "--laminate"},
                    UsageCase{{"tag", "--decimal-separator", "1"}, "decimal"},
                    UsageCase{{"batch", "--format", "xml"}, "--format"},
                    UsageCase{{"batch", "/nonexistent/orders.jsonl"},
                              "cannot read /nonexistent/orders.jsonl: No such file or directory\n"},
                    UsageCase{{"batch", "/etc/passwd/orders.jsonl"}, "/etc/passwd/orders.jsonl: Not a directory\n"},
                    // Text that is not UTF-8 is refused by its option's name.
                    UsageCase{{"tag", "--material", "\xFF"}, "--material: not UTF-8 text\n"},
                    UsageCase{{"label", "--width", "1\xC0\xB1"}, "--width: not UTF-8 text\n"},
                    UsageCase{{"batch", "/"}, "directory"},
                    // A yes/no given an empty value is not ticked, nor given twice with two values.
                    UsageCase{{"label", "--laminate="}, "--laminate"},
                    UsageCase{{"tag", "--image=", "--grommet="}, "--image"},
                    UsageCase{{"tag", "--grommet", "--image="}, "--image"},
                    UsageCase{{"label", "--laminate", "--laminate=false"}, "--laminate"},
                    UsageCase{{"tag", "--grommet=1", "--grommet=0"}, "--grommet"},
                    // The decimal symbol is one printable character.
                    UsageCase{{"tag", "--decimal-separator", "\n"}, "decimal"},
                    UsageCase{{"tag", "--decimal-separator", ",\n"}, "decimal"},
                    UsageCase{{"tag", "--decimal-separator", "\x01"}, "decimal"},
                    UsageCase{{"tag", "--decimal-separator", "\t"}, "decimal"},
                    UsageCase{{"tag", "--decimal-separator", " "}, "decimal"},
                    UsageCase{{"tag", "--decimal-separator", "\xFF"}, "decimal"},
                    UsageCase{{"tag", "--decimal-separator", "\xD9"}, "decimal"},
                    UsageCase{{"tag", "--decimal-separator", "\xC2\x85"}, "decimal"},      // NEL
                    UsageCase{{"tag", "--decimal-separator", "\xE2\x80\xAE"}, "decimal"},  // right-to-left override
                    UsageCase{{"tag", "--decimal-separator", ",,"}, "decimal"},
                    UsageCase{{"batch", "--decimal-separator", "\r"}, "decimal"}));

// Repeating a yes/no is refused only when the values differ; true twice is accepted.
TEST(UsageErrors, TheSameYesNoGivenTwiceIsAccepted) {
  const Finished finished = RunCli({"label", "--laminate", "--laminate=true", "--json"});
  EXPECT_EQ(finished.status, 0) << finished.err;
}

// Help for the program and for two subcommands goes to the output with status 0.
TEST(Help, ExitsWithZero) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"label", "--help"}, {"batch", "--help"}}) {
    const Finished finished = RunCli(arguments);
    EXPECT_EQ(finished.status, 0);
    EXPECT_NE(finished.out.find("Usage"), std::string::npos) << finished.out;
  }
}

// /dev/full fails every write with "No space left on device" and a closed fd 1 fails them with a
// bad-descriptor error; in both cases help and version must exit 2 and explain on the error stream
// instead of reporting success.
TEST(Help, ToAnUnwritableOutputExitsWithTwo) {
  const std::vector<std::pair<std::string, Redirect>> outputs{
      {"/dev/full",
       [](posix_spawn_file_actions_t* actions) {
         posix_spawn_file_actions_addopen(actions, 1, "/dev/full", O_WRONLY, 0);
       }},
      {"closed", [](posix_spawn_file_actions_t* actions) { posix_spawn_file_actions_addclose(actions, 1); }},
  };
  for (const auto& [name, redirect] : outputs) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"tag", "--help"}, {"batch", "--help"}, {"--version"}}) {
      const Finished finished = RunCli(arguments, "", {}, redirect);
      // arguments.front() is the first argument of the run, named in the failure message.
      EXPECT_EQ(finished.status, 2) << name << " " << arguments.front();
      EXPECT_NE(finished.err, "") << name;
    }
  }
}

TEST(Version, PrintsTheProjectsVersionAndExitsWithZero) {
  const Finished finished = RunCli({"--version"});
  EXPECT_EQ(finished.status, 0);
  // The version line is the program name, the Version constant and LF, nothing else.
  EXPECT_EQ(finished.out, "markcalc-cli " + std::string(Version) + "\n");
  EXPECT_EQ(finished.err, "");
}

// ---- The locale's decimal symbol ------------------------------------------------------------

TEST(DecimalSeparator, DefaultsToTheLocales) {
  // Under the C locale the decimal symbol is a dot; the first 40 bytes also pin the key order and
  // the first two amounts.
  EXPECT_EQ(RunCli({"tag", "--json"}, "", {"LC_ALL=C"}).out.substr(0, 40), R"({"price1":"118","price2":"19","price3":")");
  EXPECT_NE(RunCli({"tag", "--json"}, "", {"LC_ALL=C"}).out.find(R"("weight":"1.25")"), std::string::npos);
  // A locale name that does not exist gives the same dot as C.
  EXPECT_NE(RunCli({"tag", "--json"}, "", {"LC_ALL=no_SUCH.locale"}).out.find(R"("weight":"1.25")"), std::string::npos);

  // The ru_RU.UTF-8 locale is built into the test's temporary folder with localedef, and LOCPATH
  // below points the C library at it, so the test needs no system-wide locale.
  const std::filesystem::path locales = std::filesystem::path(::testing::TempDir()) / "markcalc-cli-locales";
  std::filesystem::create_directories(locales);
  const std::string build = "localedef -i ru_RU -f UTF-8 '" + (locales / "ru_RU.UTF-8").string() + "' 2>/dev/null";
  // Where localedef is missing or fails, the rest of the test is skipped.
  if (std::system(build.c_str()) != 0) {
    GTEST_SKIP() << "cannot build the ru_RU.UTF-8 locale here";
  }
  // Some locales write a decimal symbol of their own, such as the Arabic one.
  EXPECT_NE(RunCli({"tag", "--json", "--decimal-separator", "\xD9\xAB"}).out.find("\"weight\":\"1\xD9\xAB" "25\""),
            std::string::npos);

  const std::vector<std::string> russian{"LOCPATH=" + locales.string(), "LC_ALL=ru_RU.UTF-8"};
  // The Russian locale's decimal symbol, a comma, becomes the default.
  EXPECT_NE(RunCli({"tag", "--json"}, "", russian).out.find(R"("weight":"1,25")"), std::string::npos);
  // --decimal-separator takes precedence over the locale.
  EXPECT_NE(RunCli({"tag", "--json", "--decimal-separator", "."}, "", russian).out.find(R"("weight":"1.25")"),
            std::string::npos);
}

// ---- Batches ------------------------------------------------------------------------------

TEST(JsonLinesBatch, AnswersEveryLineInOrder) {
  // The line is longer than BatchLineLimit; its answer is an error and reading goes on with the
  // next line.
  const std::string longLine = "{\"product\":\"label\",\"x\":\"" + std::string(BatchLineLimit + 10, 'x') + "\"}";
  // Each input line and a key its answer must hold: "errors" where the calculator's checks fail,
  // "error" where the line cannot be read as an order, including an empty line, text that is not
  // JSON, invalid UTF-8, a key the product does not take and an overlong line. A CR before the LF
  // is allowed.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({"product":"label","width":289,"height":"343","quantity":1534,"layouts":17,"material":"photoluminescent","laminate":true})",
       "price1"},
      {R"({"product":"tag","width":5})" "\r", "errors"},
      {"", "error"},
      {"not json", "error"},
      {"{\"product\":\"tag\",\"width\":\"\xFF\xFE\"}", "error"},
      {R"({"product":"tape","height":3})", "error"},
      {longLine, "error"},
      {R"({"product":"stencil","picture_width":"080"})", "price1"},
  };
  std::string input;
  for (const auto& [line, kind] : cases) {
    input += line + "\n";
  }
  // The last line has no LF yet must still be answered.
  input.pop_back();  // the last line without its line end
  const Finished finished = RunCli({"batch", "--decimal-separator", ","}, input);
  EXPECT_EQ(finished.status, 0) << finished.err;
  EXPECT_EQ(finished.err, "");
  const std::vector<std::string> lines = SplitLines(finished.out);
  // One answer per input line, so answer i belongs to case i.
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    nlohmann::json result;
    ASSERT_NO_THROW(result = nlohmann::json::parse(lines[i])) << "line " << i << " is not valid JSON: " << lines[i];
    EXPECT_TRUE(result.contains(cases[i].second)) << "line " << i << ": " << lines[i];
  }
  EXPECT_EQ(nlohmann::json::parse(lines[0])["price3"], "384243,05");
  // picture_width "080" reads as 80; the summary shows the stencil at 100x250 mm with its 80x200
  // mm picture.
  EXPECT_EQ(nlohmann::json::parse(lines[7])["summary"],
            "Заказной трафарет (пластик 0.5мм, 100х250мм, изображение = 80х200мм)");
}

TEST(JsonLinesBatch, ReadsAFileOrStandardInputAlike) {
  const std::string orders = "{\"product\":\"tag\"}\n{\"product\":\"stencil\",\"material\":\"pet\"}\n";
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "markcalc-cli-orders.jsonl";
  // The temporary stream is flushed and closed at the end of this statement, before the run.
  std::ofstream(file) << orders;
  const Finished fromFile = RunCli({"batch", file.string(), "--decimal-separator", ","});
  EXPECT_EQ(fromFile.status, 0);
  EXPECT_EQ(SplitLines(fromFile.out).size(), 2U);
  // "-" and no file argument both read standard input and must give the file's answers byte for
  // byte.
  EXPECT_EQ(RunCli({"batch", "-", "--decimal-separator", ","}, orders).out, fromFile.out);
  EXPECT_EQ(RunCli({"batch", "--decimal-separator", ","}, orders).out, fromFile.out);
}

TEST(JsonLinesBatch, AnswersEachLineBeforeTheNextArrives) {
  // The feeder sends a line only once the previous one is answered: a batch
  // that held its answers back would never finish.
  std::mutex mutex;
  std::condition_variable answered;
  int sent = 0;
  int answers = 0;
  std::string errors;
  const int status = RunStreaming(
      {"batch"},
      [&](std::string& chunk) {
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return answers == sent; });
        chunk = "{\"product\":\"tag\"}\n";
        return ++sent <= 3;
      },
      [&](std::string_view out) {
        std::lock_guard lock(mutex);
        // Chunks may split lines, so counting LFs counts whole answers; the notify wakes the
        // feeder waiting above.
        answers += static_cast<int>(std::count(out.begin(), out.end(), '\n'));
        answered.notify_all();
      },
      errors);
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(answers, 3);
}

TEST(JsonLinesBatch, LargeBatchThroughAPipe) {
  // 200000 lines are sent in chunks of 1000, cycling through five kinds of line, while the answers
  // are read in step; each answer is checked to start as its line's kind requires.
  constexpr int LineCount = 200000;
  const std::vector<std::pair<std::string, std::string_view>> cycle{
      {R"({"product":"label","width":289,"quantity":1534,"layouts":17,"material":2,"laminate":true})", "{\"price1\""},
      {R"({"product":"tape","length":"000300"})", "{\"price1\""},
      {R"({"product":"tag","width":5})", "{\"errors\""},
      {"{bad", "{\"error\""},
      {R"({"product":"stencil","picture_width":600})", "{\"price1\""},
  };
  int fed = 0;
  int answered = 0;
  int misplaced = 0;
  std::string partial;
  std::string errors;
  const int status = RunStreaming(
      {"batch", "--decimal-separator", ","},
      [&](std::string& chunk) {
        // The chunk grows up to 1000 lines; once fed reaches LineCount it stays empty, and the
        // false return ends the input.
        for (int i = 0; i < 1000 && fed < LineCount; ++i, ++fed) {
          chunk += cycle[static_cast<std::size_t>(fed) % cycle.size()].first + "\n";
        }
        return !chunk.empty();
      },
      [&](std::string_view out) {
        // `partial` keeps an answer split between chunks until its LF arrives; whole lines are
        // checked and then erased.
        partial += out;
        std::size_t start = 0;
        for (std::size_t end; (end = partial.find('\n', start)) != std::string::npos; start = end + 1) {
          const std::string_view line(partial.data() + start, end - start);
          // Answer number `answered` must start with the prefix expected for line number
          // `answered`, so a lost, extra or reordered answer shows up as misplaced.
          misplaced += line.starts_with(cycle[static_cast<std::size_t>(answered) % cycle.size()].second) ? 0 : 1;
          ++answered;
        }
        partial.erase(0, start);
      },
      errors);
  EXPECT_EQ(status, 0) << errors;
  EXPECT_EQ(answered, LineCount);
  EXPECT_EQ(misplaced, 0);
  // Nothing left over: the last answer ended with its LF.
  EXPECT_EQ(partial, "");
}

// Reads the program's CSV with the program's own CsvReader and the same line limit, so a quoted
// cell holding CRLF, such as the memo, comes back as one field; reading stops at the first status
// that is not a record.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
  std::istringstream input(text);
  CsvReader reader(*input.rdbuf(), BatchLineLimit);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  while (reader.Next(fields) == CsvReader::Status::Record) {
    records.push_back(fields);
  }
  return records;
}

// The output has a header and one row per input row, each with the nine input columns echoed and
// eight result columns after them, seventeen in all, even for rows with too few or too many cells.
TEST(CsvBatch, RowsKeepTheirColumnsAndCarryTheirErrors) {
  const std::string input =
      "product,width,height,quantity,layouts,material,laminate,picture_width,picture_height\r\n"
      "label,289,343,1534,17,photoluminescent,true,,\r\n"
      "stencil,,,,,pvc-0.5,,300,150\r\n"
      "tag,5,,,,,,,\r\n"
      "label,1,2\r\n"
      "label,1,2,3,4,5,6,7,8,9\r\n"
      "sticker,,,,,,,,\r\n"
      "\"label\",\"0300\",200,500,3,1,1,,\r\n"
      "label,12a,,,,,,,\r\n"
      "label,\"12\"3,,,,,,,\r\n"
      "tape,,,,,,,,\n";
  const Finished finished = RunCli({"batch", "--format", "csv", "--decimal-separator", ","}, input);
  EXPECT_EQ(finished.status, 0) << finished.err;
  const std::vector<std::vector<std::string>> records = ReadCsv(finished.out);
  // Eleven records: the header and one for each of the ten input rows.
  ASSERT_EQ(records.size(), 11U);
  const std::vector<std::string> header{"product", "width",  "height", "quantity", "layouts", "material",
                                        "laminate", "picture_width", "picture_height", "price1", "price2", "price3",
                                        "weight", "subject", "summary", "memo", "errors"};
  EXPECT_EQ(records[0], header);
  for (const std::vector<std::string>& record : records) {
    ASSERT_EQ(record.size(), header.size());
  }
  // The result columns start after the nine input columns, so price1 is column 9 and errors column
  // 16.
  constexpr std::size_t Price1 = 9, Price3 = 11, Weight = 12, Summary = 14, Memo = 15, Errors = 16;
  EXPECT_EQ(records[1][Price3], "384243,05");
  EXPECT_EQ(records[1][Weight], "136,85");
  EXPECT_EQ(records[1][Errors], "");
  EXPECT_TRUE(records[1][Memo].starts_with(records[1][Summary] + "\r\n\r\n"));
  EXPECT_EQ(records[2][Price1], "216,15");
  EXPECT_EQ(records[3][Price1], "");
  EXPECT_EQ(records[3][Errors], "Ширина бирки не должна быть менее 10мм");
  EXPECT_EQ(records[4][2], "2");  // the cells read come back, padded to the header
  EXPECT_EQ(records[4][3], "");
  // "label,1,2" has 3 fields and the next row 10, and each error names the count found.
  EXPECT_NE(records[4][Errors].find("3 fields"), std::string::npos) << records[4][Errors];
  EXPECT_NE(records[5][Errors].find("10 fields"), std::string::npos) << records[5][Errors];
  EXPECT_NE(records[6][Errors].find("unknown product"), std::string::npos) << records[6][Errors];
  // The cell comes back as read, "0300" keeping its zero but not its quotes, while the summary
  // uses 300.
  EXPECT_EQ(records[7][1], "0300");
  EXPECT_EQ(records[7][Summary], "Заказная маркировка (СО-пленка, ламинат, 300х200мм) - 500 шт. (3 макета)");
  EXPECT_NE(records[8][Errors].find("width:"), std::string::npos) << records[8][Errors];
  // A quote followed by more text inside a cell makes the row malformed, reported in that row
  // alone.
  EXPECT_NE(records[9][Errors].find("malformed"), std::string::npos) << records[9][Errors];
  // The last row ends with LF alone; a tape with every cell empty is priced at the defaults, 35 as
  // in the tape worked example.
  EXPECT_EQ(records[10][Price1], "35");
}

// A bad header stops the batch before any row: exit 2, nothing on the output, the problem named.
// Cases: an unknown column, no product column, a column given twice, a hyphen where the column
// name takes an underscore, and an unclosed quote.
TEST(CsvBatch, HeaderMustNameTheProductAndKnownColumns) {
  for (const auto& [input, named] : std::vector<std::pair<std::string, std::string>>{
           {"product,colour\nlabel,red\n", "colour"},
           {"width\n50\n", "product"},
           {"product,width,width\nlabel,1,2\n", "twice"},
           {"product,picture-width\nstencil,80\n", "picture-width"},
           {"\"product\n", "header"}}) {
    const Finished finished = RunCli({"batch", "--format", "csv"}, input);
    EXPECT_EQ(finished.status, 2) << input;
    EXPECT_EQ(finished.out, "") << input;
    EXPECT_NE(finished.err.find(named), std::string::npos) << finished.err;
  }
  // A UTF-8 byte order mark before the header is dropped, so "product" is still found.
  const Finished bom = RunCli({"batch", "--format", "csv"}, "\xEF\xBB\xBFproduct\ntag\n");
  EXPECT_EQ(bom.status, 0) << bom.err;
  EXPECT_EQ(ReadCsv(bom.out).size(), 2U);
}

// A semicolon header gets exit 2 and a message naming the ';' found and asking for commas.
TEST(CsvBatch, SemicolonSeparatedHeaderIsToldToUseCommas) {
  const Finished finished = RunCli({"batch", "--format", "csv"}, "product;width\nlabel;50\n");
  EXPECT_EQ(finished.status, 2);
  EXPECT_EQ(finished.out, "");
  EXPECT_NE(finished.err.find("comma"), std::string::npos) << finished.err;
  EXPECT_NE(finished.err.find("';'"), std::string::npos) << finished.err;
}

// The mark is dropped before a quoted header as before a plain one.
TEST(CsvBatch, ByteOrderMarkBeforeAQuotedHeaderIsDropped) {
  for (const std::string header : {"\xEF\xBB\xBF\"product\",\"width\"\r\n", "\xEF\xBB\xBF" "product,width\r\n"}) {
    const Finished finished = RunCli({"batch", "--format", "csv"}, header + "tag,50\r\n");
    EXPECT_EQ(finished.status, 0) << finished.err;
    const std::vector<std::vector<std::string>> records = ReadCsv(finished.out);
    ASSERT_EQ(records.size(), 2U) << finished.out;
    EXPECT_EQ(records[0][0], "product");
    // With only product and width as input columns, column 2 is price1; a 50 mm tag costs 111.
    EXPECT_EQ(records[1][2], "111") << "price1";
  }
}

// The record becomes one error row, the lines inside the long quoted cell are not read as orders,
// and the tag row after the closing quote is answered.
TEST(CsvBatch, AnOverlongRecordIsOneErrorRowAndReadingGoesOnAfterItsEnd) {
  // The long cell holds line breaks and, after them, what would read as orders.
  const std::string cell = std::string(BatchLineLimit, 'x') + "\nlabel,99999\nlabel,99999\n";
  // The cell is BatchLineLimit bytes of x and two lines more.
  const std::string input = "product,quantity\nlabel,\"" + cell + "\"\ntag,50\n";
  const Finished finished = RunCli({"batch", "--format", "csv"}, input);
  EXPECT_EQ(finished.status, 0) << finished.err;
  const std::vector<std::vector<std::string>> records = ReadCsv(finished.out);
  ASSERT_EQ(records.size(), 3U);
  // The error is in the last column, errors.
  EXPECT_NE(records[1].back().find("longer than"), std::string::npos) << records[1].back();
  EXPECT_EQ(records[2][0], "tag");
  EXPECT_EQ(records[2][1], "50");
}

// A CR with no LF after it ends a line in both formats.
TEST(Batches, CarriageReturnAloneEndsALine) {
  const Finished jsonl = RunCli({"batch"}, "{\"product\":\"tag\"}\r{\"product\":\"stencil\"}\r");
  EXPECT_EQ(jsonl.status, 0) << jsonl.err;
  const std::vector<std::string> answers = SplitLines(jsonl.out);
  ASSERT_EQ(answers.size(), 2U) << jsonl.out;
  EXPECT_TRUE(answers[0].starts_with("{\"price1\"")) << answers[0];
  EXPECT_TRUE(answers[1].starts_with("{\"price1\"")) << answers[1];

  const Finished csv = RunCli({"batch", "--format", "csv"}, "product,width\rtag,50\rtape,\r");
  EXPECT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::vector<std::string>> records = ReadCsv(csv.out);
  ASSERT_EQ(records.size(), 3U) << csv.out;
  // Columns are product, width, price1: the 50 mm tag gives 111 and the tape with an empty width
  // 35.
  EXPECT_EQ(records[1][2], "111");
  EXPECT_EQ(records[2][2], "35");
}

// ---- Input that cannot be read ----------------------------------------------------------------

struct UnreadableCase {
  // `name` becomes the test's name through the generator given to INSTANTIATE_TEST_SUITE_P.
  std::string name;
  std::vector<std::string> arguments;
  Redirect input;
};

class UnreadableInput : public ::testing::TestWithParam<UnreadableCase> {};

// Both formats must stop with exit 2 and say "cannot read" on the error stream.
TEST_P(UnreadableInput, EndsTheBatchWithAMessageAndTwo) {
  for (const std::string format : {"jsonl", "csv"}) {
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--format", format});
    const Finished finished = RunCli(arguments, "", {}, GetParam().input);
    EXPECT_EQ(finished.status, 2) << format << ": " << finished.err;
    EXPECT_NE(finished.err.find("cannot read"), std::string::npos) << format << ": " << finished.err;
  }
}

// Three ways input fails: no fd 0 at all, a directory open as fd 0 so reads fail, and a file
// argument whose reading fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableInput,
    ::testing::Values(
        UnreadableCase{"ClosedStandardInput", {"batch"},
                       [](posix_spawn_file_actions_t* actions) { posix_spawn_file_actions_addclose(actions, 0); }},
        UnreadableCase{"DirectoryOnStandardInput", {"batch"},
                       [](posix_spawn_file_actions_t* actions) {
                         posix_spawn_file_actions_addopen(actions, 0, "/", O_RDONLY | O_DIRECTORY, 0);
                       }},
        UnreadableCase{"FileThatFailsToRead", {"batch", "/proc/self/mem"}, {}}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });

// The child reads its orders from one end of a socket pair; when the test closes the other end
// with data left unread on it, the child's next read fails with a reset instead of end of file.
TEST(UnreadableInput, AResetSocketKeepsTheAnswersAlreadyWritten) {
  const std::vector<std::pair<std::string, std::string>> formats{
      {"jsonl", "{\"product\":\"tag\"}\n{\"product\":\"tape\"}\n"}, {"csv", "product\ntag\ntape\n"}};
  for (const auto& [format, orders] : formats) {
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // Both orders are in the socket before the child starts.
    ASSERT_EQ(write(ends[1], orders.data(), orders.size()), static_cast<ssize_t>(orders.size()));
    // Unread data on our end makes closing it a reset for the reader.
    ASSERT_EQ(write(ends[0], "x", 1), 1);
    std::string out, err;
    const int status = RunStreaming(
        {"batch", "--format", format}, [](std::string&) { return false; },
        [&](std::string_view chunk) {
          out += chunk;
          // The tape's answer is the last before the reset.
          if (out.find("ЗАКАЗ МАРКИРОВОЧНОЙ ЛЕНТЫ") != std::string::npos && out.ends_with('\n') && ends[1] >= 0) {
            close(std::exchange(ends[1], -1));
          }
        },
        err, {}, [&](posix_spawn_file_actions_t* actions) { posix_spawn_file_actions_adddup2(actions, ends[0], 0); });
    // The child had its own copy of this end; the test closes its own after the run.
    close(ends[0]);
    if (ends[1] >= 0) {
      close(ends[1]);
    }
    EXPECT_EQ(status, 2) << format << ": " << err;
    EXPECT_NE(err.find("cannot read"), std::string::npos) << format << ": " << err;
    // Expected counts: two answer lines for JSON Lines, and for CSV the header and two rows,
    // three.
    EXPECT_EQ(format == "csv" ? ReadCsv(out).size() : SplitLines(out).size(), 3U - (format == "csv" ? 0 : 1)) << out;
  }
}

// ---- Price files ----------------------------------------------------------------

using Folder = markcalc::testing::TempDir;

// A private configuration: the user's and the system's folders, empty at first.
struct Configuration {
  // Each Configuration owns a fresh temporary folder; XDG_CONFIG_HOME points at `user`,
  // XDG_CONFIG_DIRS lists a folder that does not exist and then `system`, and HOME points at the
  // folder too, so the search looks here and not in the machine's own configuration.
  Folder directory;
  std::filesystem::path user = directory.path() / "user";
  std::filesystem::path system = directory.path() / "system";
  std::vector<std::string> Environment() const {
    return {"XDG_CONFIG_HOME=" + user.string(), "XDG_CONFIG_DIRS=/nonexistent:" + system.string(),
            "HOME=" + directory.path().string()};
  }
};

// Worked numbers: the default tag's price1 is 118 with the built-in list and 218, 168 and 138 with
// order fees of 200, 150 and 120, so it is 18 plus the order fee, and 118 matches a fee of 100.
// The error stream names the file in force each time.
TEST(PriceFiles, TheUsersFileComesFirstThenTheSystemsThenTheBuiltInList) {
  const Configuration configuration;
  const Finished builtIn = RunCli({"tag", "--json"}, "", configuration.Environment());
  EXPECT_EQ(builtIn.status, 0);
  EXPECT_EQ(builtIn.err, "");
  EXPECT_EQ(nlohmann::json::parse(builtIn.out)["price1"], "118");

  const std::filesystem::path systemFile =
      configuration.directory.Write("system/markcalc/prices.toml", "[tag]\norder_fee = 200\n");
  const Finished system = RunCli({"tag", "--json"}, "", configuration.Environment());
  EXPECT_EQ(nlohmann::json::parse(system.out)["price1"], "218");
  // The system file is found under system/markcalc/prices.toml, and its path is reported on the
  // error stream.
  EXPECT_EQ(system.err, "prices: " + systemFile.string() + "\n");

  const std::filesystem::path userFile = configuration.directory.Write(
      "user/markcalc/prices.toml", "name = \"Декабрь\"\nvalid_from = 2026-12-15\n[tag]\norder_fee = 150\n");
  const Finished user = RunCli({"tag", "--json"}, "", configuration.Environment());
  EXPECT_EQ(nlohmann::json::parse(user.out)["price1"], "168");
  // A file's name and valid_from are added to that report when given.
  EXPECT_EQ(user.err, "prices: " + userFile.string() + " (\"Декабрь\", valid from 2026-12-15)\n");

  // --prices beats them all, and batch lines gain no keys.
  const std::filesystem::path given = configuration.directory.Write("given.toml", "[tag]\norder_fee = 120\n");
  const Finished batch =
      RunCli({"batch", "--prices", given.string()}, "{\"product\": \"tag\"}\n", configuration.Environment());
  EXPECT_EQ(batch.status, 0) << batch.err;
  const nlohmann::json line = nlohmann::json::parse(batch.out);
  EXPECT_EQ(line["price1"], "138");
  // Seven keys: the price file adds nothing to the batch answer.
  EXPECT_EQ(line.size(), 7U);

  // A broken file is refused, never passed over for the next one.
  configuration.directory.Write("user/markcalc/prices.toml", "[tag]\norder_fee = -150\n");
  const Finished broken = RunCli({"tag"}, "", configuration.Environment());
  EXPECT_EQ(broken.status, 2);
  EXPECT_EQ(broken.out, "");
  EXPECT_EQ(broken.err, userFile.string() + ":2: tag.order_fee: must not be negative\n"
                        "the price list was refused; nothing is priced from it\n");
}

TEST(PriceFiles, EveryQuotingCommandTakesPricesAndRefusesABadFile) {
  const Folder directory;
  const std::string bad = directory.Write("bad.toml", "[label]\nlayuot_fee = 3\n").string();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"label"}, {"tape"}, {"tag", "--json"}, {"stencil"}, {"batch"},
        {"batch", "--format", "csv"}, {"prices"}}) {
    std::vector<std::string> arguments = command;
    arguments.insert(arguments.end(), {"--prices", bad});
    const Finished finished = RunCli(arguments, "{\"product\": \"tag\"}\n");
    EXPECT_EQ(finished.status, 2) << command[0];
    EXPECT_EQ(finished.out, "") << command[0];
    EXPECT_NE(finished.err.find(bad + ":2: label.layuot_fee: unknown key"), std::string::npos) << finished.err;
  }
  // A missing file named by --prices is refused with the system's reason.
  const Finished missing = RunCli({"stencil", "--prices", directory.path().string() + "/missing.toml"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("missing.toml: cannot read: No such file or directory"), std::string::npos);
}

// "prices" writes the list in force as TOML to the output and names its source on the error
// stream; "--check" only validates, writing nothing to the output.
TEST(PriceFiles, PricesWritesTheListInForceAndCheckValidates) {
  const Configuration configuration;
  const Finished builtIn = RunCli({"prices"}, "", configuration.Environment());
  EXPECT_EQ(builtIn.status, 0);
  EXPECT_EQ(builtIn.err, "prices in force: built-in price list\n");
  // Each value is followed by a space on its line, so the finds pin the value and what follows it.
  EXPECT_NE(builtIn.out.find("[stencil.material.\"pvc-0.5\"]\nsheet_price_per_m2 = 300 "), std::string::npos);

  // The list written must itself read back as valid.
  const std::string written = configuration.directory.Write("written.toml", builtIn.out).string();
  const Finished valid = RunCli({"prices", "--check", written});
  EXPECT_EQ(valid.status, 0);
  EXPECT_EQ(valid.out, "");
  EXPECT_EQ(valid.err, written + ": a valid price list\n");

  const std::string changed = configuration.directory
                                .Write("changed.toml",
                                       "name = \"Январь\"\n[tape]\nfee_per_metre = 12.5\n"
                                       "[shop]\nname = \"ИП Петров\"\n[offer]\nvat = \"none\"\nvalid_days = 5\n")
                                .string();
  // The given file's name shows in the source line, and its values and its shop and offer tables
  // show in the list written.
  const Finished inForce = RunCli({"prices", "--prices", changed}, "", configuration.Environment());
  EXPECT_EQ(inForce.status, 0);
  EXPECT_EQ(inForce.err, "prices in force: " + changed + " (\"Январь\")\n");
  EXPECT_NE(inForce.out.find("name = \"Январь\""), std::string::npos);
  EXPECT_NE(inForce.out.find("fee_per_metre = 12.5 "), std::string::npos);
  EXPECT_NE(inForce.out.find("[shop]\nname = \"ИП Петров\" "), std::string::npos) << inForce.out;
  EXPECT_NE(inForce.out.find("\nvat = \"none\" "), std::string::npos);
  EXPECT_NE(inForce.out.find("\nvalid_days = 5 "), std::string::npos);

  // The file written is the list in force again, the seller and terms included.
  const std::string rewritten = configuration.directory.Write("rewritten.toml", inForce.out).string();
  // Writing from the rewritten file gives the same text again: the output reads back to itself.
  const Finished again = RunCli({"prices", "--prices", rewritten}, "", configuration.Environment());
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, inForce.out);

  // Three errors in one file, one per section, are all reported in file order with their line
  // numbers, 2, 4 and 6.
  const std::string invalid =
      configuration.directory
          .Write("invalid.toml", "[tag]\nmax_discount_percent = 120\n[offer]\nvat = \"exempt\"\n[shop]\ninn = \"12\"\n")
          .string();
  const Finished refused = RunCli({"prices", "--check", invalid});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, invalid +
                             ":2: tag.max_discount_percent: must be from 0 to 99 (a percentage: at 100 every order "
                             "would be priced at 0,00)\n" +
                             invalid +
                             ":4: offer.vat: must be \"included\", \"added\" or \"none\"\n" + invalid +
                             ":6: shop.inn: must be 10 digits (an organisation's ИНН) or 12 (an entrepreneur's), "
                             "or empty\n");
}

// Files that are there as names but give no price list: each is refused by
// every door a list comes in by, and the search never passes over one for
// the next list. A quarter of a million levels overflowed the parser's stack;
// a named pipe held the program up for ever; a dangling or looping link, as a
// user's file, was passed over for the system's list.
TEST(PriceFiles, WhatIsNoReadablePriceFileIsRefusedByEveryDoor) {
  struct Case {
    std::string what;
    std::function<void(const std::filesystem::path&)> make;
    std::string message;  // after "FILE"
  };
  // Writes the text as bytes, with no line-end translation.
  const auto write = [](std::string text) {
    return [text](const std::filesystem::path& path) { std::ofstream(path, std::ios::binary) << text; };
  };
  const auto Repeated = [](std::string_view part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += part;
    }
    return text;
  };
  // dots(n) is a key of n parts, "a.a.a" for 3; 250000 parts is far past the limit of 16.
  const auto dots = [](std::size_t parts) {
    std::string key = "a";
    for (std::size_t i = 1; i < parts; ++i) {
      key += ".a";
    }
    return key;
  };
  const Case cases[] = {
      {"deep key", write(dots(250000) + " = 1\n"),
       ":1: the key has more than 16 dotted parts (a price file nests at most 16 levels)"},
      {"deep header", write("[" + dots(250000) + "]\n"),
       ":1: the table header has more than 16 dotted parts (a price file nests at most 16 levels)"},
      {"deep inline tables", write("[tag]\norder_fee = " + Repeated("{a = ", 100000) + "1" + std::string(100000, '}') + "\n"),
       ":2: inline tables or arrays nested more than 16 deep (a price file nests at most 16 levels)"},
      {"named pipe", [](const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       ": cannot read: it is a named pipe (FIFO), not a regular file"},
      {"dangling link",
       [](const std::filesystem::path& path) { std::filesystem::create_symlink(path.parent_path() / "gone.toml", path); },
       ": cannot read: a symbolic link to "},
      {"loop of links",
       [](const std::filesystem::path& path) {
         std::filesystem::create_symlink(path.parent_path() / "other.toml", path);
         std::filesystem::create_symlink(path, path.parent_path() / "other.toml");
       },
       ": cannot read: Too many levels of symbolic links"},
      {"directory", [](const std::filesystem::path& path) { std::filesystem::create_directories(path); },
       ": cannot read: it is a directory"},
  };
  // Each case gets a fresh configuration with a valid system file, so passing over a bad user file
  // for it would show up as exit 0 and a price.
  for (const Case& item : cases) {
    const Configuration configuration;
    configuration.directory.Write("system/markcalc/prices.toml", "[tag]\norder_fee = 200\n");
    const std::filesystem::path given = configuration.directory.path() / "given.toml";
    const std::filesystem::path found = configuration.user / "markcalc" / "prices.toml";
    std::filesystem::create_directories(found.parent_path());
    // The same bad thing is made at the path given by option and at the user's searched path.
    item.make(given);
    item.make(found);
    // Three ways name the file by option and two reach the user's file by search; each must refuse
    // it.
    for (const auto& [file, arguments] :
         {std::pair{given, std::vector<std::string>{"prices", "--check", given.string()}},
          std::pair{given, std::vector<std::string>{"tag", "--prices", given.string()}},
          std::pair{given, std::vector<std::string>{"batch", "--prices", given.string()}},
          std::pair{found, std::vector<std::string>{"tag"}}, std::pair{found, std::vector<std::string>{"prices"}}}) {
      // Every run gets one tag order as input, which only the batch commands read.
      const Finished finished = RunCli(arguments, "{\"product\": \"tag\"}\n", configuration.Environment());
      EXPECT_EQ(finished.status, 2) << item.what << ": " << arguments[0];
      EXPECT_EQ(finished.out, "") << item.what;
      // rfind at position 0 checks that the error stream starts with the path followed by the
      // message.
      EXPECT_EQ(finished.err.rfind(file.string() + item.message, 0), 0U) << item.what << ": " << finished.err;
    }
  }
}

TEST(PriceFiles, AnEmptyFileNameIsRefused) {
  const Configuration configuration;
  const std::string empty = "\"\": cannot read: the file name is empty";
  // An empty name is refused with its own message; "--prices=" with nothing after the sign is
  // refused as a usage error naming the option.
  for (const auto& [arguments, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"prices", "--check", ""}, empty},
           {{"prices", "--prices", ""}, empty},
           {{"tag", "--prices", ""}, empty},
           {{"batch", "--prices", ""}, empty},
           {{"batch", "--prices="}, "--prices"},
       }) {
    const Finished finished = RunCli(arguments, "{\"product\": \"tag\"}\n", configuration.Environment());
    EXPECT_EQ(finished.status, 2) << arguments[0];
    EXPECT_EQ(finished.out, "") << arguments[0];
    EXPECT_NE(finished.err.find(message), std::string::npos) << finished.err;
  }
}

// --breaks reads its value as every other yes/no does.
TEST(PriceBreaks, BreaksTakesTheValuesOfAYesNo) {
  struct Case {
    std::string argument;
    int status;
    bool table;
  };
  // true, 1, false, 0 and an upper-case FALSE are accepted; no, off, other words and an empty
  // value are refused with exit 2.
  const Case cases[] = {
      {"--breaks", 0, true},         {"--breaks=true", 0, true}, {"--breaks=1", 0, true},
      {"--breaks=false", 0, false},  {"--breaks=0", 0, false},   {"--breaks=FALSE", 0, false},
      {"--breaks=no", 2, false},     {"--breaks=off", 2, false}, {"--breaks=xyz", 2, false},
      {"--breaks=", 2, false},
  };
  for (const Case& item : cases) {
    const Finished finished = RunCli({"tag", "--json", item.argument});
    EXPECT_EQ(finished.status, item.status) << item.argument << ": " << finished.err;
    if (item.status == 0) {
      // An accepted value decides whether the table is there; a refused one must name --breaks.
      EXPECT_EQ(nlohmann::json::parse(finished.out).contains("breaks"), item.table) << item.argument;
    } else {
      EXPECT_NE(finished.err.find("--breaks"), std::string::npos) << finished.err;
    }
  }
}

// Standard output on a full disk: every command fails with the system's reason.
TEST(Output, AFullDiskFailsEveryCommandWithTheReason) {
  const Redirect full = [](posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_addopen(actions, 1, "/dev/full", O_WRONLY, 0);
  };
  // Each command is run with the input it needs, so the failure comes from writing the answer, not
  // from missing input.
  const std::vector<std::pair<std::vector<std::string>, std::string>> commands{
      {{"tag"}, ""},
      {{"label", "--json"}, ""},
      {{"tag", "--breaks"}, ""},
      {{"prices"}, ""},
      {{"batch"}, "{\"product\": \"tag\"}\n"},
      {{"batch", "--format", "csv"}, "product\ntag\n"},
      {{"--help"}, ""},
      {{"--version"}, ""},
  };
  for (const auto& [arguments, input] : commands) {
    const Finished finished = RunCli(arguments, input, {}, full);
    EXPECT_EQ(finished.status, 2) << arguments[0];
    // The message holds the system's reason text for a full device.
    EXPECT_NE(finished.err.find("cannot write the output: No space left on device"), std::string::npos)
        << arguments[0] << ": " << finished.err;
  }
}

}  // namespace
}  // namespace markcalc::cli
