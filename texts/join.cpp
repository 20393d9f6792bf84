/*
 * Joins pieces with separators from order_texts: CR LF between lines, an empty line between
 * paragraphs. Separators go only between pieces, so one piece comes back unchanged and none gives
 * "".
 */
#include "texts/join.h"

#include "texts/order_texts.h"

namespace markcalc::texts {

namespace {

std::string Join(std::initializer_list<std::string_view> parts, std::string_view separator) {
  std::string text;
  bool first = true;
  for (const std::string_view part : parts) {
    if (!first) {
      text += separator;
    }
    text += part;
    first = false;
  }
  return text;
}

}  // namespace

std::string JoinLines(std::initializer_list<std::string_view> lines) { return Join(lines, LineBreak); }

std::string JoinParagraphs(std::initializer_list<std::string_view> paragraphs) {
  return Join(paragraphs, ParagraphBreak);
}

}  // namespace markcalc::texts
