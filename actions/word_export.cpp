#include "actions/word_export.h"

#include <exception>
#include <string>

namespace markcalc::actions {

bool WordExport::StartWordDocument() {
  try {
    wordApp_ = host_.Create(WordProgId);
    wordApp_->SetProperty("Visible", true);
    const platform::ObjectRef documents = platform::RequireObject(wordApp_->GetProperty("Documents"), "Documents");
    documents->Call("Add", {});
    return true;
  } catch (const std::exception&) {
    // Whether the word processor is missing or refused a call, the export
    // simply does not happen; the window stays as it was.
    return false;
  }
}

void WordExport::ExportMemo(std::u16string_view memoText) {
  if (memoText.empty() || !StartWordDocument()) {
    return;
  }
  const platform::ObjectRef selection = platform::RequireObject(wordApp_->GetProperty("Selection"), "Selection");
  const platform::AutomationValue text = std::u16string(memoText);
  selection->Call("TypeText", {&text, 1});
}

}  // namespace markcalc::actions
