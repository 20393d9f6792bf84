// The small dialog "КП (PDF)" opens for the offer's buyer: one field per
// detail of window::BuyerFields(), every one optional, OK and Cancel.
#pragma once

#include <optional>

#include "offer/offer.h"

class QWidget;

namespace markcalc::app {

// Shows `last` for the user to keep, change or clear; the details on OK,
// nothing on Cancel or Escape.
std::optional<offer::BuyerDetails> AskBuyer(QWidget* parent, const offer::BuyerDetails& last);

}  // namespace markcalc::app
