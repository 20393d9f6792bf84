// What the font reader throws for a font it cannot read, and the writer for
// a figure it cannot write; what() says what and where. It stays inside this
// library: a page keeps it and Document::Finish() gives it as a Problem.
#pragma once

#include <stdexcept>

namespace markcalc::pdf {

class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace markcalc::pdf
