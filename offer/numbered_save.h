// The offer a person saves from a window: it takes the next number of its
// year from the user's state folder (the same counts the command line keeps,
// so never a number given before), then is saved into the chosen folder.
#pragma once

#include <filesystem>
#include "offer/offer.h"
#include "problem/problem.h"

namespace markcalc::offer {

// The saved file's path, or the problem naming the file or folder and the
// reason; no number is taken when the state folder is unknown.
Result<std::filesystem::path> SaveNextNumberedOffer(Offer offer, const std::filesystem::path& folder,
                                                    const Minute& made);

}  // namespace markcalc::offer
