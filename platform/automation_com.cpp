// Automation on Windows: COM objects created from their ProgID and driven by
// late binding through IDispatch.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <vector>

#include "platform/desktop.h"
#include "platform/windows_text.h"

namespace markcalc::platform {

namespace {

// COM for the calling (GUI) thread as a single-threaded apartment, kept while
// the host or any object from it lives. When the thread is in COM already
// (the GUI toolkit initialises OLE), this only balances its own call.
class ComApartment {
 public:
  // CoInitializeEx succeeds both when it starts COM here (S_OK) and when the thread already has an
  // apartment of this kind (S_FALSE), and each such success needs its own CoUninitialize. A thread
  // already in a multithreaded apartment fails with RPC_E_CHANGED_MODE, and then nothing is
  // balanced.
  ComApartment() : initialised_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (initialised_) {
      CoUninitialize();
    }
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

// Automation values on their way in or out of a call, cleared (strings freed,
// objects released) on every path out.
class Variants {
 public:
  // Each slot starts as VT_EMPTY, so the destructor may clear slots never filled, as when Store
  // fails on the second of three arguments.
  explicit Variants(std::size_t count) : items_(count) {
    for (VARIANT& item : items_) {
      VariantInit(&item);
    }
  }
  ~Variants() {
    for (VARIANT& item : items_) {
      VariantClear(&item);
    }
  }
  Variants(const Variants&) = delete;
  Variants& operator=(const Variants&) = delete;

  // Null for zero slots, matching a DISPPARAMS that counts no arguments.
  VARIANT* data() { return items_.empty() ? nullptr : items_.data(); }
  VARIANT& operator[](std::size_t index) { return items_[index]; }
  UINT size() const { return static_cast<UINT>(items_.size()); }

 private:
  std::vector<VARIANT> items_;
};

Problem Failure(std::string_view what, HRESULT result) {
  return Unavailable("«" + std::string(what) + "»: " + DescribeResult(result));
}

// Wraps one IDispatch pointer; the shared apartment keeps COM initialised on this thread for as
// long as any object, or the host, still lives.
class DispatchObject : public AutomationObject {
 public:
  // Takes over one reference to `dispatch`.
  DispatchObject(std::shared_ptr<ComApartment> apartment, IDispatch* dispatch)
      : apartment_(std::move(apartment)), dispatch_(dispatch) {}
  // The body runs before apartment_ is destroyed, so the pointer is released while COM is still
  // initialised.
  ~DispatchObject() override { dispatch_->Release(); }
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;

  Result<void> SetProperty(std::string_view member, const AutomationValue& value) override {
    Variants argument(1);
    if (Result<void> stored = Store(value, argument[0]); !stored) {
      return stored;
    }
    // A property put passes its value as one named argument with this DISPID; IDispatch does not
    // accept a put without it.
    DISPID namedArgument = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{argument.data(), &namedArgument, 1, 1};
    return Invoke(member, DISPATCH_PROPERTYPUT, parameters, nullptr);
  }

  Result<AutomationValue> GetProperty(std::string_view member) override {
    DISPPARAMS parameters{nullptr, nullptr, 0, 0};
    Variants result(1);
    // Both flags let a member be read whether the server exposes it as a property or as a method
    // taking no arguments.
    if (Result<void> invoked = Invoke(member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, parameters, &result[0]);
        !invoked) {
      return std::move(invoked).error();
    }
    return Load(result[0]);
  }

  Result<AutomationValue> Call(std::string_view member, std::span<const AutomationValue> arguments) override {
    // IDispatch takes the arguments last to first.
    Variants reversed(arguments.size());
    // With three arguments a, b, c, a lands in slot 2 and c in slot 0.
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (Result<void> stored = Store(arguments[i], reversed[arguments.size() - 1 - i]); !stored) {
        return std::move(stored).error();
      }
    }
    DISPPARAMS parameters{reversed.data(), nullptr, reversed.size(), 0};
    Variants result(1);
    if (Result<void> invoked = Invoke(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, parameters, &result[0]);
        !invoked) {
      return std::move(invoked).error();
    }
    return Load(result[0]);
  }

