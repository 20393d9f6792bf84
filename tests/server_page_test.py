#!/usr/bin/python3
"""The calculator page of markcalc-server in headless Chromium, driven by
Selenium: typing and pasting into the fields, switching tabs, picking
materials, calculating; every figure compared with markcalc-cli.

Usage: server_page_test.py MARKCALC_SERVER MARKCALC_CLI [SCREENSHOT.png]
"""

import json
import os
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


def cli_json(*arguments):
    result = subprocess.run([CLI, *arguments, "--json", "--decimal-separator", SEPARATOR],
                            capture_output=True, text=True, encoding="utf-8", check=False)
    return json.loads(result.stdout)


def cli_text(*arguments):
    return subprocess.run([CLI, *arguments, "--decimal-separator", SEPARATOR], capture_output=True, text=True,
                          encoding="utf-8", check=True).stdout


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
        before = self.memo()
        panel = self.driver.find_element(By.ID, "panel-" + product)
        panel.find_element(By.CSS_SELECTOR, "button.calculate").click()
        self.wait.until(lambda driver: self.memo() != before or self.results()["price1"])

    def assert_shows_quote(self, quote):
        self.wait.until(lambda driver: self.memo() == quote["memo"].replace("\r\n", "\n"))
        self.assertEqual(self.results(), {key: quote[key] for key in ("price1", "price2", "price3", "weight")})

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
        self.assertEqual(self.results(), quoted)  # a failed check leaves the results as they were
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
        self.assertTrue(any(row.startswith("1 ") and row.endswith(f" {quote['price2']} {quote['price3']}")
                            for row in rows), rows)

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

    def test_screenshot(self):
        if not SCREENSHOT:
            self.skipTest("no screenshot asked for")
        self.retype("label", "width", "300")
        self.retype("label", "quantity", "100")
        self.driver.find_element(By.CSS_SELECTOR, "#panel-label button.breaks").click()
        self.wait.until(lambda driver: self.results()["price1"] and self.breaks_table() is not None)
        height = self.driver.execute_script("return document.documentElement.scrollHeight")
        self.driver.set_window_size(1000, max(700, height + 20))
        self.driver.save_screenshot(SCREENSHOT)


if __name__ == "__main__":
    SERVER, CLI = sys.argv[1], sys.argv[2]
    SCREENSHOT = sys.argv[3] if len(sys.argv) > 3 else ""
    unittest.main(argv=sys.argv[:1], verbosity=2)
