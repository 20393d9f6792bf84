#!/usr/bin/env python3
"""markcalc-server over real HTTP on a loopback port it picks itself: every
endpoint, the status codes, the limits, and the same bytes as markcalc-cli on
many random orders.

Usage: server_api_test.py MARKCALC_SERVER MARKCALC_CLI
"""

import json
import os
import random
import re
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process  # noqa: E402

SERVER = ""
CLI = ""
SEPARATOR = ","


# The offers' numbers the tests take count in a folder of their own.
STATE = tempfile.TemporaryDirectory()


def Server(*arguments, env=None):
    return server_process.Server(SERVER, "--decimal-separator", SEPARATOR, "--state-dir", STATE.name, *arguments,
                                 env=env)


def catalog_products():
    server = Server()
    try:
        status, _, body = server.request("GET", "/api/v1/catalog")
        assert status == 200
        return json.loads(body)["products"]
    finally:
        server.stop()


def random_value(field, rng):
    """A value as a customer's form or script might send it: mostly good,
    sometimes out of the field's rules."""
    roll = rng.random()
    if field["kind"] == "number":
        limit = field["entry_limit"]
        if roll < 0.05:
            return "1" * (limit + 1)  # too long
        if roll < 0.08:
            return "12a"
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, limit)))
        return int(digits) if roll < 0.4 else digits
    if field["kind"] == "choice":
        index = rng.randrange(len(field["items"]))
        if roll < 0.03:
            return len(field["items"])  # no such item
        return field["items"][index]["name"] if roll < 0.5 else index
    return rng.choice([True, False, 1, 0, "true"])


def random_orders(products, count, seed):
    rng = random.Random(seed)
    orders = []
    for _ in range(count):
        product = rng.choice(products)
        order = {"product": product["name"]}
        for field in product["fields"]:
            if rng.random() < 0.8:
                order[field["name"]] = random_value(field, rng)
        if rng.random() < 0.02:
            order["colour"] = "red"
        orders.append(order)
    return orders


def cli_batch(lines, *arguments):
    result = subprocess.run([CLI, "batch", "--decimal-separator", SEPARATOR, *arguments],
                            input="\n".join(lines) + "\n", capture_output=True, text=True, encoding="utf-8", check=True)
    return result.stdout.splitlines()


# Every kind of constant changed: whole roubles, rates, the discount, a cap.
CHANGED_PRICES = """name = "Зима 2027"
valid_from = 2027-01-10
[discount]
roubles_per_percent = 3000
[label]
layout_fee = 45
max_discount_percent = 35
[label.material.reflective]
price_per_m2 = 1450
[tape]
fee_per_metre = 12.5
[tag]
order_fee = 150
[stencil]
order_fee = 120
[shop]
name = "ООО «Маркировка»"
inn = "7700000009"
[offer]
vat = "added"
vat_rate_percent = 20
valid_days = 30
number_prefix = "ЗМ-"
"""


def pdf_rows(pdf):
    """The lines of the offer's PDF as pdftotext lays them out, blanks collapsed."""
    text = subprocess.run(["pdftotext", "-layout", "-", "-"], input=pdf, capture_output=True, check=True).stdout
    return [" ".join(line.split()) for line in text.decode().splitlines()]


def document_money(kopecks):
    """Kopecks as the offer writes them, its no-break spaces read as blanks: "51 324,00"."""
    return f"{kopecks // 100:,}".replace(",", " ") + f",{kopecks % 100:02d}"


def kopecks_of(text):
    whole, _, fraction = text.replace(".", ",").partition(",")
    return int(whole) * 100 + int((fraction + "00")[:2])


def offer_rows_match_quotes(test, pdf, quotes):
    """Each item's row of the offer shows its quote's wholesale unit price and, as its sum, that price times
    the row's quantity: the document's arithmetic."""
    rows = pdf_rows(pdf)
    for number, quote in enumerate(quotes, start=1):
        price = kopecks_of(quote["price2"])
        # The row's VAT, when the table has a column for it, comes last.
        pattern = re.compile(rf"^{number} .* (\d+) (?:шт\.|м) {re.escape(document_money(price))} ([\d ]+,\d\d)"
                             rf"(?: [\d ]+,\d\d)?$")
        found = [match for match in map(pattern.match, rows) if match]
        test.assertTrue(found, (quote, rows))
        test.assertEqual(found[0].group(2), document_money(int(found[0].group(1)) * price), (quote, rows))


def environment_without_price_files(folder):
    """The environment with configuration folders that hold no price file."""
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = os.path.join(folder, "home")
    env["XDG_CONFIG_DIRS"] = os.path.join(folder, "system")
    return env


