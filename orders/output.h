// Why the standard output failed. A stream only says that it failed; the
// system's reason (a full disk, a closed pipe) is in errno at the moment of
// the failing write and may be gone by the time the program reports it. The
// recorder sits between a stream and its buffer and keeps that reason.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

namespace markcalc::orders {

// Passes everything to `target` and keeps the errno of its first failure.
class FailureRecorder : public std::streambuf {
 public:
  explicit FailureRecorder(std::streambuf& target) : target_(target) {}

  // The system's text for the first failure; empty while there was none.
  const std::string& Failure() const { return failure_; }
  std::streambuf& Target() const { return target_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char_type* text, std::streamsize count) override;
  int sync() override;

 private:
  void Record();

  std::streambuf& target_;
  std::string failure_;
};

// For as long as it lives, `stream` writes through a FailureRecorder.
class RecordedStream {
 public:
  explicit RecordedStream(std::ostream& stream) : stream_(stream), recorder_(*stream.rdbuf()) {
    stream_.rdbuf(&recorder_);
  }
  ~RecordedStream() {
    stream_.flush();
    stream_.rdbuf(&recorder_.Target());
  }
  RecordedStream(const RecordedStream&) = delete;
  RecordedStream& operator=(const RecordedStream&) = delete;

 private:
  std::ostream& stream_;
  FailureRecorder recorder_;
};

// The one message of an output that failed: "cannot write the output: " and
// the system's reason when the stream writes through a FailureRecorder.
std::string OutputFailureMessage(const std::ostream& output);

}  // namespace markcalc::orders
