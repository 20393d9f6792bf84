// Texts only the calculator page shows: the group of a tab's options, what it
// says when the service cannot be reached, and the buyer's details it sends
// with a commercial offer. The service hands them out in its catalogue, so the
// page holds no text of its own.
#pragma once

#include <array>
#include <string_view>

namespace markcalc::texts {

// The group around a tab's check boxes (the window shows them without one).
inline constexpr std::string_view PageOptionsCaption = "Опции";

// The memo when a request never got an answer; the browser's reason follows.
inline constexpr std::string_view PageNoConnection = "Нет связи с сервисом расчета: ";
// The memo when the service answered with an error it gave no text for; the
// HTTP status follows.
inline constexpr std::string_view PageServiceError = "Ошибка сервиса расчета, код ";

// The buyer's details for the commercial offer, every one optional.
inline constexpr std::string_view PageCustomerCaption = "Покупатель для КП";
inline constexpr std::string_view PageCustomerTooltip =
    "Реквизиты покупателя, которые попадут в коммерческое предложение; все поля необязательны";

struct PageCustomerField {
  std::string_view key;  // the member of the offer request's "customer"
  std::string_view caption;
  std::string_view tooltip;
};

inline constexpr std::array<PageCustomerField, 5> PageCustomerFields{{
    {"name", "наименование", "Название организации или ФИО покупателя"},
    {"inn", "ИНН", "ИНН покупателя: 10 цифр у организации, 12 у предпринимателя"},
    {"kpp", "КПП", "КПП покупателя-организации, 9 знаков"},
    {"address", "адрес", "Адрес покупателя"},
    {"contact", "контактное лицо", "Кому адресовано предложение: имя, телефон или e-mail"},
}};

}  // namespace markcalc::texts
