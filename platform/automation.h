// Late-bound automation of an outside application: create an object by its
// programmatic identifier, then set properties, read members and call methods
// by name. On Windows this is COM's IDispatch; on Linux a LibreOffice bridge
// answers for "Word.Application". Free of Qt and of system headers.
//
// Every failure of creation or of a member call is a Problem of kind
// Unavailable (the other application, not the user's input, failed) whose
// message is meant for the user: it names what failed.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "problem/problem.h"

namespace markcalc::platform {

class AutomationObject;
// Holding the reference keeps the outside object alive; dropping the last
// reference releases it without any call on it.
using ObjectRef = std::shared_ptr<AutomationObject>;

// An argument or a result: nothing, a boolean, a UTF-16 string or an object.
using AutomationValue = std::variant<std::monostate, bool, std::u16string, ObjectRef>;

class AutomationObject {
 public:
  virtual ~AutomationObject() = default;

  virtual Result<void> SetProperty(std::string_view member, const AutomationValue& value) = 0;
  virtual Result<AutomationValue> GetProperty(std::string_view member) = 0;
  virtual Result<AutomationValue> Call(std::string_view member, std::span<const AutomationValue> arguments) = 0;
};

class AutomationHost {
 public:
  virtual ~AutomationHost() = default;

  // Creates a new application object; the problem names `progId` when
  // nothing is registered under it or it cannot be started.
  virtual Result<ObjectRef> Create(std::string_view progId) = 0;
};

// The object a member read or call returned; its failure, or a problem
// naming `member` when it returned anything else.
inline Result<ObjectRef> RequireObject(const Result<AutomationValue>& value, std::string_view member) {
  if (!value) {
    return value.error();
  }
  if (const auto* object = std::get_if<ObjectRef>(&*value); object != nullptr && *object != nullptr) {
    return *object;
  }
  return Unavailable("«" + std::string(member) + "» не вернул объект");
}

}  // namespace markcalc::platform
