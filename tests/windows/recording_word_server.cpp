// An in-process COM automation server for the tests, registered under the
// ProgID "Markcalc.RecordingWord": an application object with the members a
// word-processor export uses ("Visible", "Documents", "Selection"), whose
// documents collection has "Add" and whose selection has "TypeText". Late
// binding only (IDispatch, no type library), as the export uses it.
//
// It records every call with its argument, and can be told to fail one step
// (refuse creation, not know a member, raise from a call), through functions
// the test program finds with GetProcAddress.
#include <windows.h>
#include <oleauto.h>

#include <atomic>
#include <cwctype>
#include <string>
#include <vector>

namespace {

// {5B0C8C2E-7A1D-4E43-9D2B-6F1E0A2C9E31}
constexpr CLSID RecordingWordClassId = {0x5b0c8c2e, 0x7a1d, 0x4e43, {0x9d, 0x2b, 0x6f, 0x1e, 0x0a, 0x2c, 0x9e, 0x31}};
// The text form of RecordingWordClassId. DllRegisterServer and DllUnregisterServer name the
// registry keys after it, so it must spell the same GUID as the constant above.
constexpr wchar_t ClassIdText[] = L"{5B0C8C2E-7A1D-4E43-9D2B-6F1E0A2C9E31}";
constexpr wchar_t ProgId[] = L"Markcalc.RecordingWord";

// Set by DllMain when the process attaches. DllRegisterServer uses it to write this module's own
// path as the in-process server.
HMODULE module = nullptr;
// Every object and the factory share this one record and the fault below. RecordingWordReset
// clears the record, and RecordingWordCalls hands it out.
std::wstring record;  // entries separated by U+001E
// The fault text is compared exactly, case included, with the member name as declared. For
// example, "missing:Documents" hides Documents, but "missing:documents" hides nothing.
std::wstring fault;   // "", "create", "missing:<member>" or "raise:<member>"

void Record(const std::wstring& entry) {
  record += entry;
  record += L'\x1e';
}

// The -1 lengths mean both strings are read up to their terminating null.
bool SameName(const std::wstring& a, const wchar_t* b) {
  // Member names are case-insensitive in automation.
  return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

class RecordingObject;
RecordingObject* NewDocuments();
RecordingObject* NewSelection();
RecordingObject* NewDocument();

struct Member {
  const wchar_t* name;
  // This is a mask: Invoke accepts a call when the call's flags share at least one bit with it.
  WORD allowed;  // DISPATCH_ flags the member answers to
};

// One class serves the application, documents, selection and document objects. A member's DISPID
// is its index in members_ plus one, so 0 and negative ids never name a member.
class RecordingObject : public IDispatch {
 public:
  RecordingObject(const wchar_t* kind, std::vector<Member> members) : kind_(kind), members_(std::move(members)) {}
  virtual ~RecordingObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 1, and that first reference belongs to whoever called new.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

  // Reporting no type information leaves callers only the GetIDsOfNames route.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

  // Only a bare member name is resolved, so named-argument lookups fail. For example, "selection"
  // on the application matches the third entry and gets DISPID 3.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) {
      return E_INVALIDARG;
    }
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (SameName(members_[i].name, names[0]) && fault != std::wstring(L"missing:") + members_[i].name) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    }
    // The name is recorded as the caller spelled it, not as it is declared.
    Record(kind_ + L"." + names[0] + L" unknown");
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    if (id < 1 || static_cast<std::size_t>(id) > members_.size()) {
      return DISP_E_MEMBERNOTFOUND;
    }
    const Member& member = members_[static_cast<std::size_t>(id - 1)];
    // A late-bound caller passing DISPATCH_METHOD|DISPATCH_PROPERTYGET still reaches a get-only
    // member, because the AND is not zero.
    if ((flags & member.allowed) == 0) {
      Record(kind_ + L"." + member.name + L" wrong kind of call");
      return DISP_E_MEMBERNOTFOUND;
    }
    std::wstring entry = kind_ + L"." + member.name;
    // Only Visible is declared put-only. Its one value must be a plain VT_BOOL; any value other
    // than VARIANT_TRUE is recorded as "=false".
    if (member.allowed == DISPATCH_PROPERTYPUT) {
      // A property set: one value, named DISPID_PROPERTYPUT.
      if (parameters->cArgs != 1 || parameters->cNamedArgs != 1 ||
          parameters->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
        Record(entry + L" bad arguments");
        return DISP_E_BADPARAMCOUNT;
      }
      const VARIANT& value = parameters->rgvarg[0];
      if (value.vt != VT_BOOL) {
        Record(entry + L" not a boolean");
        return DISP_E_TYPEMISMATCH;
      }
      entry += value.boolVal == VARIANT_TRUE ? L"=true" : L"=false";
    } else if (SameName(member.name, L"TypeText")) {
      if (parameters->cArgs != 1 || parameters->rgvarg[0].vt != VT_BSTR) {
        Record(entry + L" bad arguments");
        return DISP_E_TYPEMISMATCH;
      }
      const BSTR text = parameters->rgvarg[0].bstrVal;
      entry += L"(" + std::wstring(text, SysStringLen(text)) + L")";
    } else if (parameters->cArgs != 0) {
      Record(entry + L" bad arguments");
      return DISP_E_BADPARAMCOUNT;
    }
    // The raise fault is checked only after the arguments are validated, so a badly called member
    // records "bad arguments" instead of "raised". The EXCEPINFO strings are allocated here and
    // left for the caller to free.
    if (fault == std::wstring(L"raise:") + member.name) {
      Record(entry + L" raised");
      if (exception != nullptr) {
        *exception = EXCEPINFO{};
        exception->bstrSource = SysAllocString(ProgId);
        exception->bstrDescription = SysAllocString((std::wstring(L"Отказ в вызове «") + member.name + L"»").c_str());
        exception->scode = E_FAIL;
      }
      return DISP_E_EXCEPTION;
    }
    Record(entry);

