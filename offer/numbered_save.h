// The offer a person saves from a window: it takes the next number of its
// year from the user's state folder (the same counts the command line keeps,
// so never a number given before), then is saved into the chosen folder.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "offer/offer.h"

namespace markcalc::offer {

// The saved file's path, or the error naming the file or folder and the
// reason; no number is taken when the state folder is unknown.
std::variant<std::filesystem::path, std::string> SaveNextNumberedOffer(Offer offer, const std::filesystem::path& folder,
                                                                       const Minute& made);

}  // namespace markcalc::offer
