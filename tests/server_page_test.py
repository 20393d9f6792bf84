#!/usr/bin/python3
"""The calculator page of markcalc-server in headless Chromium, driven by
Selenium: typing and pasting into the fields, switching tabs, picking
materials, calculating; every figure compared with markcalc-cli. The page
must never show figures, nor offer or order, other than those of the fields
on screen: the tests hold the page's requests and its timers back through a
wrapper of fetch and setTimeout, so that the order of events is theirs.

Usage: server_page_test.py MARKCALC_SERVER MARKCALC_CLI [SCREENSHOT.png]
"""

import decimal
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service as DriverService
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process  # noqa: E402

SERVER = ""
CLI = ""
SCREENSHOT = ""
SEPARATOR = ","
CATALOG = b"{}"
HERE = os.path.dirname(os.path.abspath(__file__))
RESULT_KEYS = ("price1", "price2", "price3", "weight")

# Wraps the page's fetch and setTimeout. While `window.test.holding`, quote
# requests wait in `window.test.held` until the test releases them; release()
# resolves once the page has taken the answer in (a task after the answer's
# JSON was read). While `window.test.frozen`, the page's timers never fire, so
# only what the test does sends a request. Every request is kept in `sent`;
# offers get a made-up refusal instead of a PDF, and `unreachable` makes quotes
# fail as a lost connection does.
HOOK = """
if (!window.test) {
  const realFetch = window.fetch.bind(window);
  const realTimeout = window.setTimeout.bind(window);
  const test = {holding: false, frozen: false, unreachable: false, held: [], sent: []};
  window.test = test;
  window.setTimeout = (callback, delay, ...rest) => test.frozen ? 0 : realTimeout(callback, delay, ...rest);
  window.fetch = (url, options = {}) => {
    url = String(url);
    const path = url.split("?")[0];  // the resource, whatever the page asks of its answer
    test.sent.push({path, body: options.body ? JSON.parse(options.body) : null});
    if (path === "/api/v1/offer") {
      return Promise.resolve(new Response(JSON.stringify({error: "offer held by the test"}),
                                          {status: 400, headers: {"Content-Type": "application/json"}}));
    }
    if (path === "/api/v1/quote" && test.unreachable) {
      return Promise.reject(new TypeError("Failed to fetch"));
    }
    if (path === "/api/v1/quote" && test.holding) {
      return new Promise((resolve, reject) => {
        const entry = {body: JSON.parse(options.body)};
        entry.release = () => new Promise((handled) => {
          realFetch(url, options).then((response) => {
            const json = response.json.bind(response);
            response.json = () => json().then((value) => { realTimeout(handled, 0); return value; });
            resolve(response);
          }, reject);
        });
        test.held.push(entry);
      });
    }
    return realFetch(url, options);
  };
}
"""


def cli_json(*arguments):
    result = subprocess.run([CLI, *arguments, "--json", "--decimal-separator", SEPARATOR],
                            capture_output=True, text=True, encoding="utf-8", check=False)
    return json.loads(result.stdout)


def cli_text(*arguments):
    return subprocess.run([CLI, *arguments, "--decimal-separator", SEPARATOR], capture_output=True, text=True,
                          encoding="utf-8", check=True).stdout


def offer_money(amount):
    """An amount in roubles (a Decimal) as the offer prints it ("2 830,80")."""
    return f"{amount.quantize(decimal.Decimal('0.01')):,}".replace(",", " ").replace(".", ",")


def order_of(product, arguments):
    """The order the page sends for a product's initial fields changed by CLI-style arguments."""
    catalog = json.loads(CATALOG)
    spec = next(item for item in catalog["products"] if item["name"] == product)
    order = {"product": product}
    for field in spec["fields"]:
        order[field["name"]] = str(field["initial"]) if field["kind"] == "number" else field["initial"]
    for index, argument in enumerate(arguments):
        if argument.startswith("--"):
            name = argument[2:].replace("-", "_")
            field = next(field for field in spec["fields"] if field["name"] == name)
            given = arguments[index + 1] if index + 1 < len(arguments) and not arguments[index + 1].startswith("--") else None
            order[name] = True if field["kind"] == "flag" else int(given) if field["kind"] == "choice" else given
    return order


class CalculatorPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # The offers' numbers it takes count in a folder of its own.
        cls.state = tempfile.mkdtemp(prefix="markcalc-state-")
        cls.server = server_process.Server(SERVER, "--decimal-separator", SEPARATOR, "--quiet", "--state-dir",
                                           cls.state)
        cls.profile = tempfile.mkdtemp(prefix="markcalc-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--no-proxy-server", "--disable-dev-shm-usage", "--window-size=1000,1000",
                     "--user-data-dir=" + cls.profile):
            options.add_argument(flag)
        driver_log = os.path.join(cls.profile, "chromedriver.log")
        cls.driver = webdriver.Chrome(service=DriverService(shutil.which("chromedriver") or "/usr/bin/chromedriver",
                                                            log_path=driver_log), options=options)
        cls.driver.set_page_load_timeout(30)
        cls.downloads = os.path.join(cls.profile, "downloads")
        os.mkdir(cls.downloads)
        cls.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": cls.downloads})
        cls.base = f"http://127.0.0.1:{cls.server.port}/"
        global CATALOG
        CATALOG = cls.server.request("GET", "/api/v1/catalog")[2]

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.profile, ignore_errors=True)
        shutil.rmtree(cls.state, ignore_errors=True)
        cls.server.stop()

    def setUp(self):
        self.driver.set_window_size(1000, 1000)
        self.driver.get(self.base)
        self.wait = WebDriverWait(self.driver, 20)
        self.wait.until(lambda driver: driver.find_element(By.ID, "calculator").get_attribute("aria-busy") == "false")

    # ---- helpers ----------------------------------------------------------

    def field(self, product, name):
        return self.driver.find_element(By.ID, f"{product}-{name}")

    def catalog(self):
        return json.loads(CATALOG)

    def memo(self):
        return self.driver.execute_script("return document.getElementById('memo').textContent")

    def retype(self, product, name, text):
        field = self.field(product, name)
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(text)
        return field

    def paste(self, field, text):
        """What a paste is to the page: one input event inserting the text."""
        field.click()
        field.send_keys(Keys.CONTROL, "a")
        self.driver.execute_script("document.execCommand('insertText', false, arguments[1]); "
                                   "arguments[0].focus()", field, text)

    def results(self):
        return {key: self.driver.find_element(By.ID, "result-" + key).get_attribute("value")
                for key in ("price1", "price2", "price3", "weight")}

    def calculate(self, product):
        panel = self.driver.find_element(By.ID, "panel-" + product)
        panel.find_element(By.CSS_SELECTOR, "button.calculate").click()
        self.wait_answered()

    def wait_answered(self):
        """Until the page has the answer to its latest request."""
        self.wait.until(lambda driver: driver.find_element(By.ID, "result").get_attribute("aria-busy") == "false")

    def hook(self, **settings):
        self.driver.execute_script(HOOK)
        for name, value in settings.items():
            self.driver.execute_script(f"window.test.{name} = arguments[0]", value)

    def sent(self, path):
        return self.driver.execute_script("return window.test.sent.filter(r => r.path === arguments[0])"
                                          ".map(r => r.body)", path)

    def held(self):
        return self.driver.execute_script("return window.test.held.map(entry => entry.body)")

    def release(self, index):
        """Lets the held quote request `index` through; returns once the page took its answer in."""
        self.driver.set_script_timeout(30)
        self.driver.execute_async_script("window.test.held[arguments[0]].release().then(arguments[1])", index)

    def assert_no_figures(self):
        """No figures, no table, nothing to order and nothing to offer."""
        self.assertEqual(self.results(), dict.fromkeys(RESULT_KEYS, ""))
        self.assertIsNone(self.breaks_table())
        order = self.driver.find_element(By.ID, "order")
        self.assertEqual((order.get_attribute("aria-disabled"), order.get_attribute("href")), ("true", None))
        self.assertEqual(self.driver.find_element(By.ID, "offer").get_attribute("aria-disabled"), "true")

    def assert_actions_enabled(self):
        order = self.driver.find_element(By.ID, "order")
        self.assertIsNone(order.get_attribute("aria-disabled"))
        self.assertTrue(order.get_attribute("href").startswith("mailto:"), order.get_attribute("href"))
        self.assertIsNone(self.driver.find_element(By.ID, "offer").get_attribute("aria-disabled"))

    def offer_items(self):
        """Clicks "КП (PDF)"; the orders of the offer requests the page sent."""
        self.driver.find_element(By.ID, "offer").click()
        return [request["items"] for request in self.sent("/api/v1/offer")]

    def assert_shows_quote(self, quote):
        self.wait.until(lambda driver: self.memo() == quote["memo"].replace("\r\n", "\n"))
        self.assertEqual(self.results(), {key: quote[key] for key in RESULT_KEYS})

    def assert_shows_figures(self, quote):
        """The figures of `quote`, once its answer is in; the memo may hold a hint the user asked for."""
        self.wait_answered()
        self.assertEqual(self.results(), {key: quote[key] for key in RESULT_KEYS})
        self.assert_actions_enabled()

    def select_tab(self, product):
        self.driver.find_element(By.ID, "tab-" + product).click()
        self.wait.until(lambda driver: driver.find_element(By.ID, "panel-" + product).is_displayed())

    # ---- tests ------------------------------------------------------------

    def test_typing_and_pasting_keep_the_fields_digits_only(self):
        cases = [
            ("type", "width", "12a3", "123"),
            ("type", "width", "0005", "5"),
            ("type", "width", "1 2,5", "125"),
            ("type", "width", "123456", "1234"),  # the entry limit of a label side
            ("paste", "quantity", "1x2y3z", "123"),  # cut to the 5 characters the field takes first
            ("paste", "quantity", "0a0b5", "5"),
            ("paste", "quantity", "abc", "0"),
            ("paste", "width", "1x2y3z", "12"),
        ]
        for how, name, text, expected in cases:
            with self.subTest(how=how, text=text):
                if how == "type":
                    field = self.retype("label", name, text)
                else:
                    field = self.field("label", name)
                    self.paste(field, text)
                self.assertEqual(field.get_attribute("value"), expected)
        field = self.retype("label", "width", "123")
        field.send_keys(Keys.ARROW_LEFT, "x")
        self.assertEqual((field.get_attribute("value"), field.get_property("selectionStart")), ("123", 2))

    def test_calculate_gives_the_cli_figures(self):
        self.retype("label", "width", "289")
        self.retype("label", "height", "0343")
        self.retype("label", "quantity", "250")
        self.field("label", "material-2").click()
        self.field("label", "laminate").click()
        self.calculate("label")
        self.assert_shows_quote(cli_json("label", "--width", "289", "--height", "343", "--quantity", "250",
                                         "--material", "2", "--laminate"))
        mail = self.driver.find_element(By.ID, "order").get_attribute("href")
        self.assertTrue(mail.startswith("mailto:"), mail)
        self.assertIsNone(self.driver.find_element(By.ID, "order").get_attribute("aria-disabled"))

    def test_tabs_switch_by_keyboard_and_calculate_on_selection(self):
        tab = self.driver.find_element(By.ID, "tab-label")
        tab.send_keys(Keys.ARROW_RIGHT)
        self.wait.until(lambda driver: driver.find_element(By.ID, "panel-tape").is_displayed())
        self.assertEqual(self.driver.switch_to.active_element.get_attribute("id"), "tab-tape")
        self.assert_shows_quote(cli_json("tape"))
        self.driver.switch_to.active_element.send_keys(Keys.END)
        self.wait.until(lambda driver: driver.find_element(By.ID, "panel-stencil").is_displayed())
        self.assert_shows_quote(cli_json("stencil"))
        self.assertFalse(self.driver.find_element(By.ID, "panel-label").is_displayed())

    def test_stencil_size_is_derived_from_the_picture(self):
        self.select_tab("stencil")
        self.retype("stencil", "picture_width", "201")
        self.retype("stencil", "picture_height", "0100")
        self.wait.until(lambda driver: self.field("stencil", "stencil_width").get_attribute("value") == "251")
        self.wait.until(lambda driver: self.field("stencil", "stencil_height").get_attribute("value") == "125")
        self.assertEqual(self.field("stencil", "stencil_width").get_attribute("readonly"), "true")
        self.field("stencil", "material-2").click()
        self.calculate("stencil")
        self.assert_shows_quote(cli_json("stencil", "--picture-width", "201", "--picture-height", "100",
                                         "--material", "2"))

    def test_hints_descriptions_and_failed_checks(self):
        catalog = json.loads(self.server.request("GET", "/api/v1/catalog")[2])
        tag = catalog["products"][2]
        self.select_tab("tag")
        self.assert_shows_quote(cli_json("tag"))
        quoted = self.results()
        self.field("tag", "quantity").click()
        self.assertEqual(self.memo(), tag["fields"][2]["hint"])
        self.field("tag", "material-1").click()
        self.field("tag", "image").click()
        self.assertEqual(self.memo(), tag["selections"][0]["texts"]["1,1"].replace("\r\n", "\n"))
        self.retype("tag", "width", "5")
        self.calculate("tag")
        self.wait.until(lambda driver: self.memo() == "\n".join(cli_json("tag", "--width", "5")["errors"]) + "\n")
        self.assertNotEqual(quoted["price1"], "")
        self.assert_no_figures()  # a failed check leaves no figures of another order
        self.driver.find_element(By.CSS_SELECTOR, "#panel-tag .buttons button:not(.calculate)").click()
        self.assertEqual(self.memo(), tag["info"].replace("\r\n", "\n"))

    def breaks_table(self):
        """The shown table's cells, row by row, and the line under it."""
        return self.driver.execute_script("""
            const box = document.getElementById('breaks');
            if (box.hidden) return null;
            const rows = [...box.querySelectorAll('tr')].map(
                row => [...row.querySelectorAll('th, td:not(.mark)')].map(cell => cell.textContent));
            const entered = [...box.querySelectorAll('tr.entered')].map(row => row.cells[0].textContent);
            const line = box.querySelector('#max-discount');
            return {rows, entered, line: line ? line.textContent : null};""")

    def test_price_breaks_are_the_cli_table(self):
        cases = [
            ("label", {"width": "300", "quantity": "250", "material-1": None},
             ["--width", "300", "--quantity", "250", "--material", "1"], "тираж (шт.)"),
            ("tape", {"length": "40", "background-1": None}, ["--length", "40", "--background", "1"], "тираж (м)"),
            ("tag", {"quantity": "7", "grommet": None}, ["--quantity", "7", "--grommet"], "тираж (шт.)"),
        ]
        for product, fields, arguments, heading in cases:
            with self.subTest(product=product):
                self.select_tab(product)
                for name, value in fields.items():
                    if value is None:
                        self.field(product, name).click()
                    else:
                        self.retype(product, name, value)
                self.driver.find_element(By.CSS_SELECTOR, f"#panel-{product} button.breaks").click()
                quote = cli_json(product, *arguments, "--breaks")
                self.assert_shows_quote(quote)
                self.wait.until(lambda driver: self.breaks_table() is not None)
                table = self.breaks_table()
                self.assertEqual(table["rows"][0][0], heading)
                keys = ("quantity", "price1", "discount", "price2", "price3", "weight")
                self.assertEqual(table["rows"][1:], [[row[key] for key in keys] for row in quote["breaks"]])
                entered = fields.get("quantity", fields.get("length"))
                self.assertEqual(table["entered"], [entered])
                text = cli_text(product, *arguments, "--breaks")
                lines = [line for line in text.splitlines() if line.startswith("Максимальная скидка")]
                self.assertEqual(table["line"], lines[0] if lines else None)
                self.assertEqual(quote["max_discount_from"] is not None, bool(lines))
        self.calculate("tag")  # "Рассчитать" alone shows no table, as in the window
        self.wait.until(lambda driver: self.breaks_table() is None)
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#panel-stencil button.breaks"), [])

    def test_offer_button_downloads_the_pdf_of_the_quote(self):
        offer = self.driver.find_element(By.ID, "offer")
        self.assertEqual((offer.text, offer.get_attribute("aria-disabled")), ("КП (PDF)", "true"))
        self.select_tab("tag")
        self.retype("tag", "quantity", "120")
        self.field("tag", "grommet").click()
        self.calculate("tag")
        quote = cli_json("tag", "--quantity", "120", "--grommet")
        self.assert_shows_quote(quote)
        self.assertIsNone(offer.get_attribute("aria-disabled"))
        offer.click()
        deadline = time.monotonic() + 20
        files = []
        while time.monotonic() < deadline:
            files = [name for name in os.listdir(self.downloads) if name.endswith(".pdf")]
            if files:
                break
            time.sleep(0.1)
        self.assertEqual(len(files), 1, os.listdir(self.downloads))
        self.assertRegex(files[0], r"^КП-\d{4}-\d{4}\.pdf$")
        with open(os.path.join(self.downloads, files[0]), "rb") as file:
            pdf = file.read()
        text = subprocess.run(["pdftotext", "-layout", "-", "-"], input=pdf, capture_output=True, check=True).stdout
        rows = [" ".join(line.split()) for line in text.decode().splitlines()]
        # The offer's row: the quote's price, and that price times the quantity (a row is multiplied
        # out), written as documents write money: kopecks always, thousands apart.
        price = decimal.Decimal(quote["price2"].replace(SEPARATOR, "."))
        money = [offer_money(price), offer_money(price * 120)]
        # With VAT counted per row, the row's VAT follows its sum.
        row_end = re.compile(rf" {re.escape(money[0])} {re.escape(money[1])}(?: \d{{1,3}}(?: \d{{3}})*,\d{{2}})?$")
        self.assertTrue(any(row.startswith("1 ") and row_end.search(row) for row in rows), rows)

    def test_keyboard_only_and_labelled(self):
        labels = self.driver.execute_script(
            "return [...document.querySelectorAll('input')].filter(i => !i.labels || i.labels.length === 0)"
            ".map(i => i.id)")
        self.assertEqual(labels, [])
        self.field("label", "layouts").click()
        self.field("label", "layouts").send_keys(Keys.TAB)  # to the first film
        active = self.driver.switch_to.active_element
        self.assertEqual(active.get_attribute("id"), "label-material-0")
        active.send_keys(Keys.ARROW_DOWN)  # radios move with the arrows
        self.assertTrue(self.field("label", "material-1").is_selected())
        for _ in range(3):  # the laminate box, "Информация", "Рассчитать"
            self.driver.switch_to.active_element.send_keys(Keys.TAB)
        self.assertEqual(self.driver.switch_to.active_element.text, "Рассчитать")
        self.driver.switch_to.active_element.send_keys(Keys.ENTER)
        self.assert_shows_quote(cli_json("label", "--material", "1"))

    def test_readable_on_a_phone(self):
        self.driver.set_window_size(390, 844)
        self.select_tab("tag")
        self.assert_shows_quote(cli_json("tag"))
        self.driver.find_element(By.CSS_SELECTOR, "#panel-tag button.breaks").click()
        self.wait.until(lambda driver: self.breaks_table() is not None)
        overflow = self.driver.execute_script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
        self.assertLessEqual(overflow, 0)

    def test_an_edit_clears_the_figures_and_both_actions_until_its_own_answer(self):
        self.retype("label", "quantity", "500")
        self.calculate("label")
        self.assert_shows_quote(cli_json("label", "--quantity", "500"))
        self.assert_actions_enabled()
        self.hook(holding=True)
        cases = [  # each edit in turn, on top of the last; what the order is then
            ("quantity", "1000", ["--quantity", "1000"]),
            ("material-2", None, ["--quantity", "1000", "--material", "2"]),
            ("laminate", None, ["--quantity", "1000", "--material", "2", "--laminate"]),
            ("width", "40", ["--quantity", "1000", "--material", "2", "--laminate", "--width", "40"]),
        ]
        for name, value, arguments in cases:
            with self.subTest(edit=name):
                if value is None:
                    self.field("label", name).click()
                else:
                    self.retype("label", name, value)
                self.assert_no_figures()
                self.assertEqual(self.offer_items(), [])  # "КП (PDF)" does nothing now
                self.wait.until(lambda driver: any(body["quantity"] == "1000" for body in self.held()))
                expected = order_of("label", arguments)
                self.wait.until(lambda driver: expected in self.held())
                self.release(self.held().index(expected))
                self.assert_shows_figures(cli_json("label", *arguments))
                self.assertEqual(self.offer_items(), [[expected]])  # the order on screen, not the one before
                self.driver.execute_script("window.test.held = []; window.test.sent = []")

    def test_enter_in_a_field_calculates_at_once(self):
        cases = [
            ("label", "quantity", "777", ["--quantity", "777"]),
            ("tape", "length", "35", ["--length", "35"]),
            ("tag", "height", "60", ["--height", "60"]),
            ("stencil", "picture_width", "150", ["--picture-width", "150"]),
        ]
        for product, name, value, arguments in cases:
            with self.subTest(product=product):
                self.select_tab(product)
                self.wait_answered()
                self.hook(frozen=True)  # no recalculation after a pause: only Enter asks
                field = self.retype(product, name, value)
                self.assert_no_figures()
                self.assertNotIn(value, [body.get(name) for body in self.sent("/api/v1/quote")])
                field.send_keys(Keys.ENTER)
                self.assert_shows_quote(cli_json(product, *arguments))
                self.assert_actions_enabled()
                self.driver.execute_script("window.test.frozen = false")

    def test_a_change_is_priced_without_a_click(self):
        self.retype("label", "quantity", "1000")
        self.wait.until(lambda driver: self.results()["price1"])
        self.assert_shows_figures(cli_json("label", "--quantity", "1000"))
        # The hint the click into the field showed stays to be read.
        self.assertEqual(self.memo(), self.catalog()["products"][0]["fields"][2]["hint"])

    def test_a_failed_check_or_a_lost_connection_clears_the_figures(self):
        texts = self.catalog()["texts"]
        cases = [  # each product's fields keep what a case left in them
            ("label", "quantity", "12", "unreachable"),
            ("tag", "width", "5", None),
            ("label", "height", "3", None),
            ("tape", "width", "5", None),
        ]
        for product, name, value, trouble in cases:
            with self.subTest(product=product, value=value, trouble=trouble):
                self.select_tab(product)
                self.driver.find_element(By.CSS_SELECTOR, f"#panel-{product} button.breaks").click()
                self.wait_answered()
                self.assertIsNotNone(self.breaks_table())
                self.assert_actions_enabled()
                self.hook(frozen=True, unreachable=trouble == "unreachable")
                self.retype(product, name, value).send_keys(Keys.ENTER)
                self.wait_answered()
                if trouble:
                    self.assertEqual(self.memo(), texts["no_connection"] + "Failed to fetch")
                else:
                    errors = cli_json(product, "--" + name, value)["errors"]
                    self.assertEqual(self.memo(), "\n".join(errors) + "\n")
                self.assert_no_figures()
                self.assertEqual(self.offer_items(), [])
                self.driver.execute_script("window.test.frozen = false; window.test.unreachable = false")

    def test_an_answer_to_an_older_request_is_dropped(self):
        self.hook(frozen=True, holding=True)
        for quantity in ("500", "1000"):
            self.retype("label", "quantity", quantity).send_keys(Keys.ENTER)
        self.wait.until(lambda driver: len(self.held()) == 2)
        self.assertEqual([body["quantity"] for body in self.held()], ["500", "1000"])
        newer = cli_json("label", "--quantity", "1000")
        self.release(1)
        self.assert_shows_quote(newer)
        self.release(0)  # the slow answer for 500 comes last
        self.assert_shows_quote(newer)
        self.assert_actions_enabled()
        self.assertEqual(self.offer_items(), [[order_of("label", ["--quantity", "1000"])]])

    def test_entry_filter_cases_shared_with_the_window(self):
        with open(os.path.join(HERE, "entry_filter_cases.json"), encoding="utf-8") as file:
            cases = json.load(file)
        self.assertGreaterEqual(len(cases), 20)
        for case in cases:
            with self.subTest(case=case["case"]):
                expected = {"text": case["filtered"], "caret": case["filtered_caret"]}
                self.assertEqual(self.driver.execute_script("return filteredEntry(arguments[0], arguments[1])",
                                                            case["text"], case["caret"]), expected)
                if 0 <= case["caret"] <= len(case["text"].encode("utf-16-le")) // 2:
                    # Through the field, as an edit leaves it.
                    self.assertEqual(self.driver.execute_script("""
                        const field = document.getElementById('label-width');
                        field.focus();
                        field.value = arguments[0];
                        field.setSelectionRange(arguments[1], arguments[1]);
                        field.dispatchEvent(new InputEvent('input', {bubbles: true}));
                        return {text: field.value, caret: field.selectionStart};""",
                        case["text"], case["caret"]), expected)

    def test_page_texts_come_from_the_service(self):
        texts = self.catalog()["texts"]
        legends = self.driver.execute_script(
            "return [...document.querySelectorAll('fieldset.flags legend')].map(l => l.textContent)")
        self.assertEqual(legends, [texts["options"]] * 2)  # labels and tags have options
        self.assertEqual(self.driver.find_element(By.ID, "customer-caption").text, texts["customer"]["caption"])
        with open(os.path.join(HERE, "..", "server", "page", "app.js"), encoding="utf-8") as file:
            code = [line for line in file if not line.lstrip().startswith("//")]
        self.assertEqual([line for line in code if any("\u0400" <= c <= "\u04ff" for c in line)], [])

    def open_customer_form(self):
        self.driver.find_element(By.ID, "offer").send_keys(Keys.TAB)
        summary = self.driver.switch_to.active_element
        self.assertEqual(summary.get_attribute("id"), "customer-caption")
        summary.send_keys(Keys.ENTER)
        self.wait.until(lambda driver: driver.find_element(By.ID, "customer-name").is_displayed())

    def test_customer_details_go_with_the_offer_and_stay_for_the_session(self):
        spec = self.catalog()["texts"]["customer"]
        keys = [field["key"] for field in spec["fields"]]
        self.assertEqual(keys, ["name", "inn", "kpp", "address", "contact"])
        self.addCleanup(self.driver.execute_script, "sessionStorage.clear()")
        self.hook()
        self.calculate("label")
        self.assertEqual(self.offer_items(), [[order_of("label", [])]])
        self.assertNotIn("customer", self.sent("/api/v1/offer")[0])  # nothing typed, nothing sent
        self.open_customer_form()
        typed = {"name": "ООО «Ромашка»", "inn": "7707083893", "kpp": "", "address": " г. Москва, ул. Тверская, 1 ",
                 "contact": "Иванов И. И., +7 495 000-00-00"}
        for key in keys:  # the keyboard walks the form in this order
            active = self.driver.switch_to.active_element
            active.send_keys(Keys.TAB)
            active = self.driver.switch_to.active_element
            self.assertEqual(active.get_attribute("id"), "customer-" + key)
            field = next(field for field in spec["fields"] if field["key"] == key)
            self.assertEqual(active.get_attribute("title"), field["tooltip"])
            self.assertEqual(self.driver.execute_script("return arguments[0].labels[0].textContent", active),
                             field["caption"])
            active.send_keys(typed[key])
        self.driver.execute_script("window.test.sent = []")
        self.offer_items()
        expected = {key: value.strip() for key, value in typed.items() if value.strip()}
        self.assertEqual(self.sent("/api/v1/offer")[0]["customer"], expected)
        self.driver.refresh()  # the same session: the details are still there
        self.wait.until(lambda driver: driver.find_element(By.ID, "calculator").get_attribute("aria-busy") == "false")
        self.assertEqual({key: self.driver.find_element(By.ID, "customer-" + key).get_attribute("value")
                          for key in keys}, typed)

    def test_customer_details_are_printed_on_the_offer_or_refused_with_a_reason(self):
        self.addCleanup(self.driver.execute_script, "sessionStorage.clear()")
        cases = [
            ({"name": "ООО «Ромашка»", "inn": "5023456783", "kpp": "502301001", "contact": "Анна"},
             ["ООО «Ромашка»", "5023456783", "502301001", "Анна"], None),
            ({"name": "", "inn": "5023456780", "kpp": "", "contact": ""}, [], "customer.inn: "),
        ]
        self.select_tab("tag")
        self.wait_answered()
        self.driver.execute_script("document.getElementById('customer').open = true")
        for details, printed, refusal in cases:
            with self.subTest(details=details):
                for key, value in details.items():
                    field = self.driver.find_element(By.ID, "customer-" + key)
                    field.clear()
                    field.send_keys(value)
                self.driver.find_element(By.ID, "offer").click()
                if refusal:
                    self.wait.until(lambda driver: self.memo().startswith(refusal))
                    continue
                text = " ".join(self.downloaded_offer_text().split())
                for detail in printed:
                    self.assertIn(detail, text)

    def downloaded_offer_text(self):
        """The text of the one PDF the page downloads, which is then removed."""
        files = []
        deadline = time.monotonic() + 20
        while not files and time.monotonic() < deadline:
            files = [name for name in os.listdir(self.downloads) if name.endswith(".pdf")]
            time.sleep(0.1)
        self.assertEqual(len(files), 1, os.listdir(self.downloads))
        path = os.path.join(self.downloads, files[0])
        text = subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True, check=True).stdout
        os.remove(path)
        return text.decode()

    def test_vat_terms_of_the_price_list_stand_by_the_price(self):
        prices = json.loads(self.server.request("GET", "/api/v1/prices")[2])
        terms = self.driver.find_element(By.ID, "vat-terms")
        if prices.get("vat_terms"):
            self.assertEqual(terms.get_attribute("textContent"), prices["vat_terms"])
        else:
            self.assertFalse(terms.is_displayed())
        line = "Цены указаны с НДС 22%"
        script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            const realFetch = window.fetch.bind(window);
            window.fetch = async (path, options) => {
              const response = await realFetch(path, options);
              if (String(path) !== "/api/v1/prices") return response;
              const body = await response.json();
              return new Response(JSON.stringify({...body, vat_terms: %s}), {status: 200});
            };""" % json.dumps(line)})
        try:
            self.driver.refresh()
            self.wait.until(lambda driver: driver.find_element(By.ID, "vat-terms").is_displayed())
            self.assertEqual(self.driver.find_element(By.ID, "vat-terms").text, line)
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", script)

    def test_screenshot(self):
        if not SCREENSHOT:
            self.skipTest("no screenshot asked for")
        self.retype("label", "width", "300")
        self.retype("label", "quantity", "100")
        self.driver.find_element(By.CSS_SELECTOR, "#panel-label button.breaks").click()
        self.wait.until(lambda driver: self.results()["price1"] and self.breaks_table() is not None)
        self.driver.execute_script("document.getElementById('customer').open = true")
        for _ in range(5):  # a window tall enough for the whole page, whatever the browser's frame takes
            missing = self.driver.execute_script(
                "return document.documentElement.scrollHeight - document.documentElement.clientHeight")
            if missing <= 0:
                break
            self.driver.set_window_size(1000, self.driver.get_window_size()["height"] + missing + 10)
        self.driver.save_screenshot(SCREENSHOT)


if __name__ == "__main__":
    SERVER, CLI = sys.argv[1], sys.argv[2]
    SCREENSHOT = sys.argv[3] if len(sys.argv) > 3 else ""
    unittest.main(argv=sys.argv[:1], verbosity=2)
