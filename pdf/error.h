// The one problem type of the PDF writer: a font it cannot read, text it
// cannot place. what() says what and where.
#pragma once

#include <stdexcept>

namespace markcalc::pdf {

class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace markcalc::pdf