    // Each call to Documents, Selection or Add makes a fresh object holding one reference. That
    // reference moves into result, or is dropped below when the caller asked for no result.
    RecordingObject* answer = nullptr;
    if (SameName(member.name, L"Documents")) {
      answer = NewDocuments();
    } else if (SameName(member.name, L"Selection")) {
      answer = NewSelection();
    } else if (SameName(member.name, L"Add")) {
      answer = NewDocument();
    }
    if (result != nullptr) {
      VariantInit(result);
      if (answer != nullptr) {
        result->vt = VT_DISPATCH;
        result->pdispVal = answer;  // the caller's reference
        answer = nullptr;
      }
    }
    if (answer != nullptr) {
      answer->Release();
    }
    return S_OK;
  }

 private:
  std::wstring kind_;
  std::vector<Member> members_;
  // The count is atomic, so AddRef and Release stay consistent across threads.
  std::atomic<ULONG> references_{1};
};

RecordingObject* NewDocuments() { return new RecordingObject(L"Documents", {{L"Add", DISPATCH_METHOD}}); }
RecordingObject* NewSelection() { return new RecordingObject(L"Selection", {{L"TypeText", DISPATCH_METHOD}}); }
RecordingObject* NewDocument() { return new RecordingObject(L"Document", {}); }
RecordingObject* NewApplication() {
  return new RecordingObject(L"Application", {{L"Visible", DISPATCH_PROPERTYPUT},
                                              {L"Documents", DISPATCH_PROPERTYGET},
                                              {L"Selection", DISPATCH_PROPERTYGET}});
}

// There is a single static instance, so AddRef and Release only return constants. QueryInterface
// hands out the pointer without counting it.
class Factory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IClassFactory)) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // a static object
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // The application starts with 1 reference, a successful QueryInterface raises that to 2, and the
  // Release brings it back to 1, held only by the caller. If QueryInterface fails, the Release
  // deletes the object.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
    *object = nullptr;
    if (outer != nullptr) {
      return CLASS_E_NOAGGREGATION;
    }
    // With the "create" fault, no object is made, and only "create refused" is recorded.
    if (fault == L"create") {
      Record(L"create refused");
      return E_ACCESSDENIED;
    }
    Record(L"create");
    RecordingObject* application = NewApplication();
    const HRESULT outcome = application->QueryInterface(id, object);
    application->Release();
    return outcome;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

// The size is in bytes and includes the terminating null. For example, "Apartment" is 9
// characters, so (9 + 1) * 2 = 20 bytes.
LSTATUS SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  return RegSetKeyValueW(HKEY_CLASSES_ROOT, key.c_str(), name, REG_SZ, value.c_str(),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    module = instance;
  }
  return TRUE;
}

// Any other class id is refused, and the out pointer is cleared first.
HRESULT __stdcall DllGetClassObject(REFCLSID classId, REFIID id, void** object) {
  if (!IsEqualCLSID(classId, RecordingWordClassId)) {
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return factory.QueryInterface(id, object);
}

// The test reads the record through this module: it must stay loaded.
HRESULT __stdcall DllCanUnloadNow() { return S_FALSE; }

// The keys are written to HKEY_CLASSES_ROOT. The && chain stops at the first failed write and
// returns E_FAIL, and any keys already written stay in place.
HRESULT __stdcall DllRegisterServer() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(module, path, MAX_PATH);
  const std::wstring classKey = std::wstring(L"CLSID\\") + ClassIdText;
  const bool ok = SetValue(ProgId, nullptr, L"markcalc test word processor") == ERROR_SUCCESS &&
                  SetValue(std::wstring(ProgId) + L"\\CLSID", nullptr, ClassIdText) == ERROR_SUCCESS &&
                  SetValue(classKey, nullptr, L"markcalc test word processor") == ERROR_SUCCESS &&
                  SetValue(classKey + L"\\ProgID", nullptr, ProgId) == ERROR_SUCCESS &&
                  SetValue(classKey + L"\\InprocServer32", nullptr, path) == ERROR_SUCCESS &&
                  SetValue(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment") == ERROR_SUCCESS;
  return ok ? S_OK : E_FAIL;
}

// The results of the deletions are ignored, so this always reports success.
HRESULT __stdcall DllUnregisterServer() {
  RegDeleteTreeW(HKEY_CLASSES_ROOT, ProgId);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + ClassIdText).c_str());
  return S_OK;
}

// Every call since the last reset, one entry each, entries ended by U+001E.
const wchar_t* RecordingWordCalls() { return record.c_str(); }

// newFault is assigned to a std::wstring, so it must point to a null-terminated string. An empty
// string clears any fault.
void RecordingWordReset(const wchar_t* newFault) {
  record.clear();
  fault = newFault;
}

}  // extern "C"
