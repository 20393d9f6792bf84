// Late-bound automation of an outside application: create an object by its
// programmatic identifier, then set properties, read members and call methods
// by name. On Windows this is COM's IDispatch; on Linux a LibreOffice bridge
// answers for "Word.Application". Free of Qt and of system headers.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace markcalc::platform {

// Every failure of creation or of a member call. The message is meant for the
// user: it names what failed.
class AutomationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AutomationObject;
// Holding the reference keeps the outside object alive; dropping the last
// reference releases it without any call on it.
using ObjectRef = std::shared_ptr<AutomationObject>;

// An argument or a result: nothing, a boolean, a UTF-16 string or an object.
using AutomationValue = std::variant<std::monostate, bool, std::u16string, ObjectRef>;

class AutomationObject {
 public:
  virtual ~AutomationObject() = default;

  virtual void SetProperty(std::string_view member, const AutomationValue& value) = 0;
  virtual AutomationValue GetProperty(std::string_view member) = 0;
  virtual AutomationValue Call(std::string_view member, std::span<const AutomationValue> arguments) = 0;
};

class AutomationHost {
 public:
  virtual ~AutomationHost() = default;

  // Creates a new application object. Throws AutomationError, naming
  // `progId`, when nothing is registered under it or it cannot be started.
  virtual ObjectRef Create(std::string_view progId) = 0;
};

// The object a member read or call returned; AutomationError when it returned
// anything else.
inline ObjectRef RequireObject(const AutomationValue& value, std::string_view member) {
  if (const auto* object = std::get_if<ObjectRef>(&value); object != nullptr && *object != nullptr) {
    return *object;
  }
  throw AutomationError("«" + std::string(member) + "» не вернул объект");
}

}  // namespace markcalc::platform
