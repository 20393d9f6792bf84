// Checks of the texts an offer prints: one line (or a paragraph) of at most
// so many characters, the Russian registration codes with their control
// digits (ИНН, ОГРН/ОГРНИП, КПП's form, БИК's form, bank accounts keyed to a
// БИК by the Bank of Russia's rule), an e-mail address, a site, a number's
// prefix. Each passes a text that can be the detail, or answers why it
// cannot (BadInput, the message saying what the text must be). Every detail
// is optional: an empty text is the caller's to pass, and the checks of a
// form (a code, an address) refuse it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::offer {

// One line (no control character, C0, DEL or C1, no line or paragraph
// separator) of at most `longest` characters (texts/utf8.h counts them).
Result<void> CheckTextLine(std::string_view text, std::size_t longest);
// Lines (no control character but the line feed) of at most `longest`
// characters in all.
Result<void> CheckParagraph(std::string_view text, std::size_t longest);

// 10 digits (an organisation) or 12 (an entrepreneur), control digits right.
Result<void> CheckInn(std::string_view text);
// 9 digits or capital Latin letters.
Result<void> CheckKpp(std::string_view text);
// 13 digits (ОГРН) or 15 (ОГРНИП), the last the control digit.
Result<void> CheckOgrn(std::string_view text);
// 9 digits.
Result<void> CheckBik(std::string_view text);
// 20 digits, a bank account's form (its key is CheckAccount's).
Result<void> CheckAccountNumber(std::string_view text);
// One e-mail address: one "@" with something either side, no blank (a
// no-break space is one).
Result<void> CheckEmail(std::string_view text);
// A web address: no blank.
Result<void> CheckSite(std::string_view text);
// No character a file name cannot hold: the number an offer's prefix begins
// also names its PDF file.
Result<void> CheckNumberPrefix(std::string_view text);
// 20 digits whose control key (the 9th digit) is right for the bank `bik`:
// a settlement account is keyed with the БИК's last three digits, a
// correspondent account (`correspondent`) with "0" and its 5th and 6th. An
// account with no БИК to be checked against is refused; passed when
// `account` is empty, or either is not yet of its form (those are told by
// their own checks).
Result<void> CheckAccount(std::string_view account, std::string_view bik, bool correspondent);

}  // namespace markcalc::offer