class QuotesAsTheCli(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.products = catalog_products()
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        if cls.server.stop() != 0:
            raise AssertionError("the server did not exit 0 on SIGTERM")

    def test_quote_is_the_cli_json_on_random_orders(self):
        lines = [json.dumps(order, ensure_ascii=False) for order in random_orders(self.products, 600, 14)]
        expected = cli_batch(lines)
        connection = self.server.connection()  # one keep-alive connection for all of them
        statuses = set()
        for line, answer in zip(lines, expected):
            connection.request("POST", "/api/v1/quote", body=line.encode(), headers={"Content-Type": "application/json"})
            response = connection.getresponse()
            body = response.read().decode()
            kind = json.loads(answer)
            status = 200 if "price1" in kind else 422 if "errors" in kind else 400
            self.assertEqual((response.status, body), (status, answer + "\n"), line)
            statuses.add(status)
        connection.close()
        self.assertEqual(statuses, {200, 400, 422})

    def test_quote_is_byte_for_byte_the_cli_json_option(self):
        cases = [
            (["tag", "--width", "100"], {"product": "tag", "width": 100}),
            (["label", "--width", "0343", "--material", "photoluminescent", "--laminate"],
             {"product": "label", "width": "0343", "material": "photoluminescent", "laminate": True}),
            (["stencil", "--picture-width", "201", "--material", "1"],
             {"product": "stencil", "picture_width": 201, "material": 1}),
            (["tape", "--width", "5"], {"product": "tape", "width": 5}),  # fails its checks
            (["tag", "--width", "100", "--breaks"], {"product": "tag", "width": 100, "breaks": True}),
            (["tape", "--length", "30", "--quantities", "1,50"], {"product": "tape", "length": 30, "quantities": [1, 50]}),
        ]
        for arguments, order in cases:
            with self.subTest(arguments=arguments):
                cli = subprocess.run([CLI, *arguments, "--json", "--decimal-separator", SEPARATOR],
                                     capture_output=True, check=False)
                status, headers, body = self.server.request("POST", "/api/v1/quote", json.dumps(order))
                self.assertEqual(body, cli.stdout)
                self.assertEqual(status, 200 if cli.returncode == 0 else 422)
                self.assertEqual(headers["Content-Type"], "application/json")

    def test_the_report_of_failed_checks_comes_whole_when_asked(self):
        # The page shows the report as the window's memo does, every message
        # and CR LF; other answers are the same with or without the question.
        orders = [{"product": "tag", "width": 5}, {"product": "tape", "width": 5, "length": 0},
                  {"product": "label", "width": 5, "height": 5, "quantity": 0}, {"product": "tag"},
                  {"product": "tag", "width": 1.5}, {"product": "sticker"}]
        for order in orders:
            with self.subTest(order=order):
                body = json.dumps(order)
                plain = self.server.request("POST", "/api/v1/quote", body)
                asked = self.server.request("POST", "/api/v1/quote?report=1", body)
                self.assertEqual(asked[0], plain[0])
                if plain[0] != 422:
                    self.assertEqual(asked[2], plain[2])
                    continue
                errors = json.loads(plain[2])["errors"]
                self.assertTrue(errors)
                self.assertEqual(json.loads(asked[2]), {"errors": errors,
                                                        "report": "".join(m + "\r\n" for m in errors)})

    def test_batch_answers_every_line_as_the_cli_does(self):
        lines = [json.dumps(order) for order in random_orders(self.products, 3000, 15)]
        lines += ["", "not json", "[1]", '{"product": "label"}\r', '{"product": "stencil", "picture_width": "x"}']
        body = ("\n".join(lines) + "\n").encode()
        status, headers, answer = self.server.request("POST", "/api/v1/batch", body)
        self.assertEqual(status, 200)
        self.assertEqual(headers.get("Transfer-Encoding"), "chunked")
        self.assertEqual(answer.decode().splitlines(), cli_batch(lines))


class Endpoints(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def get_json(self, path):
        status, headers, body = self.server.request("GET", path)
        self.assertEqual(headers["Content-Type"], "application/json", path)
        return status, json.loads(body)

    def test_health_prices_and_catalog(self):
        self.assertEqual(self.get_json("/healthz"), (200, {"status": "ok"}))
        status, prices = self.get_json("/api/v1/prices")
        self.assertEqual(status, 200)
        self.assertIn("name", prices)
        self.assertIn("valid_from", prices)
        status, catalog = self.get_json("/api/v1/catalog")
        self.assertEqual([product["name"] for product in catalog["products"]], ["label", "tape", "tag", "stencil"])
        self.assertEqual([product["caption"] for product in catalog["products"]],
                         ["Маркировка", "Маркировочная лента", "Бирки", "Трафареты"])
        label = catalog["products"][0]
        self.assertEqual([(field["name"], field.get("entry_limit"), field["initial"]) for field in label["fields"]],
                         [("width", 4, "200"), ("height", 4, "200"), ("quantity", 5, "1"), ("layouts", 5, "1"),
                          ("material", None, 0), ("laminate", None, False)])
        self.assertEqual(label["fields"][0]["hint"], "ШИРИНА - указывается в милиметрах")
        self.assertEqual(catalog["captions"]["calculate"], "Рассчитать")
        self.assertEqual({name: table["columns"][0]["caption"] for name, table in catalog["breaks"]["products"].items()},
                         {"label": "тираж (шт.)", "tape": "тираж (м)", "tag": "тираж (шт.)"})
        tag = catalog["products"][2]
        image_texts = tag["selections"][0]["texts"]
        self.assertTrue(image_texts["4,1"].startswith(image_texts["4,0"] + "\r\n\r\n"))
        self.assertNotEqual(image_texts["1,1"], image_texts["4,1"])

    def test_stencil_size_is_derived_as_in_the_window(self):
        cases = [("200", "200", 200, {"stencil_width": "250", "stencil_height": "250"}),
                 ("201", "0010", 200, {"stencil_width": "251", "stencil_height": "12"}),
                 ("2", "6", 200, {"stencil_width": "2", "stencil_height": "8"}),
                 ("12345", "1", 400, None),
                 ("", "1", 400, None),
                 ("1x", "1", 400, None)]
        for width, height, status, sides in cases:
            with self.subTest(width=width, height=height):
                got_status, body = self.get_json(f"/api/v1/stencil-size?picture_width={width}&picture_height={height}")
                self.assertEqual(got_status, status)
                if sides:
                    self.assertEqual(body, sides)
                else:
                    self.assertIn("error", body)

    def test_order_mail_is_the_window_address(self):
        status, _, body = self.server.request("POST", "/api/v1/order-mail",
                                              json.dumps({"subject": "ЗАКАЗ БИРОК", "summary": "Бирка & 100 шт."}))
        self.assertEqual(status, 200)
        self.assertRegex(json.loads(body)["mailto"],
                         r"^mailto:[^?]+\?subject=ЗАКАЗ БИРОК&body=Бирка %26 100 шт\.%0d%0dНЕ ЗАБУДЬТЕ")
        status, _, _ = self.server.request("POST", "/api/v1/order-mail", json.dumps({"subject": "", "summary": ""}))
        self.assertEqual(status, 422)

    def test_page_and_its_security_headers(self):
        status, headers, body = self.server.request("GET", "/")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
        policy = headers["Content-Security-Policy"]
        self.assertIn("script-src 'self'", policy)
        self.assertIn("style-src 'self'", policy)
        self.assertIn("default-src 'none'", policy)
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
        self.assertIn(b'lang="ru"', body)
        for path, kind in (("/app.js", "text/javascript"), ("/style.css", "text/css")):
            status, headers, _ = self.server.request("GET", path)
            self.assertEqual((status, headers["Content-Type"].split(";")[0]), (200, kind))
        self.assertNotIn("Access-Control-Allow-Origin", self.server.request("GET", "/api/v1/catalog")[1])

    def test_refusals_are_json_with_their_status(self):
        cases = [
            ("GET", "/api/v1/nothing", None, {}, 404),
            ("GET", "/api/v1/quote", None, {}, 405),
            ("PUT", "/api/v1/batch", b"{}", {}, 405),
            ("POST", "/api/v1/catalog", b"{}", {}, 405),
            ("POST", "/api/v1/quote", b"{\"product\": ", {}, 400),
            ("POST", "/api/v1/quote", b"[\"label\"]", {}, 400),
            ("POST", "/api/v1/quote", b"", {}, 400),
            ("POST", "/api/v1/quote", b"{\"product\": \"label\", \"width\": 1.5}", {}, 400),
            ("POST", "/api/v1/quote", b"\xff\xfe", {}, 400),
            ("POST", "/api/v1/quote", b"x" * (64 * 1024 + 1), {}, 413),
            ("POST", "/api/v1/quote", b"\x1f\x8b", {"Content-Encoding": "gzip"}, 415),
        ]
        for method, path, body, headers, status in cases:
            with self.subTest(method=method, path=path, body=(body or b"")[:20]):
                got, got_headers, answer = self.server.request(method, path, body, headers)
                self.assertEqual(got, status)
                self.assertEqual(got_headers["Content-Type"], "application/json")
                self.assertIsInstance(json.loads(answer)["error"], str)
                if status == 405:
                    self.assertIn(got_headers["Allow"], ("POST", "GET, HEAD"))

    def test_a_post_without_length_is_refused_at_once(self):
        answer = self.server.raw(b"POST /api/v1/quote HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 411 "), answer[:40])

    def test_malformed_request_line(self):
        answer = self.server.raw(b"NONSENSE\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.1 400 "), answer[:40])

    def test_pipelined_requests_on_one_connection(self):
        request = b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"
        answer = self.server.raw(request * 3 + b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        self.assertEqual(answer.count(b"HTTP/1.1 200 OK"), 4)

    def test_access_log_has_a_line_per_request(self):
        self.server.request("POST", "/api/v1/quote", b'{"product": "tag"}')
        self.server.request("GET", "/missing%0Aforged")  # the path is decoded before it is logged
        time.sleep(0.2)
        self.assertTrue(any(re.fullmatch(r"127\.0\.0\.1 POST /api/v1/quote 200 [0-9.]+ ms", line)
                            for line in self.server.log), self.server.log[-5:])
        self.assertFalse(any(line.startswith("forged") for line in self.server.log))


class PriceFile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="markcalc-prices-")
        cls.prices = os.path.join(cls.folder, "winter.toml")
        with open(cls.prices, "w", encoding="utf-8") as file:
            file.write(CHANGED_PRICES)
        cls.server = Server("--prices", cls.prices)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        for name in os.listdir(cls.folder):
            os.remove(os.path.join(cls.folder, name))
        os.rmdir(cls.folder)

    def test_quotes_are_the_cli_bytes_with_the_same_file(self):
        orders = [
            {"product": "label", "width": 289, "material": "reflective", "layouts": 3, "quantity": 700},
            {"product": "label", "quantity": 99999, "breaks": True},
            {"product": "tape", "length": 40, "background": 1, "breaks": True},
            {"product": "tag", "width": 100, "quantity": 300, "grommet": True, "quantities": [1, 1000]},
            {"product": "stencil", "picture_width": 201},
        ]
        lines = [json.dumps(order) for order in orders]
        expected = cli_batch(lines, "--prices", self.prices)
        built_in = Server()
        try:
            for line, answer in zip(lines, expected):
                with self.subTest(order=line):
                    status, _, body = self.server.request("POST", "/api/v1/quote", line)
                    self.assertEqual((status, body.decode()), (200, answer + "\n"))
                    self.assertNotEqual(built_in.request("POST", "/api/v1/quote", line)[2], body)
        finally:
            built_in.stop()
        status, _, body = self.server.request("POST", "/api/v1/batch", ("\n".join(lines) + "\n").encode())
        self.assertEqual((status, body.decode().splitlines()), (200, expected))
        # The offer: priced by the list, with its seller and terms, as markcalc-cli offer makes it.
        items = [order for order in orders if "breaks" not in order and "quantities" not in order]
        status, headers, pdf = self.server.request("POST", "/api/v1/offer",
                                                   json.dumps({"items": items, "date": "2027-01-11"}),
                                                   {"Content-Type": "application/json"})
        self.assertEqual(status, 200)
        offer_rows_match_quotes(self, pdf, [json.loads(answer) for order, answer in zip(orders, expected)
                                            if order in items])
        number = re.search(r"UTF-8''(.*)\.pdf", headers["Content-Disposition"]).group(1)
        self.assertRegex(number, r"^%D0%97%D0%9C-2027-\d{4}$")  # ЗМ-2027-NNNN
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "offer.pdf")
            subprocess.run([CLI, "offer", "--prices", self.prices, "--output", path, "--decimal-separator",
                            SEPARATOR, "--date", "2027-01-11", "--number", urllib.parse.unquote(number)],
                           input="\n".join(json.dumps(item) for item in items).encode(), check=True,
                           capture_output=True)
            with open(path, "rb") as file:
                self.assertEqual(pdf_rows(pdf), pdf_rows(file.read()))
        self.assertIn("Поставщик: ООО «Маркировка»", " ".join(pdf_rows(pdf)))

    def test_prices_endpoint_and_the_information_line(self):
        status, _, body = self.server.request("GET", "/api/v1/prices")
        self.assertEqual(status, 200)
        line = "Прайс-лист: Зима 2027, действует с 10.01.2027"
        self.assertEqual(json.loads(body), {"name": "Зима 2027", "valid_from": "2027-01-10", "built_in": False,
                                            "line": line,
                                            "max_discount_percent": {"label": 35, "tape": 40, "tag": 50},
                                            "vat_terms": "Цены указаны без НДС, НДС 20\u00a0% начисляется сверху"})
        self.assertNotIn(self.folder.encode(), body)
        catalog = json.loads(self.server.request("GET", "/api/v1/catalog")[2])
        for product in catalog["products"]:
            self.assertTrue(product["info"].endswith("\r\n\r\n" + line), product["name"])
        with tempfile.TemporaryDirectory() as empty:
            built_in = Server(env=environment_without_price_files(empty))
            try:
                prices = json.loads(built_in.request("GET", "/api/v1/prices")[2])
                self.assertEqual(prices, {"name": None, "valid_from": None, "built_in": True, "line": None,
                                          "max_discount_percent": {"label": 50, "tape": 40, "tag": 50},
                                          "vat_terms": "Цены указаны с НДС 22\u00a0%"})
                catalog = json.loads(built_in.request("GET", "/api/v1/catalog")[2])
                self.assertFalse(any("Прайс-лист:" in product["info"] for product in catalog["products"]))
            finally:
                built_in.stop()
            self.assertIn("markcalc-server: prices: built-in price list", built_in.log)

    def test_the_configured_file_is_found_as_the_cli_finds_it(self):
        with tempfile.TemporaryDirectory() as scratch:
            env = environment_without_price_files(scratch)
            folder = os.path.join(env["XDG_CONFIG_DIRS"], "markcalc")
            os.makedirs(folder)
            with open(os.path.join(folder, "prices.toml"), "w", encoding="utf-8") as file:
                file.write("[tag]\norder_fee = 175\n")
            server = Server(env=env)
            try:
                prices = json.loads(server.request("GET", "/api/v1/prices")[2])
                self.assertEqual((prices["built_in"], prices["line"]), (False, "Прайс-лист: prices.toml"))
                order = '{"product": "tag", "quantity": 20}'
                cli = subprocess.run([CLI, "batch", "--decimal-separator", SEPARATOR], input=order + "\n",
                                     capture_output=True, text=True, encoding="utf-8", env=env, check=True)
                self.assertEqual(server.request("POST", "/api/v1/quote", order)[2].decode(), cli.stdout)
            finally:
                server.stop()
            self.assertTrue(any(line.startswith("markcalc-server: prices: " + folder) for line in server.log),
                            server.log)

    def test_a_refused_file_stops_the_start(self):
        cases = [
            ("unknown.toml", "[label]\nlayout_fee = 30\ncolour = 1\n", ":3: label.colour: "),
            ("negative.toml", "name = \"x\"\n[tag]\norder_fee = -5\n", ":3: tag.order_fee: "),
            ("broken.toml", "[label\n", ":1"),
            ("missing.toml", None, ": cannot read"),
        ]
        for name, text, message in cases:
            with self.subTest(file=name):
                path = os.path.join(self.folder, name)
                if text is not None:
                    with open(path, "w", encoding="utf-8") as file:
                        file.write(text)
                result = subprocess.run([SERVER, "--listen", "127.0.0.1:0", "--prices", path], capture_output=True,
                                        text=True, encoding="utf-8", timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertIn(path + message, result.stderr)
                self.assertNotIn("listening", result.stderr)


class Options(unittest.TestCase):
    def test_decimal_separator_follows_the_cli_rule(self):
        # One printable character, neither a digit nor a space: what the CLI
        # refuses stops the service from starting, with the CLI's words.
        for symbol in [" ", "abc", "", "5", "\t", ",,", "\u00a0", "\u200b"]:
            with self.subTest(symbol=symbol):
                cli = subprocess.run([CLI, "tag", "--decimal-separator", symbol], capture_output=True, text=True,
                                     encoding="utf-8", timeout=30)
                server = subprocess.run([SERVER, "--listen", "127.0.0.1:0", "--decimal-separator", symbol],
                                        capture_output=True, text=True, encoding="utf-8", timeout=30)
                self.assertEqual((cli.returncode, server.returncode), (2, 2))
                refusal = [line for line in cli.stderr.splitlines() if "decimal separator" in line]
                self.assertEqual(len(refusal), 1, cli.stderr)
                self.assertIn(refusal[0], server.stderr.splitlines())
                self.assertNotIn("listening", server.stderr)
        for symbol in ["\u00b7", "\u066b"]:
            with self.subTest(symbol=symbol):
                server = server_process.Server(SERVER, "--decimal-separator", symbol, "--quiet",
                                               "--state-dir", STATE.name)
                try:
                    status, _, body = server.request("POST", "/api/v1/quote", '{"product": "tag", "quantity": 7}')
                    self.assertEqual(status, 200)
                    self.assertEqual(json.loads(body)["price2"], "32" + symbol + "29")
                finally:
                    server.stop()


OFFER_ITEMS = [
    {"product": "label", "width": 289, "height": 343, "quantity": 10, "layouts": 2, "material": "photoluminescent",
     "laminate": True},
    {"product": "tape", "width": 50, "length": 25, "background": "image"},
    {"product": "tag", "quantity": 500, "image": True, "grommet": True},
    {"product": "stencil", "picture_width": 300, "picture_height": 200, "material": "pet"},
]


class Offers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Server("--max-batch-bytes", "65536")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def post(self, body):
        data = body if isinstance(body, bytes) else json.dumps(body, ensure_ascii=False).encode()
        return self.server.request("POST", "/api/v1/offer", data, {"Content-Type": "application/json"})

    def quote(self, order):
        return json.loads(self.server.request("POST", "/api/v1/quote", json.dumps(order))[2])

    def test_the_pdf_shows_every_item_as_its_quote_and_is_the_cli_offer(self):
        body = {"items": OFFER_ITEMS, "customer": "ООО «Ромашка»", "number": "КП-7/2026", "date": "2026-12-20"}
        status, headers, pdf = self.post(body)
        self.assertEqual((status, headers["Content-Type"]), (200, "application/pdf"))
        self.assertTrue(pdf.startswith(b"%PDF-"))
        self.assertEqual(headers["Content-Disposition"],
                         "attachment; filename=\"offer.pdf\"; filename*=UTF-8''%D0%9A%D0%9F-7%2F2026.pdf")
        offer_rows_match_quotes(self, pdf, [self.quote(item) for item in OFFER_ITEMS])
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "offer.pdf")
            subprocess.run([CLI, "offer", "--output", path, "--decimal-separator", SEPARATOR, "--customer",
                            body["customer"], "--number", body["number"], "--date", body["date"]],
                           input="\n".join(json.dumps(item) for item in OFFER_ITEMS).encode(), check=True,
                           capture_output=True)
            with open(path, "rb") as file:
                self.assertEqual(pdf_rows(pdf), pdf_rows(file.read()))

    def test_without_a_number_the_offer_takes_the_next_of_the_year(self):
        numbers = []
        for _ in range(3):
            status, headers, pdf = self.post({"items": [{"product": "tag"}], "date": "2031-05-04"})
            self.assertEqual(status, 200)
            number = re.search(r"filename\*=UTF-8''(.*)\.pdf$", headers["Content-Disposition"]).group(1)
            numbers.append(urllib.parse.unquote(number))
            self.assertIn("Коммерческое предложение № " + numbers[-1] + " от 04.05.2031", pdf_rows(pdf))
        # КП-YYYY-NNNN, one after another; a refused offer takes none.
        self.assertEqual(self.post({"items": [{"product": "tag", "width": 5}], "date": "2031-05-04"})[0], 422)
        status, headers, _ = self.post({"items": [{"product": "tag"}], "date": "2031-05-04"})
        numbers.append(urllib.parse.unquote(re.search(r"UTF-8''(.*)\.pdf$", headers["Content-Disposition"]).group(1)))
        first = int(numbers[0].rsplit("-", 1)[1])
        self.assertEqual(numbers, [f"КП-2031-{first + i:04d}" for i in range(4)])

    def test_the_buyer_as_an_object_prints_every_detail(self):
        buyer = {"name": "ООО «Ромашка»", "inn": "5023456783", "kpp": "502301001", "address": "Москва, ул. Цветочная, 2",
                 "contact": "Анна, +7 900 000-00-00"}
        status, _, pdf = self.post({"items": [{"product": "tag"}], "customer": buyer, "number": "КП-1"})
        self.assertEqual(status, 200)
        rows = pdf_rows(pdf)
        for line in ("Покупатель: ООО «Ромашка»", "ИНН 5023456783, КПП 502301001", "Адрес: Москва, ул. Цветочная, 2",
                     "Контактное лицо: Анна, +7 900 000-00-00"):
            self.assertIn(line, rows)

    def test_items_failing_their_checks_are_all_named_and_no_pdf_is_made(self):
        items = [{"product": "tag", "width": 5}, {"product": "label"}, {"product": "tape", "width": 5, "length": 0}]
        status, headers, body = self.post({"items": items})
        self.assertEqual((status, headers["Content-Type"]), (422, "application/json"))
        self.assertEqual(json.loads(body), {"errors": [
            {"item": 0, "messages": self.quote(items[0])["errors"]},
            {"item": 2, "messages": self.quote(items[2])["errors"]},
        ]})

    def test_the_report_of_every_failing_item_comes_whole_when_asked(self):
        items = [{"product": "tag", "width": 5}, {"product": "label"}, {"product": "tape", "width": 5, "length": 0}]
        data = json.dumps({"items": items}).encode()
        status, _, body = self.server.request("POST", "/api/v1/offer?report=1", data,
                                              {"Content-Type": "application/json"})
        self.assertEqual(status, 422)
        messages = self.quote(items[0])["errors"] + self.quote(items[2])["errors"]
        self.assertEqual(json.loads(body)["report"], "".join(m + "\r\n" for m in messages))

    def test_what_is_not_an_offer_is_refused(self):
        many = {"items": [{"product": "tag"}] * 1001}
        cases = [
            (b"", 400, "empty body"),
            (b"{\"items\": [", 400, "not JSON"),
            (b"[{\"product\": \"tag\"}]", 400, "expected an object"),
            ({"items": []}, 400, "items:"),
            ({"items": {"product": "tag"}}, 400, "items:"),
            ({"items": [{"product": "tag"}], "colour": "red"}, 400, "colour: unknown key"),
            ({"items": [{"product": "tag"}, {"product": "tag", "width": 1.5}]}, 400, "items[1]: width:"),
            ({"items": [{"product": "tag"}, 7]}, 400, "items[1]: not an order"),
            ({"items": [{"product": "tag", "breaks": True}]}, 400, "items[0]: breaks:"),
            (b"{\"items\": [{\"product\": \"tag\", \"width\": 1, \"width\": 200}]}", 400, "width: given more than once"),
            ({"items": [{"product": "tag"}], "customer": "a\nb"}, 400,
             "customer: must be one line without control characters"),
            ({"items": [{"product": "tag"}], "customer": "a\u0085b"}, 400,
             "customer: must be one line without control characters"),
            ({"items": [{"product": "tag"}], "customer": "я" * 301}, 400, "customer: must be at most 300 characters"),
            ({"items": [{"product": "tag"}], "customer": {"inn": "5023456780"}}, 400,
             "customer.inn: is not a ИНН: its control digits are wrong"),
            ({"items": [{"product": "tag"}], "customer": {"inn": "770123456703", "kpp": "770101001"}}, 400,
             "customer.kpp: must be empty beside a 12-digit ИНН: an entrepreneur has no КПП"),
            ({"items": [{"product": "tag"}], "customer": {"name": "ООО", "phone": "1"}}, 400,
             "customer.phone: unknown key"),
            ({"items": [{"product": "tag"}], "customer": {"name": 7}}, 400, "customer.name: expected a text"),
            ({"items": [{"product": "tag"}], "customer": ["ООО"]}, 400, "customer: expected a text (the name) or"),
            ({"items": [{"product": "tag"}], "number": "7" * 61}, 400, "number: must be at most 60 characters"),
            ({"items": [{"product": "tag"}], "number": ""}, 400, "number: must not be empty"),
            ({"items": [{"product": "tag"}], "number": "7\u00857"}, 400,
             "number: must be one line without control characters"),
            ({"items": [{"product": "tag"}], "number": 7}, 400, "number: expected a text"),
            ({"items": [{"product": "tag"}], "date": "2026-02-30"}, 400, "date: not a date"),
            (many, 400, "items: more than 1000"),
            (b"{\"items\": [" + b"{\"product\": \"tag\"}, " * 4000 + b"{}]}", 413, "longer than 65536"),
        ]
        for body, status, message in cases:
            with self.subTest(body=str(body)[:60]):
                got, headers, answer = self.post(body)
                self.assertEqual((got, headers["Content-Type"]), (status, "application/json"))
                self.assertIn(message, json.loads(answer)["error"])
        self.assertEqual(self.server.request("GET", "/api/v1/offer")[0], 405)


