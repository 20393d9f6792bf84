// The word-processor export through the COM automation layer, against the
// recording automation server (recording_word_server.dll, registered as
// "Markcalc.RecordingWord" in the Wine prefix): the calls, their order and
// texts, and every failure path. Prints one line per failed check; exit
// status 1 when any failed.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "actions/word_export.h"
#include "platform/desktop.h"
#include "platform/windows_text.h"

namespace {

using markcalc::Result;
using markcalc::platform::AutomationHost;
using markcalc::platform::ObjectRef;

// Every Create made through TestWordProcessor ends at this ProgID whatever was asked for, so the
// name the exporter requests is only recorded, not looked up.
constexpr char TestProgId[] = "Markcalc.RecordingWord";

// Hands every creation to the real COM host under the test ProgID, as if the
// recording server were the word processor.
class TestWordProcessor : public AutomationHost {
 public:
  // The wrapped host is held by reference and must outlive this object; main keeps it in `com` for
  // the whole run.
  explicit TestWordProcessor(AutomationHost& com) : com_(com) {}
  // Records the requested ProgID, then returns whatever the wrapped host gives for the test
  // ProgID, including its failure.
  Result<ObjectRef> Create(std::string_view progId) override {
    requested.emplace_back(progId);
    return com_.Create(TestProgId);
  }
  // Grows across every exporter built over `word`, so main checks it right after the first export,
  // before the failure loops add entries.
  std::vector<std::string> requested;

 private:
  AutomationHost& com_;
};

class RecordingServer {
 public:
  RecordingServer() {
    wchar_t path[MAX_PATH];
    // A null module handle gives the running program's own path; `length` is the count of
    // characters written.
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dll(path, length);
    // Keeps the directory and swaps the file name, e.g. "C:\t\check.exe" becomes
    // "C:\t\recording_word_server.dll".
    dll.replace(dll.find_last_of(L'\\') + 1, std::wstring::npos, L"recording_word_server.dll");
    // The same module COM loads from the registration: its record is ours.
    module_ = LoadLibraryW(dll.c_str());
    // If loading fails, both pointers stay null and Loaded reports false.
    if (module_ != nullptr) {
      // The exported functions are cast through a plain function-pointer type to the typed
      // signatures below.
      calls_ = reinterpret_cast<CallsFunction>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "RecordingWordCalls")));
      reset_ = reinterpret_cast<ResetFunction>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "RecordingWordReset")));
    }
  }
  // Reset and Calls call through these pointers without checking, so main stops before using the
  // server when this is false.
  bool Loaded() const { return calls_ != nullptr && reset_ != nullptr; }

  // Clears the record; `fault` is "", "create", "missing:<member>" or "raise:<member>".
  void Reset(const wchar_t* fault = L"") { reset_(fault); }

  // Splits the record into entries, each ended by U+001E, converted to UTF-8 so they compare with
  // texts such as MemoUtf8; e.g. "create␞Documents.Add␞" gives {"create", "Documents.Add"}. Text
  // after the last separator is dropped.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::wstring_view all = calls_();
    for (std::size_t end; (end = all.find(L'\x1e')) != std::wstring_view::npos; all.remove_prefix(end + 1)) {
      calls.push_back(markcalc::platform::NarrowToUtf8(all.substr(0, end)));
    }
    return calls;
  }

 private:
  using CallsFunction = const wchar_t* (*)();
  using ResetFunction = void (*)(const wchar_t*);
  // No destructor frees the module, so the function pointers stay valid for the rest of the
  // program.
  HMODULE module_ = nullptr;
  CallsFunction calls_ = nullptr;
  ResetFunction reset_ = nullptr;
};

// Counted by Expect; main's last line and exit status depend on it.
int failures = 0;

// A failed check is printed and counted but does not stop the run, so every failing check is
// reported.
void Expect(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::printf("FAILED: %s\n", what.c_str());
  }
}

// Puts each call on its own indented line; an empty list reads " (none)", as in "the server
// received (none)".
std::string Show(const std::vector<std::string>& calls) {
  std::string shown;
  for (const std::string& call : calls) {
    shown += "\n    " + call;
  }
  return shown.empty() ? " (none)" : shown;
}

