// Checks of the texts an offer prints: one line of at most so many
// characters, and the Russian registration codes with their control digits
// (ИНН, ОГРН/ОГРНИП, КПП's form, БИК's form, bank accounts keyed to a БИК by
// the Bank of Russia's rule). Each passes a text that can be the detail, or
// answers why it cannot (BadInput, the message saying what the text must be);
// an empty text is left to the caller (every detail is optional), so each of
// these refuses it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "problem/problem.h"

namespace markcalc::offer {

// Characters of UTF-8 text: the bytes that do not continue a character.
std::size_t Characters(std::string_view text);

// One line (no control character, C0, DEL or C1, no line or paragraph
// separator) of at most `longest` characters.
Result<void> CheckTextLine(std::string_view text, std::size_t longest);

// 10 digits (an organisation) or 12 (an entrepreneur), control digits right.
Result<void> CheckInn(std::string_view text);
// 9 digits or capital Latin letters.
Result<void> CheckKpp(std::string_view text);
// 13 digits (ОГРН) or 15 (ОГРНИП), the last the control digit.
Result<void> CheckOgrn(std::string_view text);
// 9 digits.
Result<void> CheckBik(std::string_view text);
// 20 digits whose control key (the 9th digit) is right for the bank `bik`:
// a settlement account is keyed with the БИК's last three digits, a
// correspondent account (`correspondent`) with "0" and its 5th and 6th.
// Passed when `account` or `bik` is empty or not yet of its form (those are
// told by their own checks).
Result<void> CheckAccount(std::string_view account, std::string_view bik, bool correspondent);

}  // namespace markcalc::offer
