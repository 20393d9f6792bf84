/*
 * Saves an offer under a freshly taken sequential number. The user's state folder is looked up
 * first, and TakeOfferNumber issues the next number of the offer's date year. Only then does
 * SaveOfferInFolder write the offer. A failed save leaves that number already counted, so it is
 * skipped and never given out again.
 */
#include "offer/numbered_save.h"

#include <optional>
#include <utility>

#include "offer/document.h"
#include "offer/numbering.h"
#include "platform/state_files.h"

namespace markcalc::offer {

Result<std::filesystem::path> SaveNextNumberedOffer(Offer offer, const std::filesystem::path& folder,
                                                    const Minute& made) {
  const std::optional<std::filesystem::path> state = platform::UserStateFolder();
#ifdef _WIN32
  constexpr const char* NoStateFolder = "LOCALAPPDATA: not set";
#else
  constexpr const char* NoStateFolder = "HOME: not set";
#endif
  // The number's year is the offer's date, not the minute in `made`. Without a state folder, the
  // error names the variable that should have pointed to it on this platform.
  Result<std::string> taken =
      state ? TakeOfferNumber(*state, offer.settings.terms.numberPrefix, static_cast<int>(offer.date.year()))
            : Unavailable(NoStateFolder);
  if (!taken) {
    return std::move(taken).error();
  }
  offer.number = std::move(taken).value();
  Result<SavedOffer> saved = SaveOfferInFolder(std::move(offer), folder, made);
  if (!saved) {
    return std::move(saved).error();
  }
  return std::move(saved->path);
}

}  // namespace markcalc::offer