// Compares the whole sequence, so a missing, extra or reordered call fails the check.
void ExpectCalls(const RecordingServer& server, const std::vector<std::string>& expected, const std::string& what) {
  const std::vector<std::string> calls = server.Calls();
  Expect(calls == expected, what + ": the server received" + Show(calls) + "\n  expected" + Show(expected));
}

// A memo as the window holds it: Cyrillic, CR LF line breaks, an empty line.
const std::u16string Memo = u"Бирка (пластик 2мм, 100х100мм) - 100 шт.\r\n\r\nПЛАСТИК ПВХ толщиной 2мм\r\n- «пишется» маркером";
// The same text as Memo in UTF-8; the two must stay identical or every TypeText entry mismatches.
const std::string MemoUtf8 = "Бирка (пластик 2мм, 100х100мм) - 100 шт.\r\n\r\nПЛАСТИК ПВХ толщиной 2мм\r\n- «пишется» маркером";

// The entries of a successful StartWordDocument, in order; each expected export record starts with
// them.
const std::vector<std::string> StartCalls = {"create", "Application.Visible=true", "Application.Documents",
                                             "Documents.Add"};

// A whole export as the window makes it: a new document, then the memo typed
// into it; an empty memo starts nothing.
Result<void> Export(markcalc::actions::WordExport& exporter, std::u16string_view memo) {
  // Returns success without touching the exporter, so the server records nothing.
  if (memo.empty()) {
    return {};
  }
  // A start failure is returned unchanged, which is why the export's message equals
  // StartWordDocument's.
  if (Result<void> started = exporter.StartWordDocument(); !started) {
    return started;
  }
  return exporter.TypeIntoDocument(memo);
}

}  // namespace

