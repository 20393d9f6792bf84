// Orders as every front end reads them: values, orders, batch lines and
// records, the answers and the batch streams, without a process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>
#include <string>
#include <variant>
#include <vector>

#include "orders/batch.h"
#include "orders/decimal_symbol.h"
#include "orders/json.h"
#include "orders/order.h"
#include "orders/report.h"

namespace markcalc::orders {
namespace {

// ---- Field values --------------------------------------------------------------

struct EntryCase {
  // The text passed in, as a batch line or command line would carry it.
  std::string given;
  // The most digits the field takes, counted after leading zeros are dropped.
  int entryLimit;
  std::optional<std::string> entered;  // nothing: refused
};

class EntryValues : public testing::TestWithParam<EntryCase> {};

// When the outcome differs from the case, the entry or the refusal's message is printed; a refusal
// must be BadInput and carry some message.
TEST_P(EntryValues, AreWhatTheWindowFieldWouldHold) {
  const Result<std::string> entry = ReadEntry(GetParam().given, GetParam().entryLimit);
  ASSERT_EQ(entry.has_value(), GetParam().entered.has_value()) << (entry ? *entry : entry.error().message);
  if (entry) {
    EXPECT_EQ(*entry, *GetParam().entered);
  } else {
    EXPECT_EQ(entry.error().kind, ProblemKind::BadInput);
    EXPECT_FALSE(entry.error().message.empty());
  }
}

// Five digits exceed a limit of four, while eight digits with four leading zeros fit a limit of
// five as 1534. Signs, spaces, a decimal point, letters and the empty text are refused, and only
// ASCII digits count as digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryValues,
    testing::Values(EntryCase{"289", 4, "289"}, EntryCase{"9999", 4, "9999"}, EntryCase{"0", 4, "0"},
                    // Leading zeros vanish as in the window, and do not count against the limit.
                    EntryCase{"007", 4, "7"}, EntryCase{"000", 4, "0"}, EntryCase{"00001534", 5, "1534"},
                    EntryCase{"10000", 4, std::nullopt}, EntryCase{"1234567", 6, std::nullopt},
                    EntryCase{"999999", 6, "999999"}, EntryCase{"", 4, std::nullopt}, EntryCase{"-5", 4, std::nullopt},
                    EntryCase{"+5", 4, std::nullopt}, EntryCase{" 5", 4, std::nullopt}, EntryCase{"5 ", 4, std::nullopt},
                    EntryCase{"1.5", 4, std::nullopt}, EntryCase{"12a", 4, std::nullopt},
                    EntryCase{"\xEF\xBC\x95", 4, std::nullopt}));  // a full-width digit

TEST(EntryValues, RefusalEchoesOnlyTheStartOfALongValue) {
  // A hundred thousand letters are refused, and the message stays under 200 bytes instead of
  // quoting them all.
  const Result<std::string> entry = ReadEntry(std::string(100000, 'x'), 4);
  ASSERT_FALSE(entry);
  EXPECT_LT(entry.error().message.size(), 200U);
}

struct ChoiceCase {
  std::string given;
  // The material index the order should hold; nothing means the value is refused.
  std::optional<int> index;
};

class TagMaterialChoices : public testing::TestWithParam<ChoiceCase> {};

// SetField takes the material as its index or its name: 05 still reads as 5, a name in capitals is
// accepted too, and an index past the list, a negative one, an unknown name or the empty text is
// refused.
TEST_P(TagMaterialChoices, AcceptIndexOrName) {
  Order order = *NewOrder("tag");
  const Result<void> set = SetField(order, "material", std::string_view(GetParam().given));
  ASSERT_EQ(set.has_value(), GetParam().index.has_value()) << (set ? "" : set.error().message);
  if (set) {
    EXPECT_EQ(std::get<TagInput>(order).material, *GetParam().index);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TagMaterialChoices,
                         testing::Values(ChoiceCase{"0", 0}, ChoiceCase{"5", 5}, ChoiceCase{"05", 5},
                                         ChoiceCase{"6", std::nullopt}, ChoiceCase{"pet", 0},
                                         ChoiceCase{"pvc-0.3", 1}, ChoiceCase{"PVC-4", 5}, ChoiceCase{"pvc-3", std::nullopt},
                                         ChoiceCase{"", std::nullopt}, ChoiceCase{"-1", std::nullopt},
                                         ChoiceCase{"reflective", std::nullopt}));

// Field names take a hyphen or an underscore, so picture-width and picture_height both land in the
// stencil; a stencil has no width field and no reflective material.
TEST(Fields, EachProductHasItsOwnNamesAndMaterials) {
  Order stencil = *NewOrder("stencil");
  EXPECT_TRUE(SetField(stencil, "picture-width", std::string_view("80")).has_value());
  EXPECT_TRUE(SetField(stencil, "picture_height", std::string_view("600")).has_value());
  EXPECT_TRUE(SetField(stencil, "material", std::string_view("pvc-2")).has_value());
  EXPECT_EQ(std::get<StencilInput>(stencil).pictureWidth, "80");
  EXPECT_EQ(std::get<StencilInput>(stencil).material, 2);
  EXPECT_FALSE(SetField(stencil, "width", std::string_view("80")).has_value());
  EXPECT_FALSE(SetField(stencil, "material", std::string_view("reflective")).has_value());

  Order tape = *NewOrder("tape");
  // A tape's background takes a name, image giving index 1.
  EXPECT_TRUE(SetField(tape, "background", std::string_view("image")).has_value());
  EXPECT_EQ(std::get<TapeInput>(tape).background, 1);
  // An unknown field is refused with a message listing the fields this product does have.
  const Result<void> height = SetField(tape, "height", std::string_view("5"));
  ASSERT_FALSE(height);
  EXPECT_NE(height.error().message.find("width, length, material, background"), std::string::npos)
      << height.error().message;

  // An unknown product makes no order.
  EXPECT_FALSE(NewOrder("sticker"));
}

TEST(Fields, KindsRefuseValuesOfAnotherKind) {
  Order label = *NewOrder("label");
  // A true/false value is refused by the number and choice fields, and the laminate box refuses
  // the text yes while accepting true, TRUE, 1, false and 0.
  EXPECT_FALSE(SetField(label, "width", true).has_value());
  EXPECT_FALSE(SetField(label, "material", true).has_value());
  EXPECT_FALSE(SetField(label, "laminate", std::string_view("yes")).has_value());
  const std::initializer_list<std::pair<const char*, bool>> yesNo{
      {"true", true}, {"TRUE", true}, {"1", true}, {"false", false}, {"0", false}};
  for (const auto& [text, ticked] : yesNo) {
    ASSERT_TRUE(SetField(label, "laminate", std::string_view(text)).has_value()) << text;
    EXPECT_EQ(std::get<LabelInput>(label).laminate, ticked) << text;
  }
}

TEST(Fields, LeftOutTheyKeepTheWindowsInitialValues) {
  // With no field set, a tag order is priced from the window's starting values.
  const Outcome tag = Calculate(*NewOrder("tag"), ",");
  ASSERT_TRUE(std::holds_alternative<Quote>(tag));
  EXPECT_EQ(std::get<Quote>(tag).body, "Бирка (пластик 2мм, 100х100мм) - 100 шт.");
}

TEST(Fields, StencilSidesFollowThePicture) {
  Order stencil = *NewOrder("stencil");
  ASSERT_TRUE(SetField(stencil, "picture_width", std::string_view("300")));
  ASSERT_TRUE(SetField(stencil, "picture_height", std::string_view("150")));
  // The stencil's sides and its first price come from the picture's 300 by 150 alone, both sides
  // then appearing in the body.
  const Outcome outcome = Calculate(stencil, ",");
  ASSERT_TRUE(std::holds_alternative<Quote>(outcome));
  EXPECT_EQ(std::get<Quote>(outcome).body, "Заказной трафарет (пластик 0.5мм, 375х188мм, изображение = 300х150мм)");
  EXPECT_EQ(std::get<Quote>(outcome).price1, "216,15");
}

// ---- Output ----------------------------------------------------------------------

TEST(Output, TerminalTextHasCaptionsAndLineFeeds) {
  // The seven texts are price1, price2, price3, weight, subject, body and memo, in the order the
  // JSON keys below show.
  Quote quote{"500,97", "250,48", "384243,05", "136,85", "ЗАКАЗ", "summary", "summary\r\n\r\nline 1\r\nline 2"};
  // The terminal text aligns four captioned values, leaves the subject out, and prints the memo
  // after a blank line with its CRLF pairs turned into line feeds.
  EXPECT_EQ(QuoteText(quote),
            "цена (руб)  500,97\n"
            "цена (опт)  250,48\n"
            "стоимость   384243,05\n"
            "вес (кг)    136,85\n"
            "\n"
            "summary\n\nline 1\nline 2\n");
  // Only CRLF pairs become line feeds; a lone CR is kept.
  EXPECT_EQ(TerminalLines("a\rb\r\n"), "a\rb\n");
}

TEST(Output, JsonKeepsTheWindowsTextsAndIsValidWhateverItEchoes) {
  Quote quote{"1", "2", "3", "4", "s", "b", "b\r\n\r\nd"};
  // Keys come in the quote's order, with the body under summary and the memo's CR and LF escaped.
  EXPECT_EQ(JsonLine(OutcomeJson(quote)),
            R"({"price1":"1","price2":"2","price3":"3","weight":"4","subject":"s","summary":"b","memo":"b\r\n\r\nd"})");
  // A validation report becomes an errors array.
  EXPECT_EQ(JsonLine(OutcomeJson(ValidationReport{{"one", "two"}})), R"({"errors":["one","two"]})");
  // An invalid byte is written as the replacement character, so the line stays valid JSON whatever
  // it echoes.
  EXPECT_EQ(JsonLine(nlohmann::ordered_json{{"error", "bad \xFF byte"}}), "{\"error\":\"bad \xEF\xBF\xBD byte\"}");
}

// ---- Reading lines -----------------------------------------------------------------

struct Read {
  // One call's outcome; the defaulted equality lets whole sequences of reads be compared at once.
  LineReader::Status status;
  std::string line;
  bool operator==(const Read&) const = default;
};

// Lets gtest print a read in failure messages, the status as its number.
std::ostream& operator<<(std::ostream& out, const Read& read) {
  return out << static_cast<int>(read.status) << ":" << testing::PrintToString(read.line);
}

struct LineCase {
  std::string input;
  std::vector<Read> reads;  // up to and including End
};

class Lines : public testing::TestWithParam<LineCase> {};

// Eight bytes fit in a line; a ninth makes it too long.
constexpr std::size_t SmallLimit = 8;

TEST_P(Lines, AreReadOneByOneWithinTheLimit) {
  std::istringstream input(GetParam().input);
  LineReader reader(*input.rdbuf(), SmallLimit);
  std::vector<Read> reads;
  std::string line;
  LineReader::Status status;
  // Reads until End, or gives up after twenty reads, so a reader that never reports End cannot
  // hang the test.
  do {
    status = reader.Next(line);
    reads.push_back({status, line});
  } while (status != LineReader::Status::End && reads.size() < 20);
  EXPECT_EQ(reads, GetParam().reads);
}

using enum LineReader::Status;
// LF, CRLF and a lone CR each end a line, and a last line needs no ending. The three bytes EF BB
// BF are dropped only at the very start of the stream; two of them, or all three on a later line,
// stay in the text. A nine-byte line is reported as TooLong with an empty line, and reading
// resumes after that line's end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Lines,
    testing::Values(LineCase{"", {{End, ""}}}, LineCase{"a\nb\n", {{Line, "a"}, {Line, "b"}, {End, ""}}},
                    LineCase{"a\r\nb", {{Line, "a"}, {Line, "b"}, {End, ""}}},
                    LineCase{"\n\r\n", {{Line, ""}, {Line, ""}, {End, ""}}},
                    // A lone CR ends a line as well (old Mac files, some spreadsheets).
                    LineCase{"a\rb\n", {{Line, "a"}, {Line, "b"}, {End, ""}}},
                    LineCase{"a\rb\r", {{Line, "a"}, {Line, "b"}, {End, ""}}},
                    LineCase{"a\r\r\nb", {{Line, "a"}, {Line, ""}, {Line, "b"}, {End, ""}}},
                    LineCase{"\xEF\xBB\xBF{}\n", {{Line, "{}"}, {End, ""}}},
                    LineCase{"\xEF\xBB\xBF", {{End, ""}}},
                    LineCase{"\xEF\xBBx\n\xEF\xBB\xBF", {{Line, "\xEF\xBBx"}, {Line, "\xEF\xBB\xBF"}, {End, ""}}},
                    LineCase{"12345678\n", {{Line, "12345678"}, {End, ""}}},
                    LineCase{"12345678\r\n12345678\r", {{Line, "12345678"}, {Line, "12345678"}, {End, ""}}},
                    LineCase{"123456789\nok", {{TooLong, ""}, {Line, "ok"}, {End, ""}}},
                    LineCase{"123456789\rok", {{TooLong, ""}, {Line, "ok"}, {End, ""}}},
                    LineCase{"123456789", {{TooLong, ""}, {End, ""}}}));

// ---- CSV -----------------------------------------------------------------------

struct CsvRead {
  // One record's outcome; the defaulted equality lets whole sequences of reads be compared.
  CsvReader::Status status;
  std::vector<std::string> fields;
  bool operator==(const CsvRead&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CsvRead& read) {
  return out << static_cast<int>(read.status) << ":" << testing::PrintToString(read.fields);
}

struct CsvCase {
  std::string input;
  std::vector<CsvRead> reads;  // up to and including End
};

class CsvRecords : public testing::TestWithParam<CsvCase> {};

// The limit here is 16 bytes per record.
TEST_P(CsvRecords, AreReadAsRfc4180WritesThem) {
  std::istringstream input(GetParam().input);
  CsvReader reader(*input.rdbuf(), 16);
  std::vector<CsvRead> reads;
  std::vector<std::string> fields;
  CsvReader::Status status;
  do {
    status = reader.Next(fields);
    reads.push_back({status, fields});
  } while (status != CsvReader::Status::End && reads.size() < 20);
  EXPECT_EQ(reads, GetParam().reads);
}

using Csv = CsvReader::Status;
// Quoted cells keep commas, doubled quotes and line breaks, and a blank line is one empty cell. A
// quote inside an unquoted cell or after a closing one, or a quote still open at the end, gives
// Malformed with the cells read so far, and reading goes on at the next record. Seventeen bytes
// are TooLong while sixteen fit, a lone CR ends a record, and the same leading bytes the line
// reader drops are dropped before a quoted cell.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvRecords,
    testing::Values(
        CsvCase{"a,b\r\n1,2\n", {{Csv::Record, {"a", "b"}}, {Csv::Record, {"1", "2"}}, {Csv::End, {}}}},
        CsvCase{"a,,\n\n", {{Csv::Record, {"a", "", ""}}, {Csv::Record, {""}}, {Csv::End, {}}}},
        CsvCase{"\"x,y\",\"a \"\"q\"\"\"", {{Csv::Record, {"x,y", "a \"q\""}}, {Csv::End, {}}}},
        CsvCase{"\"1\r\n2\",\"3\n4\"\n", {{Csv::Record, {"1\r\n2", "3\n4"}}, {Csv::End, {}}}},
        CsvCase{"a\"b,c\nok\n", {{Csv::Malformed, {"a"}}, {Csv::Record, {"ok"}}, {Csv::End, {}}}},
        CsvCase{"\"a\"b,c\nok\n", {{Csv::Malformed, {"a"}}, {Csv::Record, {"ok"}}, {Csv::End, {}}}},
        CsvCase{"ok\n\"open", {{Csv::Record, {"ok"}}, {Csv::Malformed, {"open"}}, {Csv::End, {}}}},
        CsvCase{"0123456789abcdefg,h\nok\n", {{Csv::TooLong, {}}, {Csv::Record, {"ok"}}, {Csv::End, {}}}},
        CsvCase{"a,b\r1,2\r", {{Csv::Record, {"a", "b"}}, {Csv::Record, {"1", "2"}}, {Csv::End, {}}}},
        CsvCase{"\"1\r2\"\r\n", {{Csv::Record, {"1\r2"}}, {Csv::End, {}}}},
        CsvCase{"\xEF\xBB\xBF\"a\",b\n", {{Csv::Record, {"a", "b"}}, {Csv::End, {}}}},
        CsvCase{"\xEF\xBB\"a\",b\n", {{Csv::Malformed, {"\xEF\xBB"}}, {Csv::End, {}}}},
        // An over-long record is followed to its real end, past the line breaks of its quoted cell.
        CsvCase{"\"0123456789\nabcdefgh\nx,y\",z\nok\n", {{Csv::TooLong, {}}, {Csv::Record, {"ok"}}, {Csv::End, {}}}},
        CsvCase{"\"0123456789\"\"abc\r\ndefgh\"\"\",z\nok\n", {{Csv::TooLong, {}}, {Csv::Record, {"ok"}}, {Csv::End, {}}}},
        CsvCase{"0123456789abcdef\r\n0123456789abcdef\r", {{Csv::Record, {"0123456789abcdef"}},
                                                              {Csv::Record, {"0123456789abcdef"}}, {Csv::End, {}}}}));

// The limit counts a record's content, not its line end, in both readers.
TEST(RecordLimit, IsTheSameForEveryLineEndAndBothReaders) {
  constexpr std::size_t Limit = 16;
  // Each ending, including none at the end of input, is tried with a record exactly at the limit
  // and with one a byte over.
  for (const std::string ending : {"\n", "\r\n", "\r", ""}) {
    for (const std::size_t length : {Limit, Limit + 1}) {
      // For a CRLF ending and 17 bytes the input is 17 x's, CRLF, next, CRLF.
      const std::string input = std::string(length, 'x') + ending + (ending.empty() ? "" : "next" + ending);
      const bool fits = length <= Limit;
      std::istringstream lines(input);
      LineReader lineReader(*lines.rdbuf(), Limit);
      std::string line;
      EXPECT_EQ(lineReader.Next(line), fits ? LineReader::Status::Line : LineReader::Status::TooLong)
          << testing::PrintToString(input);
      std::istringstream records(input);
      CsvReader csvReader(*records.rdbuf(), Limit);
      std::vector<std::string> fields;
      EXPECT_EQ(csvReader.Next(fields), fits ? CsvReader::Status::Record : CsvReader::Status::TooLong)
          << testing::PrintToString(input);
      // Whether the first record fit or not, the next one is read whole, so an over-long record is
      // skipped exactly to its own end whatever ending it has.
      if (!ending.empty()) {
        EXPECT_EQ(lineReader.Next(line), LineReader::Status::Line);
        EXPECT_EQ(line, "next");
        EXPECT_EQ(csvReader.Next(fields), CsvReader::Status::Record);
        EXPECT_EQ(fields, std::vector<std::string>{"next"});
      }
    }
  }
}

// ---- Input that fails part way ----------------------------------------------------------

// Gives `text`, then fails as a file whose reading fails does.
class FailingInput : public std::streambuf {
 public:
  // The text is the whole get area, so every byte of it is read before underflow is called.
  explicit FailingInput(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  // Throws as a stream with exceptions enabled does when its read fails, with EIO as the error
  // code.
  int_type underflow() override {
    throw std::ios_base::failure("read failed", std::error_code(EIO, std::generic_category()));
  }

 private:
  // Owned here because the get area points into this string.
  std::string text_;
};

TEST(FailingInput, EndsTheBatchKeepingTheAnswersWritten) {
  struct Case {
    std::string format, input;
    std::size_t answers;
  };
  // For JSON Lines each complete line is answered before the failure. For CSV the answers read
  // back number one more than the complete orders, and none at all when even the header line is
  // cut off.
  for (const Case& run : {Case{"jsonl", "{\"product\":\"tag\"}\n{\"product\":\"tape\"}\n", 2},
                          Case{"jsonl", "{\"product\":\"tag\"}\n{\"product\":", 1},
                          Case{"jsonl", "", 0}, Case{"csv", "product\ntag\ntape\n", 3},
                          Case{"csv", "product\ntag\n\"ta", 2}, Case{"csv", "prod", 0}}) {
    FailingInput input(run.input);
    std::ostringstream output;
    // Both runners get a comma as the decimal symbol.
    const Result<void> done = run.format == "csv" ? RunCsvBatch(input, output, ",") : RunJsonlBatch(input, output, ",");
    ASSERT_FALSE(done) << run.input;
    EXPECT_EQ(done.error().kind, ProblemKind::Unavailable) << run.input;
    std::istringstream answers(output.str());
    std::size_t answered = 0;
    if (run.format == "csv") {
      // Answers are counted as CSV records, so a quoted cell holding line breaks still counts
      // once.
      CsvReader records(*answers.rdbuf(), BatchLineLimit);
      for (std::vector<std::string> record; records.Next(record) == CsvReader::Status::Record;) {
        ++answered;
      }
    } else {
      for (std::string line; std::getline(answers, line);) {
        ++answered;
      }
    }
    EXPECT_EQ(answered, run.answers) << run.input;
    // The message puts the system's text for EIO after a fixed start.
    EXPECT_EQ(done.error().message, "cannot read the orders: " + std::error_code(EIO, std::generic_category()).message());
  }
}

TEST(CsvRecords, WrittenFieldsReadBackUnchanged) {
  const std::vector<std::string> fields{"plain", "with,comma", "with \"quotes\"", "two\r\nlines", "", "ФЛ-пленка"};
  std::ostringstream written;
  // Cells are quoted only when they hold a comma, a quote or a line break; quotes inside are
  // doubled, an empty cell is written bare, and the record ends in CRLF.
  WriteCsvRecord(written, fields);
  EXPECT_EQ(written.str(), "plain,\"with,comma\",\"with \"\"quotes\"\"\",\"two\r\nlines\",,ФЛ-пленка\r\n");
  std::istringstream input(written.str());
  CsvReader reader(*input.rdbuf(), BatchLineLimit);
  std::vector<std::string> read;
  ASSERT_EQ(reader.Next(read), CsvReader::Status::Record);
  EXPECT_EQ(read, fields);
  // Exactly one record comes back, then End.
  EXPECT_EQ(reader.Next(read), CsvReader::Status::End);
}

// ---- JSON Lines orders --------------------------------------------------------------

struct JsonCase {
  std::string line;
  std::string errorPart;  // empty: the line is an order
};

class JsonOrders : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonOrders, AreReadOrRefusedWithAReason) {
  const Result<Order> order = ReadJsonOrder(GetParam().line);
  // An empty errorPart means the line must be read as an order; otherwise it must be refused as
  // BadInput with that part somewhere in its message.
  if (GetParam().errorPart.empty()) {
    EXPECT_TRUE(order) << order.error().message;
  } else {
    ASSERT_FALSE(order);
    EXPECT_EQ(order.error().kind, ProblemKind::BadInput);
    EXPECT_NE(order.error().message.find(GetParam().errorPart), std::string::npos) << order.error().message;
  }
}

// Numbers come as JSON numbers or as texts, and materials by name or by index. Keys take the
// underscore only: picture-width, which SetField accepts, is an unknown key here. 1e999 and -1e999
// are not JSON, while a twenty-digit width parses and is too long. A key spelled with an escape is
// decoded before repeats are looked for, so the escaped spelling repeats width. A repeat inside a
// field's value is refused as that value's type. The explicit lengths keep the NUL bytes that a C
// string would stop at.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonOrders,
    testing::Values(JsonCase{R"({"product":"label"})", ""},
                    JsonCase{R"({"product":"label","width":289,"height":"0343","material":"photoluminescent","laminate":true})", ""},
                    JsonCase{R"({"product":"stencil","picture_width":80,"material":2})", ""},
                    JsonCase{R"({"product":"tape","background":"image","length":999999})", ""},
                    JsonCase{"", "empty line"}, JsonCase{"   ", "not JSON"}, JsonCase{"{", "not JSON"},
                    JsonCase{"[1,2]", "expected a JSON object"}, JsonCase{R"({"width":5})", "product: missing"},
                    JsonCase{R"({"product":7})", "product: missing"}, JsonCase{R"({"product":"sticker"})", "unknown product"},
                    JsonCase{R"({"product":"tape","height":5})", "height: tape has no such field"},
                    JsonCase{R"({"product":"stencil","picture-width":80})", "picture-width: unknown key"},
                    JsonCase{R"({"product":"label","width":-5})", "width: \"-5\" is not"},
                    JsonCase{R"({"product":"label","width":10000})", "width: \"10000\" is too long"},
                    JsonCase{R"({"product":"label","width":18446744073709551615})", "too long"},
                    JsonCase{R"({"product":"label","width":1.5})", "width: takes a whole number"},
                    JsonCase{R"({"product":"label","width":1e999})", "not JSON"},
                    JsonCase{R"({"product":"label","width":-1e999})", "not JSON"},
                    JsonCase{R"({"product":"label","width":null})", "width: takes a whole number"},
                    JsonCase{R"({"product":"label","width":[1]})", "width: takes a whole number"},
                    JsonCase{R"({"product":"label","laminate":"yes"})", "laminate: \"yes\" is not true/false"},
                    JsonCase{R"({"product":"label","material":3})", "material: unknown item \"3\""},
                    JsonCase{"{\"product\":\"label\",\"width\":\"\xFF\"}", "not JSON"},
                    // A key given twice is refused, not read as its last value.
                    JsonCase{R"({"product":"label","product":"tag"})", "product: given more than once"},
                    JsonCase{R"({"product":"label","width":50,"width":60})", "width: given more than once"},
                    JsonCase{R"({"product":"label","width":50,"w\u0069dth":50})", "width: given more than once"},
                    JsonCase{R"({"product":"label","width":{"a":1,"a":2}})", "width: takes a whole number"},
                    // Nothing after a NUL may go unread.
                    JsonCase{std::string("{\"product\":\"label\"}\0{\"width\":1}", 32), "NUL"},
                    JsonCase{std::string("{\"product\":\"label\"\0}", 21), "NUL"}));