class Faults(unittest.TestCase):
    def test_a_fault_answers_a_request_id_and_only_the_log_names_its_cause(self):
        # The offers' numbers cannot be kept: the state folder would lie inside a file.
        with tempfile.TemporaryDirectory() as scratch:
            blocker = os.path.join(scratch, "a-file")
            open(blocker, "w").close()
            state = os.path.join(blocker, "state")
            server = server_process.Server(SERVER, "--state-dir", state)
            try:
                ids = []
                for path in ("/api/v1/offer", "/api/v1/offer?report=1"):
                    status, headers, body = server.request("POST", path, json.dumps({"items": [{"product": "tag"}]}),
                                                           {"Content-Type": "application/json"})
                    self.assertEqual((status, headers["Content-Type"]), (500, "application/json"))
                    answer = json.loads(body)
                    self.assertRegex(answer["request"], r"^[0-9a-f]{16}$")
                    self.assertEqual(answer, {"error": f"internal error (request {answer['request']})",
                                              "request": answer["request"]})
                    ids.append(answer["request"])
            finally:
                server.stop()
            self.assertNotEqual(ids[0], ids[1])
            for request in ids:
                logged = [line for line in server.log if request in line]
                self.assertEqual(len(logged), 1, server.log[-5:])
                self.assertRegex(logged[0], r"^127\.0\.0\.1 POST /api/v1/offer 500 [0-9.]+ ms request " + request +
                                 ": the offer could not be numbered: .*" + re.escape(blocker))