int main() {
  // Binary mode stops the C runtime from translating line feeds on output.
  _setmode(_fileno(stdout), _O_BINARY);
  RecordingServer server;
  if (!server.Loaded()) {
    std::printf("FAILED: recording_word_server.dll is not beside the program\n");
    return 1;
  }
  // The real COM host: wrapped by `word` for the recording server, used directly in the last
  // block.
  const auto com = markcalc::platform::MakeAutomationHost();
  TestWordProcessor word(*com);

  {  // The whole export, twice: each a new application object and document.
    markcalc::actions::WordExport exporter(word);
    // Each Reset clears the record, so Calls shows only the following export.
    server.Reset();
    Expect(Export(exporter, Memo).has_value(), "the export succeeds");
    std::vector<std::string> expected = StartCalls;
    expected.push_back("Application.Selection");
    expected.push_back("Selection.TypeText(" + MemoUtf8 + ")");
    ExpectCalls(server, expected, "export");
    Expect(word.requested == std::vector<std::string>{"Word.Application"}, "the export asks for Word.Application");
    // Kept to check that the second export replaces the application object.
    const ObjectRef first = exporter.WordApp();
    Expect(first != nullptr, "WordApp holds the application object after an export");

    server.Reset();
    Expect(Export(exporter, u"Второй\r\nтекст").has_value(), "the second export succeeds");
    expected = StartCalls;
    expected.push_back("Application.Selection");
    expected.push_back("Selection.TypeText(Второй\r\nтекст)");
    ExpectCalls(server, expected, "second export");
    Expect(exporter.WordApp() != nullptr && exporter.WordApp() != first, "WordApp refers to the second object");

    server.Reset();
    Expect(Export(exporter, u"").has_value(), "an empty memo is no failure");
    ExpectCalls(server, {}, "empty memo");
  }

  // Failures at start-up: told by StartWordDocument, and nothing after the
  // failed step.
  struct StartFailure {
    const wchar_t* fault;
    std::vector<std::string> calls;
    // False only for "create", where no object is made.
    bool holdsNewObject;
  };
  // Each row lists what one failed start records; nothing after the failing step appears.
  const StartFailure startFailures[] = {
      {L"create", {"create refused"}, false},
      {L"raise:Visible", {"create", "Application.Visible=true raised"}, true},
      {L"missing:Visible", {"create", "Application.Visible unknown"}, true},
      {L"missing:Documents", {"create", "Application.Visible=true", "Application.Documents unknown"}, true},
      {L"raise:Documents", {"create", "Application.Visible=true", "Application.Documents raised"}, true},
      {L"missing:Add", {"create", "Application.Visible=true", "Application.Documents", "Documents.Add unknown"}, true},
      {L"raise:Add", {"create", "Application.Visible=true", "Application.Documents", "Documents.Add raised"}, true},
  };
  for (const StartFailure& failure : startFailures) {
    const std::string name = markcalc::platform::NarrowToUtf8(failure.fault);
    markcalc::actions::WordExport exporter(word);
    server.Reset();
    // A successful export first, so WordApp holds an object to compare against.
    Expect(Export(exporter, u"до сбоя").has_value(), name + ": an earlier export, so WordApp holds something");
    const ObjectRef earlier = exporter.WordApp();
    server.Reset(failure.fault);
    const Result<void> started = exporter.StartWordDocument();
    Expect(!started, name + ": StartWordDocument tells the failure");
    const Result<void> exported = Export(exporter, Memo);
    Expect(!exported, name + ": the export tells the failure of its start");
    Expect(!exported && exported.error().message == started.error().message,
           name + ": the same failure both times");
    // StartWordDocument and then Export both run under the same fault, so the record holds the
    // failing sequence twice.
    std::vector<std::string> twice = failure.calls;
    twice.insert(twice.end(), failure.calls.begin(), failure.calls.end());
    ExpectCalls(server, twice, name + " (StartWordDocument, then an export)");
    Expect((exporter.WordApp() != earlier) == failure.holdsNewObject,
           name + (failure.holdsNewObject ? ": WordApp holds the new object" : ": WordApp keeps the earlier object"));
  }

  // Failures while typing reach the caller (the window's error box) with
  // the server's own description.
  struct TypingFailure {
    const wchar_t* fault;
    std::string lastCall;
    // Matched as a substring of the error message.
    std::string message;
  };
  const TypingFailure typingFailures[] = {
      {L"raise:Selection", "Application.Selection raised", "Отказ в вызове «Selection»"},
      {L"missing:Selection", "Application.Selection unknown", "Selection"},
      {L"raise:TypeText", "Selection.TypeText(" + MemoUtf8 + ") raised", "Отказ в вызове «TypeText»"},
      {L"missing:TypeText", "Selection.TypeText unknown", "TypeText"},
  };
  for (const TypingFailure& failure : typingFailures) {
    const std::string name = markcalc::platform::NarrowToUtf8(failure.fault);
    markcalc::actions::WordExport exporter(word);
    server.Reset(failure.fault);
    const Result<void> exported = Export(exporter, Memo);
    // Empty on success; since no expected message is empty, a successful export fails the check.
    const std::string message = exported ? std::string() : exported.error().message;
    Expect(message.find(failure.message) != std::string::npos,
           name + ": the export raises an error naming \"" + failure.message + "\", got \"" + message + "\"");
    std::vector<std::string> expected = StartCalls;
    // A Selection fault replaces the plain "Application.Selection" entry with its own; e.g.
    // raise:TypeText gives StartCalls, "Application.Selection", then the raised TypeText entry.
    if (failure.fault != std::wstring(L"missing:Selection") && failure.fault != std::wstring(L"raise:Selection")) {
      expected.push_back("Application.Selection");
    }
    expected.push_back(failure.lastCall);
    ExpectCalls(server, expected, name);
  }

  {  // No "Word.Application" in this prefix: creation fails cleanly.
    // No redirection here: the exporter asks the real host for Word.Application, which this block
    // expects to be unregistered.
    markcalc::actions::WordExport exporter(*com);
    Expect(!exporter.StartWordDocument(), "Word.Application unregistered: StartWordDocument tells the failure");
    Expect(exporter.WordApp() == nullptr, "Word.Application unregistered: WordApp stays empty");
    // Created directly to read the host's own error text.
    const Result<ObjectRef> created = com->Create("Word.Application");
    const std::string message = created ? std::string() : created.error().message;
    Expect(message.find("Word.Application") != std::string::npos,
           "the creation error names the ProgID, got \"" + message + "\"");
    // Printed even when the checks pass, so the run's log shows the system's wording.
    std::printf("creating Word.Application: %s\n", message.c_str());
  }

  // The count argument is passed to both formats and ignored by the one without %d.
  std::printf(failures == 0 ? "all checks passed\n" : "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
