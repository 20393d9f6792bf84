// What a window says of a detail (a buyer's ИНН, an address) that cannot go
// into an offer, after the field's caption: "ИНН: неверные контрольные цифры
// (опечатка?)". One text for each reason the checks give (terms/checks.h).
#pragma once

#include <string_view>

namespace markcalc::texts {

inline constexpr std::string_view DetailNotOneLine = "недопустимы переводы строк и управляющие символы";
inline constexpr std::string_view DetailControlCharacter = "недопустимы управляющие символы, кроме переводов строк";
// Start + the most characters + end.
inline constexpr std::string_view DetailTooLongStart = "допускается не более ";
inline constexpr std::string_view DetailTooLongEnd = " знаков";
inline constexpr std::string_view DetailInnForm =
    "нужно 10 цифр (у организации) или 12 (у индивидуального предпринимателя)";
inline constexpr std::string_view DetailInnControl = "неверные контрольные цифры (опечатка?)";
inline constexpr std::string_view DetailZeros = "не может состоять из одних нулей";
inline constexpr std::string_view DetailKppForm = "нужно 9 цифр или заглавных латинских букв";
inline constexpr std::string_view DetailKppOfEntrepreneur =
    "у индивидуального предпринимателя (ИНН из 12 цифр) КПП нет: оставьте поле пустым";
inline constexpr std::string_view DetailOgrnForm = "нужно 13 цифр (ОГРН) или 15 (ОГРНИП)";
inline constexpr std::string_view DetailControlDigit = "неверная контрольная цифра (опечатка?)";
inline constexpr std::string_view DetailBikForm = "нужно 9 цифр";
inline constexpr std::string_view DetailAccountForm = "нужно 20 цифр";
// Start + the БИК + end.
inline constexpr std::string_view DetailAccountKeyStart = "не сходится с БИК ";
inline constexpr std::string_view DetailAccountKeyEnd = ": неверный контрольный ключ (опечатка или счёт другого банка?)";
inline constexpr std::string_view DetailAccountWithoutBik = "нельзя проверить без БИК банка";
inline constexpr std::string_view DetailEmailForm = "нужен один адрес электронной почты, без пробелов";
inline constexpr std::string_view DetailSiteForm = "нужен адрес без пробелов";
inline constexpr std::string_view DetailNumberPrefixCharacter =
    "недопустимы знаки / \\ : * ? \" < > | (номер становится именем файла предложения)";

}  // namespace markcalc::texts
