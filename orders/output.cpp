/*
 * A streambuf that forwards every write and flush to the buffer it wraps, keeping the system's
 * text for the first failure. errno is cleared before each forwarded call, so the errno read after
 * a failure comes from that call. OutputFailureMessage finds the recorder through the stream's
 * current buffer.
 */
#include "orders/output.h"

#include <cerrno>
#include <cstring>

namespace markcalc::orders {

void FailureRecorder::Record() {
  if (failure_.empty()) {
    // Only the first failure is kept; when the failing call left errno at 0, a generic text stands
    // in.
    failure_ = errno != 0 ? std::strerror(errno) : "the output failed";
  }
}

FailureRecorder::int_type FailureRecorder::overflow(int_type c) {
  // An end-of-file value carries no character to write; not_eof reports success without touching
  // the target.
  if (traits_type::eq_int_type(c, traits_type::eof())) {
    return traits_type::not_eof(c);
  }
  errno = 0;
  const int_type written = target_.sputc(traits_type::to_char_type(c));
  if (traits_type::eq_int_type(written, traits_type::eof())) {
    Record();
  }
  return written;
}

std::streamsize FailureRecorder::xsputn(const char_type* text, std::streamsize count) {
  errno = 0;
  const std::streamsize written = target_.sputn(text, count);
  // A short write counts as a failure, even if the target wrote part of the text.
  if (written < count) {
    Record();
  }
  return written;
}

int FailureRecorder::sync() {
  errno = 0;
  const int synced = target_.pubsync();
  if (synced != 0) {
    Record();
  }
  return synced;
}

std::string OutputFailureMessage(const std::ostream& output) {
  std::string reason = "the output failed";
  // A stream that does not write through a recorder, or a recorder with nothing kept, gets the
  // generic reason.
  if (const auto* recorder = dynamic_cast<const FailureRecorder*>(output.rdbuf());
      recorder != nullptr && !recorder->Failure().empty()) {
    reason = recorder->Failure();
  }
  return "cannot write the output: " + reason;
}

}  // namespace markcalc::orders
