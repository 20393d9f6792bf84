// The offer-numbers file on arbitrary bytes. Read as text, its counts are
// either taken, every year of four digits and every count within the cap,
// and written back to a text that reads the same; or refused as damage
// naming the file and the line. Read from a state folder, the next number is
// either one past the count the file held, or none, the file left byte for
// byte as it was: a count never goes down, and a number is never given twice.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "offer/numbering.h"

namespace {

namespace offer = markcalc::offer;

// One state folder for the whole run, removed at exit; in memory where the
// system has a folder for it, since every number taken is flushed to disk.
// Never destroyed, so that the removal at exit still has its name.
const std::filesystem::path& StateFolder() {
  static const std::filesystem::path* const folder = [] {
    std::error_code ignored;
    const std::filesystem::path parent =
        std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::string pattern = (parent / "markcalc-counts-fuzz-XXXXXX").string();
    MARKCALC_REQUIRE(::mkdtemp(pattern.data()) != nullptr);
    return new std::filesystem::path(pattern);
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
  }) == 0;
  static_cast<void>(removedAtExit);
  return *folder;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const markcalc::Result<offer::OfferCounts> read = offer::ReadOfferCounts(text, "offer-numbers");
  if (read) {
    for (const auto& [year, count] : *read) {
      MARKCALC_REQUIRE(year >= offer::FirstNumberedYear && year <= offer::LastNumberedYear);
      MARKCALC_REQUIRE(count <= offer::MaxNumbersPerYear);
    }
    const std::string written = offer::OfferCountsText(*read);
    MARKCALC_REQUIRE(written.size() <= offer::NumbersFileLimit);
    const markcalc::Result<offer::OfferCounts> again = offer::ReadOfferCounts(written, "offer-numbers");
    MARKCALC_REQUIRE(again && *again == *read);
  } else {
    MARKCALC_REQUIRE(read.error().kind == markcalc::ProblemKind::Unavailable);
    MARKCALC_REQUIRE(read.error().message.starts_with("offer-numbers:"));
    MARKCALC_REQUIRE(read.error().message.find(": damaged: ") != std::string::npos);
    MARKCALC_REQUIRE(read.error().message.size() < 200);
  }

  // The year taken: the first four digits of the input, when they are a year.
  int year = 2026;
  if (size >= 4 && text.substr(0, 4).find_first_not_of("0123456789") == std::string_view::npos) {
    year = std::stoi(std::string(text.substr(0, 4)));
  }
  const std::filesystem::path file = StateFolder() / offer::NumbersFileName;
  {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  }
  const markcalc::Result<std::string> taken = offer::TakeOfferNumber(StateFolder(), "", year);
  const bool fits = read && text.size() <= offer::NumbersFileLimit && year >= offer::FirstNumberedYear;
  if (!fits || (read->contains(year) && read->at(year) == offer::MaxNumbersPerYear)) {
    MARKCALC_REQUIRE(!taken);
    MARKCALC_REQUIRE(ReadAll(file) == text);
    return 0;
  }
  MARKCALC_REQUIRE(taken);
  const std::uint64_t next = (read->contains(year) ? read->at(year) : 0) + 1;
  MARKCALC_REQUIRE(*taken == offer::SequentialNumber("", year, next));
  offer::OfferCounts expected = *read;
  expected[year] = next;
  MARKCALC_REQUIRE(ReadAll(file) == offer::OfferCountsText(expected));
  return 0;
}
