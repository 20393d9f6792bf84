// An automation host whose objects record every member call and can be told
// to fail at one of them, standing in for the word processor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation.h"

namespace markcalc::testing {

// Shared between the host and the objects it made, so that the record
// survives the objects.
struct AutomationLog {
  std::vector<std::string> calls;  // "app1.Visible=true", "docs2.Add()"...
  std::vector<std::u16string> typedTexts;
  std::string failingCall;         // a call as written in `calls`, or "create"
  int liveObjects = 0;
  int createdApplications = 0;
};

class FakeObject : public platform::AutomationObject {
 public:
  FakeObject(std::shared_ptr<AutomationLog> log, std::string name) : log_(std::move(log)), name_(std::move(name)) {
    ++log_->liveObjects;
  }
  ~FakeObject() override { --log_->liveObjects; }

  const std::string& name() const { return name_; }

  Result<void> SetProperty(std::string_view member, const platform::AutomationValue& value) override {
    const bool* flag = std::get_if<bool>(&value);
    return Record(std::string(member) + "=" + (flag == nullptr ? "?" : (*flag ? "true" : "false")));
  }

  Result<platform::AutomationValue> GetProperty(std::string_view member) override {
    if (Result<void> recorded = Record(std::string(member)); !recorded) {
      return std::move(recorded).error();
    }
    return Make(member == "Documents" ? "docs" : member == "Selection" ? "selection" : "unknown");
  }

  Result<platform::AutomationValue> Call(std::string_view member,
                                         std::span<const platform::AutomationValue> arguments) override {
    if (Result<void> recorded = Record(std::string(member) + "(" + std::to_string(arguments.size()) + ")");
        !recorded) {
      return std::move(recorded).error();
    }
    if (member == "TypeText" && arguments.size() == 1) {
      if (const auto* text = std::get_if<std::u16string>(&arguments[0])) {
        log_->typedTexts.push_back(*text);
      }
    }
    return member == "Add" ? Make("document") : platform::AutomationValue{};
  }

 private:
  Result<void> Record(const std::string& what) {
    const std::string call = name_ + "." + what;
    log_->calls.push_back(call);
    if (call.ends_with(log_->failingCall) && !log_->failingCall.empty()) {
      return Unavailable("fake failure of " + call);
    }
    return {};
  }

  platform::AutomationValue Make(std::string_view kind) const {
    return std::make_shared<FakeObject>(log_, std::string(kind) + std::to_string(log_->createdApplications));
  }

  std::shared_ptr<AutomationLog> log_;
  std::string name_;
};

class FakeAutomationHost : public platform::AutomationHost {
 public:
  Result<platform::ObjectRef> Create(std::string_view progId) override {
    log->calls.push_back("create " + std::string(progId));
    if (log->failingCall == "create") {
      return Unavailable("Class not registered: " + std::string(progId));
    }
    ++log->createdApplications;
    return platform::ObjectRef(std::make_shared<FakeObject>(log, "app" + std::to_string(log->createdApplications)));
  }

  std::shared_ptr<AutomationLog> log = std::make_shared<AutomationLog>();
};

}  // namespace markcalc::testing
