// "Word.Application" on Linux: LibreOffice Writer, driven through a helper
// process (office_automation.py, see office_helper.h) that speaks UNO on
// one side and JSON lines on a socket to us on the other. Every application
// object has a helper of its own; releasing the object ends the helper and
// leaves LibreOffice and its documents open.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/desktop.h"
#include "platform/office_helper.h"

extern char** environ;

namespace markcalc::platform {

namespace {

constexpr std::string_view OfficeProgId = "Word.Application";
constexpr const char* Python = "/usr/bin/python3";  // Debian's, where python3-uno lives

std::string ToUtf8(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::u16string ToUtf16(const std::string& text) { return QString::fromStdString(text).toStdU16String(); }

// The helper process and our end of its socket.
class OfficeBridge {
 public:
  // Starts the helper and waits for its greeting; throws AutomationError with
  // the helper's reason when LibreOffice cannot be reached.
  OfficeBridge() {
    const std::filesystem::path helper = FindOfficeHelper(ExecutableDir());
    if (!std::filesystem::exists(Python)) {
      throw AutomationError("не найден " + std::string(Python));
    }
    if (helper.empty()) {
      throw AutomationError("не найден " + std::string(OfficeHelperName));
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      throw AutomationError("не удалось запустить связь с LibreOffice");
    }
    socket_ = ends[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::string helperArgument = helper.string();
    char* const argv[] = {const_cast<char*>(Python), helperArgument.data(), nullptr};
    const int spawned = posix_spawn(&helper_, Python, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
      close(socket_);
      throw AutomationError("не удалось запустить " + helper.string());
    }
    try {
      Answer(ReadLine());
    } catch (...) {
      Stop();
      throw;
    }
  }

  ~OfficeBridge() { Stop(); }
  OfficeBridge(const OfficeBridge&) = delete;
  OfficeBridge& operator=(const OfficeBridge&) = delete;

  nlohmann::json Request(const nlohmann::json& request) {
    std::string line = request.dump();
    line += '\n';
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t written = send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        throw AutomationError("LibreOffice: связь прервана");
      }
      sent += static_cast<std::size_t>(written);
    }
    return Answer(ReadLine());
  }

 private:
  std::string ReadLine() {
    std::size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos) {
      char chunk[4096];
      const ssize_t received = recv(socket_, chunk, sizeof chunk, 0);
      if (received < 0 && errno == EINTR) {
        continue;
      }
      if (received <= 0) {
        throw AutomationError("LibreOffice: связь прервана");
      }
      buffer_.append(chunk, static_cast<std::size_t>(received));
    }
    std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return line;
  }

  static nlohmann::json Answer(const std::string& line) {
    const nlohmann::json answer = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!answer.is_object() || !answer.contains("ok")) {
      throw AutomationError("LibreOffice: непонятный ответ");
    }
    if (answer["ok"] != true) {
      throw AutomationError(answer.value("error", std::string("ошибка")));
    }
    return answer.value("value", nlohmann::json());
  }

  // Closing our end tells the helper to finish; it exits at once unless it
  // has a private LibreOffice to end first.
  void Stop() noexcept {
    if (socket_ >= 0) {
      close(socket_);
      socket_ = -1;
    }
    if (helper_ > 0) {
      while (waitpid(helper_, nullptr, 0) < 0 && errno == EINTR) {
      }
      helper_ = 0;
    }
  }

  int socket_ = -1;
  pid_t helper_ = 0;
  std::string buffer_;
};

class OfficeObject : public AutomationObject {
 public:
  OfficeObject(std::shared_ptr<OfficeBridge> bridge, std::int64_t id) : bridge_(std::move(bridge)), id_(id) {}

  ~OfficeObject() override {
    if (id_ == 0) {
      return;  // the application object goes with the helper
    }
    try {
      bridge_->Request({{"op", "release"}, {"object", id_}});
    } catch (const std::exception&) {
      // the helper is gone already, and the object with it
    }
  }

  void SetProperty(std::string_view member, const AutomationValue& value) override {
    bridge_->Request({{"op", "set"}, {"object", id_}, {"member", member}, {"value", ToJson(value)}});
  }

  AutomationValue GetProperty(std::string_view member) override {
    return FromJson(bridge_->Request({{"op", "get"}, {"object", id_}, {"member", member}}));
  }

  AutomationValue Call(std::string_view member, std::span<const AutomationValue> arguments) override {
    nlohmann::json jsonArguments = nlohmann::json::array();
    for (const AutomationValue& argument : arguments) {
      jsonArguments.push_back(ToJson(argument));
    }
    return FromJson(bridge_->Request({{"op", "call"}, {"object", id_}, {"member", member}, {"args", jsonArguments}}));
  }

 private:
  nlohmann::json ToJson(const AutomationValue& value) const {
    if (std::holds_alternative<bool>(value)) {
      return std::get<bool>(value);
    }
    if (const auto* text = std::get_if<std::u16string>(&value)) {
      return ToUtf8(*text);
    }
    if (const auto* object = std::get_if<ObjectRef>(&value)) {
      const auto* office = dynamic_cast<const OfficeObject*>(object->get());
      if (office == nullptr || office->bridge_ != bridge_) {
        throw AutomationError("объект другого приложения");
      }
      return {{"object", office->id_}};
    }
    return nullptr;
  }

  AutomationValue FromJson(const nlohmann::json& value) const {
    if (value.is_boolean()) {
      return value.get<bool>();
    }
    if (value.is_string()) {
      return ToUtf16(value.get<std::string>());
    }
    if (value.is_object() && value.contains("object") && value["object"].is_number_integer()) {
      return std::make_shared<OfficeObject>(bridge_, value["object"].get<std::int64_t>());
    }
    return {};
  }

  std::shared_ptr<OfficeBridge> bridge_;
  std::int64_t id_;
};

class OfficeAutomationHost : public AutomationHost {
 public:
  ObjectRef Create(std::string_view progId) override {
    // ProgIDs are matched as the system registry matches its keys, ignoring case.
    const QString requested = QString::fromUtf8(progId.data(), static_cast<qsizetype>(progId.size()));
    if (requested.compare(QLatin1String(OfficeProgId.data(), static_cast<qsizetype>(OfficeProgId.size())),
                          Qt::CaseInsensitive) != 0) {
      throw AutomationError("«" + std::string(progId) + "» не зарегистрирован");
    }
    try {
      return std::make_shared<OfficeObject>(std::make_shared<OfficeBridge>(), 0);
    } catch (const AutomationError& error) {
      throw AutomationError("«" + std::string(progId) + "» не зарегистрирован: " + error.what());
    }
  }
};

}  // namespace

std::unique_ptr<AutomationHost> MakeAutomationHost() { return std::make_unique<OfficeAutomationHost>(); }

}  // namespace markcalc::platform
