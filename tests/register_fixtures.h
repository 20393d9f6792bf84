// Offers for the register's tests, benchmarks and the issuing helper
// process: real figures (offer::Figure) of a one-item offer with a chosen
// total, and stand-in PDF bytes that can be told apart by their number.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "offer/offer.h"
#include "register/offers.h"

namespace markcalc::testing {

// Bytes that stand for an offer's PDF: a PDF's first line, the number, a
// comment the size of a small offer (about 20 KB), the number again.
inline std::string StandInPdf(std::string_view number) {
  std::string pdf = "%PDF-1.4\n% offer " + std::string(number) + "\n%";
  pdf.append(20'000, '.');
  return pdf + "\n% " + std::string(number) + "\n%%EOF\n";
}

// The offer `number` to `buyer`: one item of `kopecks`, VAT included.
inline offer::Offer OneItemOffer(std::string_view number, const offer::BuyerDetails& buyer, std::int64_t kopecks) {
  offer::Offer offer;
  offer.number = std::string(number);
  offer.date = offer::Date{std::chrono::year(2026), std::chrono::month(12), std::chrono::day(15)};
  offer.customer = buyer;
  offer.settings = {};  // VAT 22 % included, whatever the build set
  const std::string price = std::to_string(kopecks / 100) + "." + std::to_string(kopecks % 100 / 10) +
                            std::to_string(kopecks % 10);
  offer.items.push_back({"Бирки 100x50 мм, ПВХ", "1", "шт.", price, price, "0.1", "ПВХ 0,5 мм"});
  return offer;
}

inline offer_register::OfferToRecord RecordOf(std::string_view number, const offer::BuyerDetails& buyer,
                                              std::int64_t kopecks) {
  const offer::Offer offer = OneItemOffer(number, buyer, kopecks);
  return {buyer,
          "{\"product\": \"tag\", \"width\": 100, \"height\": 50, \"quantity\": 1}\n",
          offer::Figure(offer).value(),
          {"Прайс-лист декабрь 2026", "2026-12-01", std::string(64, 'a')},
          StandInPdf(number)};
}

}  // namespace markcalc::testing
