// Texts as a search compares them: case folded for Latin and Cyrillic
// letters (А-Я, Ё and the other Cyrillic capitals; A-Z) and ё read as е, as
// Russian readers search. The register keeps each searched text folded
// beside the original and folds what is looked for the same way, so that
// SQLite and PostgreSQL find alike whatever collation the database has.
// Anything else, invalid UTF-8 included, stays as it is.
#pragma once

#include <string>
#include <string_view>

namespace markcalc::offer_register {

std::string FoldedForSearch(std::string_view text);

}  // namespace markcalc::offer_register
