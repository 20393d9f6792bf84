// Texts of the register of offers as its readers see them: the statuses of
// an offer, the channels it came through, the states of a queued e-mail, and
// the columns of the CSV export.
#pragma once

#include <array>
#include <string_view>

namespace markcalc::texts {

// Each status and channel as its key in data, and as a manager reads it.
struct RegisterCaption {
  std::string_view key;
  std::string_view caption;
};

// In the order of offer_register::OfferStatus.
inline constexpr std::array<RegisterCaption, 4> OfferStatusCaptions{{
    {"new", "новое"},
    {"sent", "отправлено"},
    {"accepted", "принято"},
    {"rejected", "отклонено"},
}};

// In the order of offer_register::Channel.
inline constexpr std::array<RegisterCaption, 4> OfferChannelCaptions{{
    {"page", "страница"},
    {"api", "API"},
    {"window", "окно"},
    {"cli", "командная строка"},
}};

// In the order of offer_register::MailState.
inline constexpr std::array<RegisterCaption, 4> MailStateCaptions{{
    {"queued", "в очереди"},
    {"sending", "отправляется"},
    {"sent", "отправлено"},
    {"failed", "не отправлено"},
}};

// The CSV export's columns.
inline constexpr std::string_view OfferCsvNumber = "Номер КП";
inline constexpr std::string_view OfferCsvIssuedAt = "Дата";
inline constexpr std::string_view OfferCsvChannel = "Канал";
inline constexpr std::string_view OfferCsvBuyer = "Покупатель";
inline constexpr std::string_view OfferCsvInn = "ИНН";
inline constexpr std::string_view OfferCsvKpp = "КПП";
inline constexpr std::string_view OfferCsvAddress = "Адрес";
inline constexpr std::string_view OfferCsvContact = "Контактное лицо";
inline constexpr std::string_view OfferCsvTotal = "Сумма, руб.";
inline constexpr std::string_view OfferCsvVat = "НДС, руб.";
inline constexpr std::string_view OfferCsvStatus = "Статус";
inline constexpr std::string_view OfferCsvReissueOf = "Взамен КП";
inline constexpr std::string_view OfferCsvPriceList = "Прайс-лист";
inline constexpr std::string_view OfferCsvPriceListValidFrom = "Прайс-лист действует с";

}  // namespace markcalc::texts
