// The Linux shell end to end: a real xdg-open hands the address to a mail
// handler registered for the test, which records the arguments it got.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "actions/order_mail.h"
#include "actions/web_links.h"
#include "platform/desktop.h"
#include "platform/uri_form.h"
#include "scoped_environment.h"
#include "temp_dir.h"
#include "texts/settings.h"

namespace markcalc::platform {
namespace {

TEST(UriForm, EncodesOnlyWhatAUriCannotCarry) {
  const struct {
    std::string_view address;
    std::string_view uri;
  } cases[] = {
      {"https://files.example/prices/label_price.xls", "https://files.example/prices/label_price.xls"},
      {"https://site.example/trafarety/?uid:000245169", "https://site.example/trafarety/?uid:000245169"},
      {"mailto:a@b.example?subject=ЗАКАЗ БИРОК&body=x%0d%0dНЕ",
       "mailto:a@b.example?subject=%D0%97%D0%90%D0%9A%D0%90%D0%97%20%D0%91%D0%98%D0%A0%D0%9E%D0%9A&body=x%0d%0d%D0%9D%"
       "D0%95"},
      {"100% %4 %zz %2F", "100%25%20%254%20%25zz%20%2F"},
      {"quote\" back\\slash `tick` <a> {b} |c| ^d", "quote%22%20back%5Cslash%20%60tick%60%20%3Ca%3E%20%7Bb%7D%20%7Cc%7C%20%5Ed"},
      {"line\r\nbreak\t\x7f", "line%0D%0Abreak%09%7F"},
      {"(a), b; c! d* e' f+ g$", "(a),%20b;%20c!%20d*%20e'%20f+%20g$"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUriForm(c.address), c.uri) << c.address;
  }
}

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// A desktop without any desktop environment, whose only registered program
// for mailto and https addresses writes its arguments to a file per call.
class XdgDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path handler = dir.Write("bin/record-call",
                                                    "#!/bin/sh\n"
                                                    "out=\"$(dirname \"$0\")/../calls/$$\"\n"
                                                    "printf '%s\\0' \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    std::filesystem::create_directories(dir.path() / "calls");
    dir.Write("data/applications/markcalc-test-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + handler.string() +
                  " %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/https;\n");
    dir.Write("config/mimeapps.list",
              "[Default Applications]\n"
              "x-scheme-handler/mailto=markcalc-test-handler.desktop\n"
              "x-scheme-handler/https=markcalc-test-handler.desktop\n");

    environment.Set("HOME", dir.path().string());
    environment.Set("XDG_DATA_HOME", (dir.path() / "data").string());
    environment.Set("XDG_CONFIG_HOME", (dir.path() / "config").string());
    environment.Set("DISPLAY", ":markcalc-test");  // xdg-open asks only whether one is set
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "DESKTOP", "BROWSER", "WAYLAND_DISPLAY",
                             "DBUS_SESSION_BUS_ADDRESS"}) {
      environment.Set(name, std::nullopt);
    }
  }

  // The argument lists of the handler's calls, in no particular order; waits
  // (boundedly) until `count` calls have arrived.
  std::vector<std::vector<std::string>> WaitForCalls(std::size_t count) const {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::filesystem::path> files;
    while (std::chrono::steady_clock::now() < giveUp) {
      files.clear();
      for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "calls")) {
        if (entry.path().extension() != ".tmp") {
          files.push_back(entry.path());
        }
      }
      if (files.size() >= count) {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<std::vector<std::string>> calls;
    for (const auto& file : files) {
      std::ifstream in(file, std::ios::binary);
      const std::string content{std::istreambuf_iterator<char>(in), {}};
      std::vector<std::string> arguments;
      for (std::size_t start = 0; start < content.size();) {
        const std::size_t end = content.find('\0', start);
        arguments.push_back(content.substr(start, end - start));
        start = end + 1;
      }
      calls.push_back(arguments);
    }
    return calls;
  }

  testing::TempDir dir;
  testing::ScopedEnvironment environment;
  std::unique_ptr<Shell> shell = MakeDesktopShell();
};

TEST_F(XdgDesktop, TheMailProgramGetsSubjectAndBodyIntact) {
  const struct {
    std::string subject;
    std::string body;
  } cases[] = {
      {"ЗАКАЗ БИРОК", "Бирка (пластик 2мм, 100х100мм) - 100 шт."},
      {"A&cc=evil@example.com#x", "$(touch pwned) `touch pwned` \"q\" 'q' \\ %0a 100% ?a=b+c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    std::filesystem::remove_all(dir.path() / "calls");
    std::filesystem::create_directories(dir.path() / "calls");

    actions::SendOrderMail(*shell, NoOwnerWindow, c.subject, c.body);

    const auto calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].size(), 1u) << "the address arrives as one argument";
    const std::string& uri = calls[0][0];
    EXPECT_EQ(uri.find_first_of(" \"\\`<>{}|^"), std::string::npos) << uri;
    EXPECT_TRUE(std::all_of(uri.begin(), uri.end(), [](char ch) { return ch > ' ' && ch < 0x7F; })) << uri;

    // Read back as a mail program does.
    const std::string prefix = "mailto:" + std::string(OrderEmailAddress) + "?subject=";
    ASSERT_TRUE(uri.starts_with(prefix)) << uri;
    const std::size_t bodyField = uri.find("&body=");
    ASSERT_NE(bodyField, std::string::npos);
    const std::string bodyValue = uri.substr(bodyField + 6);
    EXPECT_EQ(bodyValue.find('&'), std::string::npos) << "no further fields";
    EXPECT_EQ(PercentDecode(uri.substr(prefix.size(), bodyField - prefix.size())), c.subject);
    EXPECT_EQ(PercentDecode(bodyValue),
              c.body + "\r\rНЕ ЗАБУДЬТЕ ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И ПРИСЛАТЬ "
                       "ТЕХНИЧЕСКОЕ ЗАДАНИЕ");
  }
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "pwned"));
}

TEST_F(XdgDesktop, AWebLinkArrivesUnchanged) {
  actions::OpenWebLink(*shell, actions::WebLink::Danger);
  const auto calls = WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], std::vector<std::string>{actions::WebLinkAddresses(actions::WebLink::Danger).front()});
}

}  // namespace
}  // namespace markcalc::platform
