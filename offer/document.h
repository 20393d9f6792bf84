// The commercial offer as a PDF document, and writing it to a file without
// ever leaving half a file. One renderer for the window, the command line and
// any other front end: an offer in, PDF bytes out.
#pragma once

#include <filesystem>
#include <string>

#include "offer/offer.h"
#include "problem/problem.h"

namespace markcalc::offer {

// A4 portrait, DejaVu Sans embedded, every text selectable and searchable; as
// many pages as the items need, the table's header on each, "Страница N из M"
// at the foot of each. Drawn with markcalc_pdf alone (no Qt, no shared
// state): any thread may draw offers, several at once. Or the PDF writer's
// problem (pdf/writer.h), which no offer's figures or texts can cause.
Result<std::string> RenderOfferPdf(const Offer& offer, const OfferFigures& figures);
// The same, figuring the offer first; Figure()'s problem when it has no figures.
Result<std::string> RenderOfferPdf(const Offer& offer);

// Writes `bytes` as `path`: first into a temporary file in the same folder,
// then renamed, so that `path` is either whole or not there. An existing
// `path` is replaced only when `replace` is set. A failure is Unavailable and
// names the path and the reason.
Result<void> WriteWholeFile(const std::filesystem::path& path, std::string_view bytes, bool replace);

struct SavedOffer {
  std::filesystem::path path;
  std::string number;
};

// Saves the offer into `folder` as "{number}.pdf", numbered from the minute
// it is made unless it has a number already. A number whose file exists
// already is not reused: the next copy is taken ("-2", "-3", …), so no file
// is ever overwritten. An offer without figures is refused as Figure()
// refuses it; a file that cannot be written is Unavailable, naming the path
// and the reason.
Result<SavedOffer> SaveOfferInFolder(Offer offer, const std::filesystem::path& folder, const Minute& made);

}  // namespace markcalc::offer
