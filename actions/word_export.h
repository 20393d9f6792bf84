// "Распечатать": types the memo's text into a new document of the word
// processor registered for automation as "Word.Application".
#pragma once

#include <string_view>

#include "platform/automation.h"

namespace markcalc::actions {

inline constexpr std::string_view WordProgId = "Word.Application";

// Holds `WordApp`, the application object of the latest export that got as
// far as creating one. Releasing it (replacing it, or destroying the export)
// leaves the word processor and its documents open.
class WordExport {
 public:
  explicit WordExport(platform::AutomationHost& host) : host_(host) {}

  // Creates the application object, shows it and adds a new document. False
  // when any of these steps failed; the error goes no further. WordApp holds
  // the new object from the moment its creation succeeded.
  bool StartWordDocument();

  // Types `memoText` unchanged, CR LF pairs included, into a new document;
  // nothing at all for an empty memo or when the start failed. A failure
  // while typing propagates as AutomationError.
  void ExportMemo(std::u16string_view memoText);

  const platform::ObjectRef& WordApp() const { return wordApp_; }

 private:
  platform::AutomationHost& host_;
  platform::ObjectRef wordApp_;
};

}  // namespace markcalc::actions
