// "Word.Application" on Linux: LibreOffice Writer, driven through a helper
// process (office_automation.py, see office_helper.h) that speaks UNO on
// one side and JSON lines on a socket to us on the other. Every application
// object has a helper of its own; releasing the object ends the helper and
// leaves LibreOffice and its documents open.
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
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

// MARKCALC_OFFICE_HELPER names a stand-in helper, for tests.
std::filesystem::path HelperPath() {
  if (const char* standIn = std::getenv("MARKCALC_OFFICE_HELPER"); standIn != nullptr && *standIn != '\0') {
    return standIn;
  }
  return FindOfficeHelper(ExecutableDir());
}

using Clock = std::chrono::steady_clock;

// How long the helper may take to greet (it may have to start LibreOffice
// first) and to answer one call. MARKCALC_OFFICE_START_TIMEOUT_MS and
// MARKCALC_OFFICE_CALL_TIMEOUT_MS override them, for tests.
std::chrono::milliseconds TimeoutFromEnvironment(const char* name, std::chrono::milliseconds fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return fallback;
  }
  char* end = nullptr;
  const long long milliseconds = std::strtoll(value, &end, 10);
  return *end == '\0' && milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : fallback;
}

std::string Seconds(Clock::duration duration) {
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() / 100;
  std::string text = std::to_string(tenths / 10);
  if (tenths % 10 != 0) {
    text += ',';
    text += std::to_string(tenths % 10);
  }
  text += " с";
  return text;
}

// Waits until `socket` can be read or the deadline passes. On the GUI thread
// the application's events go on meanwhile, except user input: the window
// keeps painting while it waits, and no click reaches it.
bool WaitReadable(int socket, Clock::time_point deadline) {
  QCoreApplication* application = QCoreApplication::instance();
  if (application != nullptr && QThread::currentThread() == application->thread()) {
    QSocketNotifier notifier(socket, QSocketNotifier::Read);
    QTimer timer;
    timer.setSingleShot(true);
    bool readable = false;
    bool late = false;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] { readable = true; });
    QObject::connect(&timer, &QTimer::timeout, [&] { late = true; });
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    timer.start(std::max<std::chrono::milliseconds>(left, std::chrono::milliseconds(0)));
    while (!readable && !late) {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    return readable;
  }
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd waiting{socket, POLLIN, 0};
    const int ready = poll(&waiting, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
    if (ready >= 0 || errno != EINTR) {
      return ready > 0;
    }
  }
}

// The helper process and our end of its socket. Every wait on the helper is
// bounded; a helper that overruns is killed with its process group, and with
// a LibreOffice it was still starting.
class OfficeBridge {
 public:
  // Starts the helper and waits for its greeting; or the helper's reason when
  // LibreOffice cannot be reached in time.
  static Result<std::shared_ptr<OfficeBridge>> Start() {
    std::shared_ptr<OfficeBridge> bridge(new OfficeBridge());
    if (Result<void> started = bridge->Launch(); !started) {
      return std::move(started).error();
    }
    return bridge;
  }

  ~OfficeBridge() { Stop(); }
  OfficeBridge(const OfficeBridge&) = delete;
  OfficeBridge& operator=(const OfficeBridge&) = delete;

  Result<nlohmann::json> Request(const nlohmann::json& request) {
    if (socket_ < 0) {
      return Unavailable("LibreOffice: связь прервана");
    }
    std::string line = request.dump();
    line += '\n';
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t written = send(socket_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (written < 0 && errno == EINTR) {
        continue;
      }
      if (written <= 0) {
        return Unavailable("LibreOffice: связь прервана");
      }
      sent += static_cast<std::size_t>(written);
    }
    const Result<nlohmann::json> answer =
        ReadJson(Clock::now() + callTimeout_, "LibreOffice не ответил на «" +
                                                  request.value("member", std::string("release")) + "» за " +
                                                  Seconds(callTimeout_));
    if (!answer) {
      // A late answer would be taken for the next call's: this helper is done.
      Kill();
      return answer.error();
    }
    return Answer(*answer);
  }

 private:
  OfficeBridge()
      : startTimeout_(TimeoutFromEnvironment("MARKCALC_OFFICE_START_TIMEOUT_MS", std::chrono::seconds(30))),
        callTimeout_(TimeoutFromEnvironment("MARKCALC_OFFICE_CALL_TIMEOUT_MS", std::chrono::seconds(10))) {}