 private:
  // Looks the name up on every call, since no DISPID is cached, then invokes it; the result
  // VARIANT, if any, stays in the caller's Variants to be cleared there.
  Result<void> Invoke(std::string_view member, WORD flags, DISPPARAMS& parameters, VARIANT* result) {
    std::wstring name = WidenUtf8(member);
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    HRESULT outcome = dispatch_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(outcome)) {
      return Failure(member, outcome);
    }
    EXCEPINFO exception{};
    UINT wrongArgument = 0;
    outcome = dispatch_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, &exception,
                                &wrongArgument);
    // On DISP_E_EXCEPTION the server filled EXCEPINFO, possibly only through a deferred fill-in
    // that must run before its fields are read.
    if (outcome == DISP_E_EXCEPTION) {
      if (exception.pfnDeferredFillIn != nullptr) {
        exception.pfnDeferredFillIn(&exception);
      }
      // The server's own description is preferred; else its scode, else the Invoke result, is
      // described.
      Problem problem =
          exception.bstrDescription != nullptr
              ? Unavailable("«" + std::string(member) + "»: " +
                            NarrowToUtf8({exception.bstrDescription, SysStringLen(exception.bstrDescription)}))
              : Failure(member, exception.scode != 0 ? exception.scode : outcome);
      // The caller owns EXCEPINFO's strings; they are freed once the message has copied the
      // description.
      SysFreeString(exception.bstrSource);
      SysFreeString(exception.bstrDescription);
      SysFreeString(exception.bstrHelpFile);
      return problem;
    }
    if (FAILED(outcome)) {
      return Failure(member, outcome);
    }
    return {};
  }

  Result<void> Store(const AutomationValue& value, VARIANT& variant) const {
    // A monostate value stores nothing, leaving the slot VT_EMPTY.
    if (const bool* flag = std::get_if<bool>(&value)) {
      variant.vt = VT_BOOL;
      variant.boolVal = *flag ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (const auto* text = std::get_if<std::u16string>(&value)) {
      static_assert(sizeof(OLECHAR) == sizeof(char16_t));
      BSTR string = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text->data()), static_cast<UINT>(text->size()));
      if (string == nullptr) {
        return Unavailable(DescribeResult(E_OUTOFMEMORY));
      }
      variant.vt = VT_BSTR;
      variant.bstrVal = string;
    } else if (const auto* object = std::get_if<ObjectRef>(&value)) {
      // Only objects of this host can be passed; an object of another host becomes an E_INVALIDARG
      // problem.
      const auto* dispatchObject = dynamic_cast<const DispatchObject*>(object->get());
      if (dispatchObject == nullptr) {
        return Unavailable(DescribeResult(E_INVALIDARG));
      }
      // The slot's VariantClear releases one reference, so one is added here; the DispatchObject
      // keeps its own.
      dispatchObject->dispatch_->AddRef();
      variant.vt = VT_DISPATCH;
      variant.pdispVal = dispatchObject->dispatch_;
    }
    return {};
  }

  // Copies the value out, since the VARIANT is cleared after this returns; numbers and other kinds
  // become monostate.
  AutomationValue Load(const VARIANT& variant) const {
    switch (variant.vt) {
      case VT_BOOL:
        return variant.boolVal != VARIANT_FALSE;
      case VT_BSTR:
        if (variant.bstrVal == nullptr) {
          return std::u16string();  // COM's empty string
        }
        return std::u16string(reinterpret_cast<const char16_t*>(variant.bstrVal), SysStringLen(variant.bstrVal));
      case VT_DISPATCH:
        if (variant.pdispVal == nullptr) {
          return AutomationValue{};
        }
        variant.pdispVal->AddRef();  // the result's own reference goes with VariantClear
        // The new object shares the apartment, so it keeps COM alive even after the object that
        // returned it is gone.
        return std::make_shared<DispatchObject>(apartment_, variant.pdispVal);
      default:
        return {};  // no other kind of result is used
    }
  }

  std::shared_ptr<ComApartment> apartment_;
  IDispatch* dispatch_;
};

class ComAutomationHost : public AutomationHost {
 public:
  Result<ObjectRef> Create(std::string_view progId) override {
    const std::wstring wideProgId = WidenUtf8(progId);
    CLSID classId{};
    // An unregistered ProgID fails here and a server that cannot start fails at CoCreateInstance;
    // both messages name progId with that step's HRESULT.
    HRESULT outcome = CLSIDFromProgID(wideProgId.c_str(), &classId);
    if (FAILED(outcome)) {
      return Failure(progId, outcome);
    }
    IDispatch* dispatch = nullptr;
    // Accepts a server loaded into this process or one running as its own local process.
    outcome = CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&dispatch));
    if (FAILED(outcome)) {
      return Failure(progId, outcome);
    }
    return ObjectRef(std::make_shared<DispatchObject>(apartment_, dispatch));
  }

 private:
  // Made with the host, so COM is initialised on the thread that constructs the host.
  std::shared_ptr<ComApartment> apartment_ = std::make_shared<ComApartment>();
};

}  // namespace

std::unique_ptr<AutomationHost> MakeAutomationHost() { return std::make_unique<ComAutomationHost>(); }

}  // namespace markcalc::platform
