// "Распечатать": types the memo's text into a new document of the word
// processor registered for automation as "Word.Application".
#pragma once

#include <string_view>

#include "platform/automation.h"
#include "problem/problem.h"

namespace markcalc::actions {

inline constexpr std::string_view WordProgId = "Word.Application";

// Holds `WordApp`, the application object of the latest export that got as
// far as creating one. Releasing it (replacing it, or destroying the export)
// leaves the word processor and its documents open.
//
// An export is two steps, each telling its own failure (platform/automation.h):
// StartWordDocument, then TypeIntoDocument. They are separate because a front
// end may treat them differently: the window lets a word processor that is
// missing or will not start pass without a word, and shows a failure while
// typing.
class WordExport {
 public:
  explicit WordExport(platform::AutomationHost& host) : host_(host) {}

  // Creates the application object, shows it and adds a new document; or the
  // step that failed. WordApp holds the new object from the moment its
  // creation succeeded; no temporary object outlives the call.
  Result<void> StartWordDocument();

  // Types `memoText` unchanged, CR LF pairs included, at the selection of
  // WordApp (the document the last StartWordDocument added); or the call that
  // failed. Nothing is started here: an empty memo is the caller's to skip.
  Result<void> TypeIntoDocument(std::u16string_view memoText);

  const platform::ObjectRef& WordApp() const { return wordApp_; }

 private:
  platform::AutomationHost& host_;
  platform::ObjectRef wordApp_;
};

}  // namespace markcalc::actions
