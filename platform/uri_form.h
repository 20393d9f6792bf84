// Desktop programs on Linux take only well-formed URIs: a mailto address with
// raw blanks or Cyrillic letters reaches the mail program cut short or
// mangled. This is the form the Linux shell hands over.
#pragma once

#include <string>
#include <string_view>

namespace markcalc::platform {

// Percent-encodes, byte by byte (UTF-8), everything a URI cannot carry raw:
// blanks, non-ASCII, controls, quotes, backslashes, and a "%" that does not
// start an escape. Existing escapes and the URI delimiters stay as they are,
// so an address that is already a URI comes back unchanged.
std::string ToUriForm(std::string_view address);

}  // namespace markcalc::platform
