// The one UTF-8 decoder: what is a character, what is a malformed byte, and
// the conversions the windows and the checks build on.
#include "texts/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace markcalc {
namespace {

// Collects the decoded code points and checks that a character is marked malformed exactly when
// its code is the replacement character. A well-formed U+FFFD in the input would therefore fail
// here.
std::u32string Decoded(std::string_view text) {
  std::u32string codes;
  ForEachUtf8Character(text, [&](const Utf8Character& character) {
    EXPECT_EQ(character.wellFormed, character.code != ReplacementCharacter);
    codes += character.code;
  });
  return codes;
}

// Each malformed byte yields its own replacement; a bad sequence is never swallowed whole. The
// overlong, surrogate and too-large rows show this with one X per byte, and a sequence cut short
// gives one X for each byte it had.
TEST(Utf8, EveryByteThatBeginsNoWellFormedCharacterIsOneMalformedCharacter) {
  constexpr char32_t X = ReplacementCharacter;
  const struct {
    const char* what;
    std::string_view text;
    std::u32string codes;
  } cases[] = {
      {"ASCII and the C0 controls", std::string_view("a\0\t~\x7F", 5), {U'a', 0, U'\t', U'~', 0x7F}},
      {"two bytes: Cyrillic, a C1 control, a no-break space", "Я\u0085\u00A0", {U'Я', 0x85, 0xA0}},
      {"three bytes: the line separator, the largest", "\u2028\uFFFF", {0x2028, 0xFFFF}},
      {"four bytes: the first and the last code point", "\U00010000\U0010FFFF", {0x10000, 0x10FFFF}},
      {"stray continuation bytes", "\x80\xBFz", {X, X, U'z'}},
      {"overlong forms", "\xC0\xAF\xC1\x81\xE0\x80\xAF\xF0\x80\x80\xAF", {X, X, X, X, X, X, X, X, X, X, X}},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", {X, X, X, X, X, X}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80\xF5\x80\x80\x80", {X, X, X, X, X, X, X, X}},
      {"bytes never in UTF-8", "\xF8\xFE\xFF", {X, X, X}},
      {"a character cut short, then text", "\xE2\x82z\xD0", {X, X, U'z', X}},
      {"a lead byte before a new character", "\xD0Я", {X, U'Я'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decoded(c.text), c.codes);
    // Utf8Characters counts each malformed byte as a character, so it matches the decoded length.
    EXPECT_EQ(Utf8Characters(c.text), c.codes.size());
    std::string encoded;
    for (const char32_t code : c.codes) {
      AppendUtf8(encoded, code);
    }
    // Rows with a replacement are not compared after encoding, since the replacement cannot give
    // back the bytes it stood for.
    if (c.codes.find(X) == std::u32string::npos) {
      EXPECT_EQ(encoded, c.text) << "a well-formed text is written back as it was";
    }
  }
}

// Utf8Start returns the longest prefix of at most the given bytes that does not cut a well-formed
// character. A count past the end gives the whole text, and stray continuation bytes count as
// characters one byte long.
TEST(Utf8, AStartNeverEndsInsideACharacter) {
  const struct {
    std::string_view text;
    std::size_t bytes;
    std::string_view start;
  } cases[] = {
      {"abc", 10, "abc"},  {"abc", 2, "ab"},   {"abc", 0, ""},       {"aЯb", 2, "a"},
      {"aЯb", 3, "aЯ"},    {"€", 2, ""},       {"a\x80\x80", 2, "a\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8Start(c.text, c.bytes), c.start) << c.text << " " << c.bytes;
  }
}

// A surrogate pair joins into one four-byte character. A lone surrogate becomes U+FFFD when
// converting to UTF-8, and so does a malformed byte when converting to UTF-16.
TEST(Utf8, Utf16BothWaysKeepsCharactersAndReplacesWhatIsNoCharacter) {
  EXPECT_EQ(Utf16("aЯ€\U0001F600"), u"aЯ€\U0001F600");
  EXPECT_EQ(Utf8(u"aЯ€\U0001F600"), "aЯ€\U0001F600");
  EXPECT_EQ(Utf16("1\x80" "2"), u"1\uFFFD2");
  const std::u16string loneHigh{u'a', static_cast<char16_t>(0xD83D), u'b'};
  const std::u16string loneLow{static_cast<char16_t>(0xDE00)};
  EXPECT_EQ(Utf8(loneHigh), "a\uFFFDb");
  EXPECT_EQ(Utf8(loneLow), "\uFFFD");
}

}  // namespace
}  // namespace markcalc
