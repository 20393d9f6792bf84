// Checks of the texts an offer prints: one line (or a paragraph) of at most
// so many characters, the Russian registration codes with their control
// digits (ИНН, ОГРН/ОГРНИП, КПП's form, БИК's form, bank accounts keyed to a
// БИК by the Bank of Russia's rule), an e-mail address, a site, a number's
// prefix.
//
// Each answers why a text cannot be the detail (a DetailRefusal), or
// nothing when it can. A refusal names its reason and leaves the words to
// each channel: RefusalMessage() gives the English the price file, the
// command line and the service write; the windows word it in Russian
// (texts/detail_texts.h). Every detail is optional: an empty text is the
// caller's to pass, and the checks of a form (a code, an address) refuse it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace markcalc::offer {

enum class DetailFault {
  NotOneLine,          // a control character, a line break or a line separator in one line
  ControlCharacter,    // a control character other than a line break in a paragraph
  TooLong,             // more than `longest` characters
  InnForm,             // not 10 or 12 digits
  InnControl,          // its control digits wrong
  InnZeros,            // all zeros
  KppForm,             // not 9 digits or capital Latin letters
  KppZeros,            // all zeros
  KppOfEntrepreneur,   // a КПП beside a 12-digit ИНН
  OgrnForm,            // not 13 or 15 digits
  OgrnControl,         // a ОГРН's control digit wrong
  OgrnipControl,       // a ОГРНИП's control digit wrong
  BikForm,             // not 9 digits
  AccountForm,         // not 20 digits
  AccountKey,          // its control key wrong for `bik`
  AccountWithoutBik,   // no БИК to check it against
  EmailForm,           // not one e-mail address
  SiteForm,            // a blank in a web address
  NumberPrefixCharacter,  // a character a file name cannot hold
};

// Why a text cannot be the detail it is given for.
struct DetailRefusal {
  DetailFault fault;
  std::size_t longest = 0;  // TooLong: the most characters the detail may have
  std::string bik{};        // AccountKey: the БИК the account does not match

  bool operator==(const DetailRefusal&) const = default;
};

// The refusal in English, saying what the text must be: "must be 9 digits,
// or empty".
std::string RefusalMessage(const DetailRefusal& refusal);

// One line (no control character, C0, DEL or C1, no line or paragraph
// separator) of at most `longest` characters (texts/utf8.h counts them).
std::optional<DetailRefusal> TextLineRefusal(std::string_view text, std::size_t longest);
// Lines (no control character but the line feed) of at most `longest`
// characters in all.
std::optional<DetailRefusal> ParagraphRefusal(std::string_view text, std::size_t longest);

// 10 digits (an organisation) or 12 (an entrepreneur), control digits right,
// not all zeros.
std::optional<DetailRefusal> InnRefusal(std::string_view text);
// 9 digits or capital Latin letters, not all zeros.
std::optional<DetailRefusal> KppRefusal(std::string_view text);
// A КПП only beside an organisation's ИНН: an entrepreneur (12 digits) has
// none. Passed when either is empty.
std::optional<DetailRefusal> KppBesideInnRefusal(std::string_view kpp, std::string_view inn);
// 13 digits (ОГРН) or 15 (ОГРНИП), the last the control digit.
std::optional<DetailRefusal> OgrnRefusal(std::string_view text);
// 9 digits.
std::optional<DetailRefusal> BikRefusal(std::string_view text);
// 20 digits, a bank account's form (its key is AccountRefusal's).
std::optional<DetailRefusal> AccountNumberRefusal(std::string_view text);
// One e-mail address: one "@" with something either side, no blank (a
// no-break space is one).
std::optional<DetailRefusal> EmailRefusal(std::string_view text);
// A web address: no blank.
std::optional<DetailRefusal> SiteRefusal(std::string_view text);
// No character a file name cannot hold: the number an offer's prefix begins
// also names its PDF file.
std::optional<DetailRefusal> NumberPrefixRefusal(std::string_view text);
// 20 digits whose control key (the 9th digit) is right for the bank `bik`:
// a settlement account is keyed with the БИК's last three digits, a
// correspondent account (`correspondent`) with "0" and its 5th and 6th. An
// account with no БИК to be checked against is refused; passed when
// `account` is empty, or either is not yet of its form (those are told by
// their own checks).
std::optional<DetailRefusal> AccountRefusal(std::string_view account, std::string_view bik, bool correspondent);

}  // namespace markcalc::offer
