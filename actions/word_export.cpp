/*
 * Drives the word processor through the automation host in two calls. StartWordDocument creates
 * and shows the application object, keeping it in wordApp_, and adds a document. TypeIntoDocument
 * then types text at that application's selection. Each step returns the error of the first call
 * that failed.
 */
#include "actions/word_export.h"

#include <string>
#include <utility>

namespace markcalc::actions {

Result<void> WordExport::StartWordDocument() {
  Result<platform::ObjectRef> created = host_.Create(WordProgId);
  if (!created) {
    return std::move(created).error();
  }
  // The object is stored before the later steps run, so WordApp holds it even when showing it or
  // adding a document fails.
  wordApp_ = std::move(created).value();
  if (Result<void> shown = wordApp_->SetProperty("Visible", true); !shown) {
    return shown;
  }
  const Result<platform::ObjectRef> documents =
      platform::RequireObject(wordApp_->GetProperty("Documents"), "Documents");
  if (!documents) {
    return documents.error();
  }
  if (const Result<platform::AutomationValue> added = (*documents)->Call("Add", {}); !added) {
    return added.error();
  }
  return {};
}

Result<void> WordExport::TypeIntoDocument(std::u16string_view memoText) {
  if (wordApp_ == nullptr) {
    return Unavailable("«" + std::string(WordProgId) + "» не запущен");
  }
  const Result<platform::ObjectRef> selection =
      platform::RequireObject(wordApp_->GetProperty("Selection"), "Selection");
  if (!selection) {
    return selection.error();
  }
  const platform::AutomationValue text = std::u16string(memoText);
  if (const Result<platform::AutomationValue> typed = (*selection)->Call("TypeText", {&text, 1}); !typed) {
    return typed.error();
  }
  return {};
}

}  // namespace markcalc::actions