// ---- JSON objects from outside ---------------------------------------------------------

struct JsonObjectCase {
  std::string text;
  // Whether repeated keys are looked for only in the top object or in every object.
  RepeatedKeys where;
  std::string errorStart;  // empty: read
  // Caps the values in any one array or object; the default leaves them uncapped.
  std::size_t mostValues = AnyNumberOfValues;
};

class JsonObjects : public testing::TestWithParam<JsonObjectCase> {};

TEST_P(JsonObjects, AreRefusedByTheFirstFaultInOneOrderOfChecks) {
  // The second argument starts the refusal given when the text is JSON but no object.
  const Result<nlohmann::json> read =
      ReadJsonObject(GetParam().text, "expected an object, got ", GetParam().where, GetParam().mostValues);
  if (GetParam().errorStart.empty()) {
    ASSERT_TRUE(read) << read.error().message;
    // What is read is what the text says, the last of a repeat within a value included.
    EXPECT_EQ(*read, nlohmann::json::parse(GetParam().text));
  } else {
    ASSERT_FALSE(read) << GetParam().text;
    EXPECT_EQ(read.error().kind, ProblemKind::BadInput);
    EXPECT_TRUE(read.error().message.starts_with(GetParam().errorStart)) << read.error().message;
  }
}

// Repeats are named by their path, dots for keys and brackets for array positions. A count over
// the cap is refused at any depth, even when the text breaks off afterwards, while text that
// breaks off within the cap is not JSON. A top object of four keys is over a cap of three even
// when all four are one key, and an array at the top is refused as no object rather than by its
// count. One bracket fewer than JsonDepthLimit inside the object is read; JsonDepthLimit brackets
// are refused, as is JsonDepthLimit + 1 open braces with nothing after them.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonObjects,
    testing::Values(
        JsonObjectCase{R"({"a":1,"b":2})", RepeatedKeys::TopObject, ""},
        JsonObjectCase{R"({"a":1,"a":2})", RepeatedKeys::TopObject, "a: given more than once"},
        // A repeat inside a value is the value's fault, told by whoever reads it...
        JsonObjectCase{R"({"a":{"b":1,"b":2}})", RepeatedKeys::TopObject, ""},
        // ...unless every object is looked at; the repeat is named by its path.
        JsonObjectCase{R"({"a":{"b":1,"b":2}})", RepeatedKeys::Anywhere, "a.b: given more than once"},
        JsonObjectCase{R"({"items":[{"c":1},{"c":2,"d":[],"c":3}]})", RepeatedKeys::Anywhere,
                       "items[1].c: given more than once"},
        JsonObjectCase{R"({"a":[[],[{"x":{"y":1,"y":1}}]]})", RepeatedKeys::Anywhere,
                       "a[1][0].x.y: given more than once"},
        // The same key in two objects is no repeat.
        JsonObjectCase{R"({"a":[{"c":1},{"c":2}],"c":3})", RepeatedKeys::Anywhere, ""},
        JsonObjectCase{R"({"a":1,"b":{"a":2}})", RepeatedKeys::Anywhere, ""},
        JsonObjectCase{R"({"a":[1,"2",null,true,-3,4.5,{"b":[{}]}],"c":{}})", RepeatedKeys::Anywhere, ""},
        // An array or object with more values than the limit is refused by
        // its path, at any depth, even when the text goes on to be no JSON.
        JsonObjectCase{R"({"a":[1,2,3]})", RepeatedKeys::TopObject, "", 3},
        JsonObjectCase{R"({"a":[1,2,3,4]})", RepeatedKeys::TopObject, "a: more than 3 values", 3},
        JsonObjectCase{R"({"a":[[1],{"b":[{},{},{},{}]}]})", RepeatedKeys::TopObject, "a[1].b: more than 3 values", 3},
        JsonObjectCase{R"({"a":[1,2,3,4,)", RepeatedKeys::TopObject, "a: more than 3 values", 3},
        JsonObjectCase{R"({"a":[1,)", RepeatedKeys::TopObject, "not JSON: ", 3},
        JsonObjectCase{R"({"a":{"b":1,"c":2,"d":3}})", RepeatedKeys::TopObject, "", 3},
        JsonObjectCase{R"({"a":[{"b":1,"c":2,"d":3,"e":4}]})", RepeatedKeys::TopObject, "a[0]: more than 3 values", 3},
        JsonObjectCase{R"({"a":1,"b":2,"c":3,"d":4})", RepeatedKeys::TopObject, "more than 3 values", 3},
        JsonObjectCase{R"({"a":1,"a":2,"a":3,"a":4})", RepeatedKeys::TopObject, "more than 3 values", 3},
        JsonObjectCase{R"([1,2,3,4])", RepeatedKeys::TopObject, "expected an object, got array", 3},
        // What is no object is refused as such before its repeats are told.
        JsonObjectCase{R"([{"a":1,"a":2}])", RepeatedKeys::Anywhere, "expected an object, got array"},
        JsonObjectCase{"7", RepeatedKeys::TopObject, "expected an object, got number"},
        JsonObjectCase{"{", RepeatedKeys::TopObject, "not JSON: "},
        JsonObjectCase{R"({"a":1,"a":)", RepeatedKeys::TopObject, "not JSON: "},
        // The depth limit: brackets in strings do not count, and a text too
        // deep is refused before it is parsed, even one that is no JSON.
        JsonObjectCase{"{\"a\":" + std::string(JsonDepthLimit - 1, '[') + std::string(JsonDepthLimit - 1, ']') + "}",
                       RepeatedKeys::Anywhere, ""},
        JsonObjectCase{"{\"a\":" + std::string(JsonDepthLimit, '[') + std::string(JsonDepthLimit, ']') + "}",
                       RepeatedKeys::Anywhere, "too deeply nested"},
        JsonObjectCase{"{\"a\":\"" + std::string(100, '[') + "\"}", RepeatedKeys::Anywhere, ""},
        JsonObjectCase{std::string(JsonDepthLimit + 1, '{'), RepeatedKeys::TopObject, "too deeply nested"}));

