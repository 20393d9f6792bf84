#include "offer/numbered_save.h"

#include <optional>
#include <utility>

#include "offer/document.h"
#include "offer/numbering.h"
#include "platform/state_files.h"

namespace markcalc::offer {

std::variant<std::filesystem::path, std::string> SaveNextNumberedOffer(Offer offer, const std::filesystem::path& folder,
                                                                       const Minute& made) {
  const std::optional<std::filesystem::path> state = platform::UserStateFolder();
#ifdef _WIN32
  constexpr const char* NoStateFolder = "LOCALAPPDATA: not set";
#else
  constexpr const char* NoStateFolder = "HOME: not set";
#endif
  auto taken = state ? TakeOfferNumber(*state, offer.settings.terms.numberPrefix, static_cast<int>(offer.date.year()))
                     : NumberingFailure{NoStateFolder};
  if (auto* failure = std::get_if<NumberingFailure>(&taken)) {
    return std::move(failure->reason);
  }
  offer.number = std::get<std::string>(std::move(taken));
  auto saved = SaveOfferInFolder(std::move(offer), folder, made);
  if (auto* failure = std::get_if<std::string>(&saved)) {
    return std::move(*failure);
  }
  return std::get<SavedOffer>(std::move(saved)).path;
}

}  // namespace markcalc::offer
