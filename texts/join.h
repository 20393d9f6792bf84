// Texts made of lines and paragraphs.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace markcalc::texts {

// The lines joined by CR LF.
std::string JoinLines(std::initializer_list<std::string_view> lines);

// The paragraphs joined by an empty line (CR LF CR LF).
std::string JoinParagraphs(std::initializer_list<std::string_view> paragraphs);

}  // namespace markcalc::texts