class Limits(unittest.TestCase):
    def test_batch_over_its_limit_is_413_and_the_service_goes_on(self):
        server = Server("--max-batch-bytes", "4096")
        try:
            line = b'{"product": "tag"}\n'
            status, _, body = server.request("POST", "/api/v1/batch", line * 500)
            self.assertEqual(status, 413)
            self.assertIn("error", json.loads(body))
            status, _, body = server.request("POST", "/api/v1/batch", line * 100)
            self.assertEqual((status, len(body.splitlines())), (200, 100))
        finally:
            self.assertEqual(server.stop(), 0)

    def test_a_slow_client_does_not_hold_the_only_worker(self):
        server = Server("--threads", "1", "--request-timeout", "1")
        try:
            slow = socket.create_connection(("127.0.0.1", server.port), timeout=10)
            slow.sendall(b"POST /api/v1/quote HTTP/1.1\r\n")
            silent = socket.create_connection(("127.0.0.1", server.port), timeout=10)  # sends nothing at all
            started = time.monotonic()
            closed_at = None
            for byte in b"Host: x\r\nContent-Length: 18\r\n\r\n":
                try:
                    slow.sendall(bytes([byte]))
                except OSError:
                    closed_at = time.monotonic()
                    break
                time.sleep(0.2)
            status, _, _ = server.request("GET", "/healthz")
            self.assertEqual(status, 200)
            self.assertLess(time.monotonic() - started, 6)
            if closed_at is None:
                slow.settimeout(5)
                try:
                    self.assertNotIn(b"200 OK", slow.recv(4096))
                except (ConnectionResetError, socket.timeout):
                    pass
            slow.close()
            silent.close()
        finally:
            self.assertEqual(server.stop(), 0)

    def test_connections_beyond_the_cap_get_503(self):
        server = Server("--max-connections", "3")
        try:
            idle = [socket.create_connection(("127.0.0.1", server.port), timeout=10) for _ in range(3)]
            time.sleep(0.3)
            answer = server.raw(b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertTrue(answer.startswith(b"HTTP/1.1 503 "), answer[:40])
            for sock in idle:
                sock.close()
            time.sleep(0.3)
            self.assertEqual(server.request("GET", "/healthz")[0], 200)
        finally:
            self.assertEqual(server.stop(), 0)

    def test_idle_keep_alive_connections_are_closed(self):
        server = Server("--idle-timeout", "0.5")
        try:
            connection = server.connection()
            connection.request("GET", "/healthz")
            connection.getresponse().read()
            time.sleep(1.5)
            sock = connection.sock
            sock.settimeout(2)
            self.assertEqual(sock.recv(10), b"")
            connection.close()
        finally:
            self.assertEqual(server.stop(), 0)

    def test_cors_only_for_the_named_origin(self):
        server = Server("--allow-origin", "https://shop.example")
        try:
            _, headers, _ = server.request("POST", "/api/v1/quote", b'{"product": "tag"}')
            self.assertEqual(headers["Access-Control-Allow-Origin"], "https://shop.example")
            status, headers, _ = server.request("OPTIONS", "/api/v1/quote")
            self.assertEqual(status, 204)
            self.assertIn("POST", headers["Access-Control-Allow-Methods"])
        finally:
            self.assertEqual(server.stop(), 0)

    def test_sigterm_finishes_the_request_in_flight(self):
        server = Server()
        lines = b'{"product": "label", "quantity": 77}\n' * 10000
        connection = server.connection()
        connection.request("POST", "/api/v1/batch", lines)
        response = connection.getresponse()
        first = response.read(1024)  # the answer is under way
        server.process.send_signal(signal.SIGTERM)
        rest = response.read()
        connection.close()
        self.assertEqual(len((first + rest).splitlines()), 10000)
        self.assertEqual(server.stop(terminate=False), 0)
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", server.port), timeout=2).close()


if __name__ == "__main__":
    SERVER, CLI = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
