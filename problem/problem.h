// One way to fail, for every library and front end.
//
// A function that can fail returns `Result<T>`: either its value or a
// `Problem`. A Problem carries what each front end needs to report it: the
// message a person reads (Russian or English as the message is written, never
// to be parsed), and its kind, from which the command line takes its exit
// status and the web service its HTTP status (`ExitStatus`, `HttpStatus`
// below, the one place that mapping lives). Nothing reads a kind back out of
// a message's text.
//
// Result<T> has the shape of C++23's std::expected<T, Problem> (has_value,
// value, error, operator*, operator->, value_or) so that moving to
// std::expected is a rename: Debian 12's GCC 12 (native and MinGW) offers
// <expected> only under -std=c++23, and markcalc is built as C++20.
//
// Exceptions stay only where a library forces them (toml++, nlohmann-json,
// std::filesystem's throwing calls) and are caught at that library's edge.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace markcalc {

enum class ProblemKind {
  // The order is well formed but fails the calculator's checks (a size out
  // of range, a material the product lacks).
  ChecksFailed,
  // What was given cannot be read: a malformed order, an unknown key, a bad
  // option value, a broken price file.
  BadInput,
  // What was given is larger than a limit allows (a body, a batch, an offer's
  // items).
  TooLarge,
  // The work could not be done here and now: a file that cannot be read or
  // written, a lock that another program holds, a full disk.
  Unavailable,
};

struct Problem {
  ProblemKind kind = ProblemKind::BadInput;
  std::string message;

  friend bool operator==(const Problem&, const Problem&) = default;
};

inline Problem ChecksFailed(std::string message) { return {ProblemKind::ChecksFailed, std::move(message)}; }
inline Problem BadInput(std::string message) { return {ProblemKind::BadInput, std::move(message)}; }
inline Problem TooLarge(std::string message) { return {ProblemKind::TooLarge, std::move(message)}; }
inline Problem Unavailable(std::string message) { return {ProblemKind::Unavailable, std::move(message)}; }

// The command line's exit statuses: 0 done, 1 the order failed the
// calculator's checks, 2 anything else that stopped the work.
inline constexpr int ExitDone = 0;
inline constexpr int ExitChecksFailed = 1;
inline constexpr int ExitUsage = 2;

constexpr int ExitStatus(ProblemKind kind) {
  return kind == ProblemKind::ChecksFailed ? ExitChecksFailed : ExitUsage;
}

constexpr int HttpStatus(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::ChecksFailed:
      return 422;
    case ProblemKind::BadInput:
      return 400;
    case ProblemKind::TooLarge:
      return 413;
    case ProblemKind::Unavailable:
      return 503;
  }
  return 500;
}

inline int ExitStatus(const Problem& problem) { return ExitStatus(problem.kind); }
inline int HttpStatus(const Problem& problem) { return HttpStatus(problem.kind); }

template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::remove_cv_t<T>, Problem>, "a Result holds a value or a Problem, not a Problem twice");

 public:
  Result(const T& value) : state_(std::in_place_index<0>, value) {}
  Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, Problem> &&
             !std::is_same_v<std::remove_cvref_t<U>, Result> && !std::is_same_v<std::remove_cvref_t<U>, T>)
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Problem problem) : state_(std::in_place_index<1>, std::move(problem)) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return Checked(); }
  const T& value() const& { return const_cast<Result*>(this)->Checked(); }
  T&& value() && { return std::move(Checked()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(Checked()); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  const Problem& error() const& {
    assert(!has_value());
    return std::get<1>(state_);
  }
  Problem&& error() && {
    assert(!has_value());
    return std::move(std::get<1>(state_));
  }

 private:
  T& Checked() {
    assert(has_value());
    return std::get<0>(state_);
  }

  std::variant<T, Problem> state_;
};

// A step that gives nothing back but may fail.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Problem problem) : problem_(std::move(problem)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value()); }

  const Problem& error() const& {
    assert(failed_);
    return problem_;
  }
  Problem&& error() && {
    assert(failed_);
    return std::move(problem_);
  }

 private:
  Problem problem_;
  bool failed_ = false;
};

}  // namespace markcalc
