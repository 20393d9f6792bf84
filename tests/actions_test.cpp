/*
 * Tests the shell actions against a recording shell and a fake automation host: the order mail's
 * mailto address, opening a saved document by a file URI, the bar of web links, and exporting a
 * memo into a new Word document. The mail tests read each address back with a small mailto parser,
 * so what a subject or summary holds is checked as a mail program would see it. The export tests
 * read the fake's log of calls, its typed texts and its count of live objects. They make one named
 * call fail to see where an export stops and which application is still held.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "actions/open_document.h"
#include "actions/order_mail.h"
#include "actions/web_links.h"
#include "actions/word_export.h"
#include "fake_automation.h"
#include "recording_shell.h"
#include "texts/settings.h"

namespace markcalc::actions {
namespace {

using platform::ShowCommand;
using testing::FakeAutomationHost;
using testing::FakeObject;
using testing::RecordingShell;
using testing::ShellCall;

constexpr platform::WindowHandle MainWindow = 0x1234;

// Reads a mailto address the way a mail program does: recipient, then
// "&"-separated "name=value" fields with percent escapes decoded.
struct MailtoMessage {
  std::string recipient;
  std::map<std::string, std::string> fields;
  // Counts every field read, so a repeated name shows up here even though `fields` keeps only its
  // last value.
  int fieldCount = 0;
};

std::string PercentDecode(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' followed by two hex digits becomes that byte. A '%' without them is kept as it is, so
    // "%zz" and a trailing "%" read back unchanged.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

MailtoMessage ParseMailto(std::string_view address) {
  MailtoMessage message;
  EXPECT_TRUE(address.starts_with("mailto:"));
  address.remove_prefix(7);
  const std::size_t question = address.find('?');
  // Without a '?', substr takes the whole rest, and the address is only the recipient.
  message.recipient = PercentDecode(address.substr(0, question));
  if (question == std::string_view::npos) {
    return message;
  }
  std::string_view query = address.substr(question + 1);
  EXPECT_EQ(query.find('#'), std::string_view::npos) << "a fragment would cut the message short";
  while (!query.empty()) {
    const std::size_t ampersand = query.find('&');
    const std::string_view field = query.substr(0, ampersand);
    const std::size_t equals = field.find('=');
    // A field is split before it is decoded, so only an unescaped '&' or '=' can split a value. A
    // field without '=' counts, with an empty value.
    message.fields[PercentDecode(field.substr(0, equals))] =
        equals == std::string_view::npos ? "" : PercentDecode(field.substr(equals + 1));
    ++message.fieldCount;
    query = ampersand == std::string_view::npos ? "" : query.substr(ampersand + 1);
  }
  return message;
}

// Two carriage returns and then the reminder that the order mail adds after the summary; the
// round-trip test expects it at the end of every body.
const std::string ReminderText =
    "\r\rНЕ ЗАБУДЬТЕ ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И ПРИСЛАТЬ ТЕХНИЧЕСКОЕ ЗАДАНИЕ";

TEST(OrderMail, NothingIsOpenedBeforeTheFirstCalculation) {
  RecordingShell shell;
  // An empty subject means there has been no calculation yet, so nothing is opened even when a
  // summary is given, and no address is made.
  SendOrderMail(shell, MainWindow, "", "");
  SendOrderMail(shell, MainWindow, "", "Бирка (пластик 2мм, 100х100мм) - 100 шт.");
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_EQ(OrderMailAddress("", "anything"), std::nullopt);
}

TEST(OrderMail, TagOrderGoesToTheMailboxWithItsSubjectAndSummaryAsTheyAre) {
  RecordingShell shell;
  SendOrderMail(shell, MainWindow, "ЗАКАЗ БИРОК", "Бирка (пластик 2мм, 100х100мм) - 100 шт.");
  // Blanks and Cyrillic go into the address as they are; only the reminder's line breaks appear
  // escaped.
  const std::string expected = "mailto:" + std::string(OrderEmailAddress) +
                               "?subject=ЗАКАЗ БИРОК&body=Бирка (пластик 2мм, 100х100мм) - 100 шт."
                               "%0d%0dНЕ ЗАБУДЬТЕ ПРИКРЕПИТЬ РЕКВИЗИТЫ, УКАЗАТЬ КОНТАКТЫ, ОСТАВИТЬ КОММЕНТАРИЙ И "
                               "ПРИСЛАТЬ ТЕХНИЧЕСКОЕ ЗАДАНИЕ";
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0], (ShellCall{MainWindow, expected, ShowCommand::ShowNormal}));
}

// Whatever the subject and summary hold, the message keeps one recipient and
// exactly the two fields, and each field reads back as written.
TEST(OrderMail, SubjectAndSummaryCannotAddFieldsOrRecipients) {
  struct Case {
    std::string subject;
    std::string body;
  };
  // Each case tries one way out of its field: '&' starting a new field, '?' starting a query, '#'
  // starting a fragment, bare and look-alike percent escapes, '+' that some readers take for a
  // blank, line breaks and control characters, and field names written into the values.
  const Case cases[] = {
      {"ЗАКАЗ&cc=evil@example.com", "x&bcc=evil@example.com"},
      {"A?to=evil@example.com", "B=C"},
      {"cut#here", "cut#there"},
      {"100%", "%0d%0a%41 and %zz %"},
      {"plus+sign", "a+b"},
      {"line\r\nBcc: evil@example.com", "tab\there\x7f"},
      {"&body=replaced", "&subject=replaced"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subject + " / " + c.body);
    const auto address = OrderMailAddress(c.subject, c.body);
    ASSERT_TRUE(address.has_value());
    MailtoMessage message = ParseMailto(*address);
    EXPECT_EQ(message.recipient, OrderEmailAddress);
    // Exactly two fields. A third field, or a second subject or body, would show here even when
    // the map kept the expected value.
    EXPECT_EQ(message.fieldCount, 2);
    EXPECT_EQ(message.fields["subject"], c.subject);
    EXPECT_EQ(message.fields["body"], c.body + ReminderText);
  }
}

TEST(OrderMail, EscapingLeavesBlanksCyrillicAndPunctuationAlone) {
  EXPECT_EQ(EscapeMailtoValue("Заказной трафарет (пластик 0.5мм, 250х250мм, изображение = 200х200мм)"),
            "Заказной трафарет (пластик 0.5мм, 250х250мм, изображение %3D 200х200мм)");
  // Every character that ends, starts or escapes a mailto field is escaped, line breaks included,
  // with capital hex digits.
  EXPECT_EQ(EscapeMailtoValue("a&b#c?d=e+f%g\r\n"), "a%26b%23c%3Fd%3De%2Bf%25g%0D%0A");
}

TEST(OpenDocument, TheFileIsOpenedByAUriThatKeepsEveryCharacterOfItsName) {
  RecordingShell shell;
  OpenDocument(shell, 42, "/home/ученик/Мои документы/КП #1?50%.pdf");
  ASSERT_EQ(shell.calls.size(), 1u);
  // The name's Cyrillic goes in as UTF-8 percent escapes and blanks as %20; '#', '?' and '%' are
  // escaped, while '/' stays a separator.
  EXPECT_EQ(shell.calls[0].address,
            "file:///home/%D1%83%D1%87%D0%B5%D0%BD%D0%B8%D0%BA/%D0%9C%D0%BE%D0%B8%20%D0%B4%D0%BE%D0%BA%D1%83%D0%BC%D0%B5"
            "%D0%BD%D1%82%D1%8B/%D0%9A%D0%9F%20%231%3F50%25.pdf");
  // The owner is the window passed in, and the document opens with ShowNormal, unlike the web
  // links.
  EXPECT_EQ(shell.calls[0].owner, 42u);
  EXPECT_EQ(shell.calls[0].show, platform::ShowCommand::ShowNormal);
}

TEST(WebLinks, TheBarListsItsLinksFromLeftToRight) {
  std::vector<std::string_view> captions;
  for (const WebLinkEntry& entry : WebLinks()) {
    captions.push_back(entry.caption);
  }
  EXPECT_EQ(captions, (std::vector<std::string_view>{"КАТАЛОГИ", "ПРАЙС-ЛИСТЫ", "маркировка кабеля", "маркировка труб",
                                                     "маркировка опасных грузов", "маркировка опасных мест",
                                                     "трафареты"}));
}

TEST(WebLinks, EachLinkOpensItsAddressesInOrderWithoutOwner) {
  const std::string site(SiteBaseUrl);
  const std::string files(FilesBaseUrl);
  const struct {
    WebLink link;
    std::vector<std::string> addresses;
  } cases[] = {
      {WebLink::Katalog, {files + "/prices/label_catalogue.pdf", files + "/prices/catalog_danger.pdf"}},
      {WebLink::Pricelist, {files + "/prices/label_price.xls", files + "/prices/danger_price.xls"}},
      {WebLink::Kabel, {site + "/birki_kabeljnye_markirovochnye/?uid:00071819"}},
      {WebLink::Tube, {site + "/markirovka_truboprovoda/?uid:00071818"}},
      {WebLink::Gruz, {site + "/markirovka_opasnyh_gruzov/?uid:000117561"}},
      {WebLink::Danger, {site + "/signaljnaya_i_markirovochnaya_lenta/?uid:000245160"}},
      {WebLink::Stencil, {site + "/trafarety/?uid:000245169"}},
  };
  for (const auto& c : cases) {
    RecordingShell shell;
    OpenWebLink(shell, c.link);
    std::vector<ShellCall> expected;
    for (const std::string& address : c.addresses) {
      // Web links open with no owner window and with Show. The catalogues and price lists open two
      // files each, in the listed order.
      expected.push_back({platform::NoOwnerWindow, address, ShowCommand::Show});
    }
    EXPECT_EQ(shell.calls, expected) << c.addresses.front();
  }
}

class WordExportTest : public ::testing::Test {
 protected:
  // The calls the fake logged from index `first` on; a test passes the number of calls an earlier
  // export made.
  std::vector<std::string> CallsSince(std::size_t first) const {
    return {host.log->calls.begin() + static_cast<std::ptrdiff_t>(first), host.log->calls.end()};
  }
  std::string WordAppName() const {
    // Empty when the exporter holds no application, or holds one the fake did not make.
    const auto* app = dynamic_cast<const FakeObject*>(exporter.WordApp().get());
    return app == nullptr ? "" : app->name();
  }

  // Declared before `exporter`, so it is constructed first and the exporter's reference is to a
  // host that already exists.
  FakeAutomationHost host;
  WordExport exporter{host};
};

const std::u16string Memo = u"Бирка (пластик 2мм, 100х100мм) - 100 шт.\r\n\r\nОписание\r\n";

// A whole export: a new document, then the memo typed into it.
Result<void> Export(WordExport& exporter, std::u16string_view memo) {
  // A failed start returns at once, and nothing is typed.
  if (Result<void> started = exporter.StartWordDocument(); !started) {
    return started;
  }
  return exporter.TypeIntoDocument(memo);
}

TEST_F(WordExportTest, TypesTheWholeMemoIntoANewVisibleDocument) {
  ASSERT_TRUE(Export(exporter, Memo).has_value());
  EXPECT_EQ(CallsSince(0), (std::vector<std::string>{"create Word.Application", "app1.Visible=true", "app1.Documents",
                                                     "docs1.Add(0)", "app1.Selection", "selection1.TypeText(1)"}));
  EXPECT_EQ(host.log->typedTexts, std::vector<std::u16string>{Memo});
  EXPECT_EQ(WordAppName(), "app1");
  EXPECT_EQ(host.log->liveObjects, 1) << "only WordApp is kept";
}

TEST_F(WordExportTest, TwoExportsMakeTwoDocumentsAndKeepTheSecondApplication) {
  ASSERT_TRUE(Export(exporter, u"первый").has_value());
  ASSERT_TRUE(Export(exporter, u"второй").has_value());
  EXPECT_EQ(host.log->typedTexts, (std::vector<std::u16string>{u"первый", u"второй"}));
  // The first export made six calls, so the second export's calls begin at index 6, and all of
  // them must go to a new application, app2.
  EXPECT_EQ(CallsSince(6), (std::vector<std::string>{"create Word.Application", "app2.Visible=true", "app2.Documents",
                                                     "docs2.Add(0)", "app2.Selection", "selection2.TypeText(1)"}))
      << "nothing is sent to the first application again";
  EXPECT_EQ(WordAppName(), "app2");
  EXPECT_EQ(host.log->liveObjects, 1);
}

// A second export fails at one step; the first export's application was
// WordApp until then. The step's problem names the call that failed.
TEST(WordExport, AFailedStepEndsTheExportAndReleasesTemporaries) {
  const struct {
    std::string failingCall;
    std::size_t callsMade;  // of the second export's six
    bool started;           // the failure is the typing's, after a document was started
    std::string named;      // in the problem's message
    std::string wordApp;
  } cases[] = {
      {"create", 1, false, "Word.Application", "app1"},
      {".Visible=true", 2, false, "app2.Visible=true", "app2"},
      {".Documents", 3, false, "app2.Documents", "app2"},
      {".Add(0)", 4, false, "docs2.Add(0)", "app2"},
      {".Selection", 5, true, "app2.Selection", "app2"},
      {".TypeText(1)", 6, true, "selection2.TypeText(1)", "app2"},
  };
  // StartWordDocument() covers the four calls from creating the application to adding the
  // document; TypeIntoDocument() covers the selection and the typing. callsMade counts the failing
  // call too, so a failure at step n leaves the log n calls longer. WordApp stays app1 only when
  // creation fails.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failingCall);
    FakeAutomationHost freshHost;
    WordExport freshExporter{freshHost};
    ASSERT_TRUE(Export(freshExporter, u"первый").has_value());
    const std::size_t before = freshHost.log->calls.size();
    freshHost.log->failingCall = c.failingCall;

    const Result<void> started = freshExporter.StartWordDocument();
    EXPECT_EQ(started.has_value(), c.started);
    // The typing runs only after a document was started; otherwise the start's own error is the
    // export's result.
    const Result<void> failed = started ? freshExporter.TypeIntoDocument(Memo) : started;
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, ProblemKind::Unavailable);
    EXPECT_NE(failed.error().message.find(c.named), std::string::npos) << failed.error().message;
    EXPECT_EQ(freshHost.log->calls.size() - before, c.callsMade);
    EXPECT_EQ(freshHost.log->typedTexts.size(), 1u) << "the second memo is never typed";
    const auto* app = dynamic_cast<const FakeObject*>(freshExporter.WordApp().get());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->name(), c.wordApp);
    EXPECT_EQ(freshHost.log->liveObjects, 1) << "only WordApp is still held";

    freshHost.log->failingCall.clear();
    // A host with no earlier export and the same failing call: a first export must succeed or fail
    // at the start just as the second did.
    FakeAutomationHost probeHost;
    probeHost.log->failingCall = c.failingCall;
    WordExport probe{probeHost};
    EXPECT_EQ(probe.StartWordDocument().has_value(), c.started);
  }
}

}  // namespace
}  // namespace markcalc::actions
