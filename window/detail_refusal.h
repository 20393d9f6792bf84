// How the windows word a detail an offer refuses: in Russian, every word
// from texts/detail_texts.h. The checks (terms/checks.h) give the reason;
// the command line and the service word the same reason in English.
#pragma once

#include <string>

#include "terms/checks.h"

namespace markcalc::window {

// "неверные контрольные цифры (опечатка?)": what the memo says after the
// field's caption.
std::string RefusalInRussian(const offer::DetailRefusal& refusal);

}  // namespace markcalc::window