  Result<void> Launch() {
    const std::filesystem::path helper = HelperPath();
    if (!std::filesystem::exists(Python)) {
      return Unavailable("не найден " + std::string(Python));
    }
    if (helper.empty()) {
      return Unavailable("не найден " + std::string(OfficeHelperName));
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      return Unavailable("не удалось запустить связь с LibreOffice");
    }
    socket_ = ends[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    // A process group of its own, so that it can be ended whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::string helperArgument = helper.string();
    char* const argv[] = {const_cast<char*>(Python), helperArgument.data(), nullptr};
    const int spawned = posix_spawn(&helper_, Python, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (spawned != 0) {
      helper_ = 0;
      close(socket_);
      return Unavailable("не удалось запустить " + helper.string());
    }
    const Clock::time_point deadline = Clock::now() + startTimeout_;
    for (;;) {
      const Result<nlohmann::json> line = ReadJson(deadline, "LibreOffice не запустился за " + Seconds(startTimeout_));
      // The helper names the office it is starting before it greets.
      if (line && line->is_object() && line->contains("launched") && (*line)["launched"].is_number_integer()) {
        officeGroup_ = (*line)["launched"].get<pid_t>();
        continue;
      }
      if (Result<nlohmann::json> greeting = line ? Answer(*line) : line.error(); !greeting) {
        Kill();
        return std::move(greeting).error();
      }
      return {};
    }
  }

  Result<nlohmann::json> ReadJson(Clock::time_point deadline, const std::string& late) {
    std::size_t end;
    while ((end = buffer_.find('\n')) == std::string::npos) {
      if (!WaitReadable(socket_, deadline)) {
        return Unavailable(late);
      }
      char chunk[4096];
      const ssize_t received = recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (received < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      if (received <= 0) {
        return Unavailable("LibreOffice: связь прервана");
      }
      buffer_.append(chunk, static_cast<std::size_t>(received));
    }
    const std::string line = buffer_.substr(0, end);
    buffer_.erase(0, end + 1);
    return nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  }

  static Result<nlohmann::json> Answer(const nlohmann::json& answer) {
    if (!answer.is_object() || !answer.contains("ok")) {
      return Unavailable("LibreOffice: непонятный ответ");
    }
    if (answer["ok"] != true) {
      const auto error = answer.find("error");
      if (error == answer.end()) {
        return Unavailable("ошибка");
      }
      // An error that is not a text is told as nlohmann-json tells a value of the wrong type.
      try {
        return Unavailable(error->get<std::string>());
      } catch (const nlohmann::json::exception& wrongType) {
        return Unavailable(wrongType.what());
      }
    }
    return answer.value("value", nlohmann::json());
  }

  // Whether the helper closed its end (it has ended) before the deadline.
  bool WaitForHelperToClose(Clock::time_point deadline) {
    for (;;) {
      if (!WaitReadable(socket_, deadline)) {
        return false;
      }
      char chunk[4096];
      const ssize_t received = recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
      if (received == 0 || (received < 0 && errno != EINTR && errno != EAGAIN)) {
        return true;
      }
    }
  }

  void Reap() noexcept {
    while (waitpid(helper_, nullptr, 0) < 0 && errno == EINTR) {
    }
    helper_ = 0;
    close(socket_);
    socket_ = -1;
  }

  // Ends the helper now: asked first, so that it ends an office it is still
  // starting; killed with its process group, and that office, if it lingers.
  void Kill() noexcept {
    if (helper_ <= 0) {
      return;
    }
    ::kill(-helper_, SIGTERM);
    if (!WaitForHelperToClose(Clock::now() + std::chrono::seconds(2))) {
      // Still our unreaped child, the helper keeps the office's group number from passing on.
      if (officeGroup_ > 0) {
        ::kill(-officeGroup_, SIGKILL);
      }
      ::kill(-helper_, SIGKILL);
    }
    Reap();
  }

  // Closing our end tells the helper to finish; it exits at once unless it
  // has a private LibreOffice to end first.
  void Stop() noexcept {
    if (helper_ <= 0) {
      return;
    }
    shutdown(socket_, SHUT_WR);
    if (!WaitForHelperToClose(Clock::now() + startTimeout_)) {
      ::kill(-helper_, SIGKILL);
    }
    Reap();
  }

  std::chrono::milliseconds startTimeout_;
  std::chrono::milliseconds callTimeout_;
  int socket_ = -1;
  pid_t helper_ = 0;
  pid_t officeGroup_ = 0;
  std::string buffer_;
};

class OfficeObject : public AutomationObject {
 public:
  OfficeObject(std::shared_ptr<OfficeBridge> bridge, std::int64_t id) : bridge_(std::move(bridge)), id_(id) {}

  ~OfficeObject() override {
    if (id_ == 0) {
      return;  // the application object goes with the helper
    }
    // A helper that is gone already took the object with it: nothing to tell.
    static_cast<void>(bridge_->Request({{"op", "release"}, {"object", id_}}));
  }

  Result<void> SetProperty(std::string_view member, const AutomationValue& value) override {
    const Result<nlohmann::json> json = ToJson(value);
    if (!json) {
      return json.error();
    }
    const Result<nlohmann::json> answer =
        bridge_->Request({{"op", "set"}, {"object", id_}, {"member", member}, {"value", *json}});
    if (!answer) {
      return answer.error();
    }
    return {};
  }

  Result<AutomationValue> GetProperty(std::string_view member) override {
    return FromJson(bridge_->Request({{"op", "get"}, {"object", id_}, {"member", member}}));
  }

  Result<AutomationValue> Call(std::string_view member, std::span<const AutomationValue> arguments) override {
    nlohmann::json jsonArguments = nlohmann::json::array();
    for (const AutomationValue& argument : arguments) {
      const Result<nlohmann::json> json = ToJson(argument);
      if (!json) {
        return json.error();
      }
      jsonArguments.push_back(*json);
    }
    return FromJson(bridge_->Request({{"op", "call"}, {"object", id_}, {"member", member}, {"args", jsonArguments}}));
  }

 private:
  Result<nlohmann::json> ToJson(const AutomationValue& value) const {
    if (std::holds_alternative<bool>(value)) {
      return nlohmann::json(std::get<bool>(value));
    }
    if (const auto* text = std::get_if<std::u16string>(&value)) {
      return nlohmann::json(ToUtf8(*text));
    }
    if (const auto* object = std::get_if<ObjectRef>(&value)) {
      const auto* office = dynamic_cast<const OfficeObject*>(object->get());
      if (office == nullptr || office->bridge_ != bridge_) {
        return Unavailable("объект другого приложения");
      }
      return nlohmann::json{{"object", office->id_}};
    }
    return nlohmann::json(nullptr);
  }

  Result<AutomationValue> FromJson(const Result<nlohmann::json>& answer) const {
    if (!answer) {
      return answer.error();
    }
    const nlohmann::json& value = *answer;
    if (value.is_boolean()) {
      return AutomationValue(value.get<bool>());
    }
    if (value.is_string()) {
      return AutomationValue(ToUtf16(value.get<std::string>()));
    }
    if (value.is_object() && value.contains("object") && value["object"].is_number_integer()) {
      return AutomationValue(std::make_shared<OfficeObject>(bridge_, value["object"].get<std::int64_t>()));
    }
    return AutomationValue();
  }

  std::shared_ptr<OfficeBridge> bridge_;
  std::int64_t id_;
};

class OfficeAutomationHost : public AutomationHost {
 public:
  Result<ObjectRef> Create(std::string_view progId) override {
    // ProgIDs are matched as the system registry matches its keys, ignoring case.
    const QString requested = QString::fromUtf8(progId.data(), static_cast<qsizetype>(progId.size()));
    if (requested.compare(QLatin1String(OfficeProgId.data(), static_cast<qsizetype>(OfficeProgId.size())),
                          Qt::CaseInsensitive) != 0) {
      return Unavailable("«" + std::string(progId) + "» не зарегистрирован");
    }
    Result<std::shared_ptr<OfficeBridge>> bridge = OfficeBridge::Start();
    if (!bridge) {
      return Unavailable("«" + std::string(progId) + "» не зарегистрирован: " + bridge.error().message);
    }
    return ObjectRef(std::make_shared<OfficeObject>(std::move(bridge).value(), 0));
  }
};

}  // namespace

std::unique_ptr<AutomationHost> MakeAutomationHost() { return std::make_unique<OfficeAutomationHost>(); }

}  // namespace markcalc::platform