// Three hundred thousand empty objects in one list (900 KB, within a batch
// line) are read and answered like any other list; they were once read in
// time that grew with the square of their number.
TEST(JsonObjects, AListOfManyObjectsIsReadWhole) {
  constexpr std::size_t Many = 300'000;
  std::string objects;
  // Builds the list as {} with a comma before every object but the first.
  for (std::size_t i = 0; i < Many; ++i) {
    objects += i == 0 ? "{}" : ",{}";
  }
  const std::string text = R"({"product":"tag","x":[)" + objects + "]}";
  // Repeats are looked for in every one of those objects.
  const Result<nlohmann::json> read = ReadJsonObject(text, "expected an object, got ", RepeatedKeys::Anywhere);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->at("x").size(), Many);
  const Result<nlohmann::json> limited =
      ReadJsonObject(R"({"items":[)" + objects + "]}", "", RepeatedKeys::Anywhere, 1000);
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().message, "items: more than 1000 values");
  // Priced as a tag order with a point as the decimal symbol, the line answers with a JSON error
  // that refuses the array under x by its type.
  EXPECT_EQ(QuoteJsonLine(text, "."), R"({"error":"x: takes a whole number, a text or true/false, not array"})");
}

TEST(DecimalSymbols, AreOnePrintableCharacter) {
  // Accepted symbols include multi-byte UTF-8 ones besides the comma, point and apostrophe.
  for (const char* accepted : {",", ".", "\xD9\xAB" /* Arabic decimal separator */, "\xE2\x80\xA4", "'", "\xC2\xB7"}) {
    EXPECT_TRUE(IsDecimalSymbol(accepted)) << testing::PrintToString(accepted);
  }
  for (const char* refused :
       {"", ",,", "5", "\n", "\r", "\t", " ", "\x7F", "\xC2\x85", "\xC2\xA0", "\xFF", "\xD9", "\xC0\xAC" /* overlong , */,
        "\xED\xA0\x80" /* surrogate */, "\xE2\x80\xAE" /* right-to-left override */, "\xE2\x80\x8B", "\xEF\xBB\xBF",
        "\xCC\x81" /* combining acute */, "\xD9\xA3" /* Arabic-Indic 3 */, "\xEF\xBF\xBF", ",\n"}) {
    EXPECT_FALSE(IsDecimalSymbol(refused)) << testing::PrintToString(refused);
    // Every refused text is also refused by ReadDecimalSymbol, always with this one message.
    const Result<std::string> read = ReadDecimalSymbol(refused);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "the decimal separator must be one printable character other than a digit");
  }
}

TEST(JsonOrders, DeeplyNestedValuesAreRefusedWithoutExhaustingTheStack) {
  // Two hundred thousand brackets each way, tried as a whole line and as a label's width.
  const std::string nested = std::string(200000, '[') + std::string(200000, ']');
  for (const std::string& line : {nested, R"({"product":"label","width":)" + nested + "}"}) {
    const Result<Order> order = ReadJsonOrder(line);
    ASSERT_FALSE(order);
    // The message stays short rather than echoing the brackets.
    EXPECT_LT(order.error().message.size(), 200U) << order.error().message;
  }
}

}  // namespace
}  // namespace markcalc::orders
