#!/usr/bin/env python3
"""markcalc-cli offer as a shell user runs it: the PDF's text (pdftotext) holds
the same figures as the batch quotes of the same lines; a bad line refuses the
offer without a file.

Usage: cli_offer_test.py MARKCALC_CLI
"""

import json
import os
import random
import stat
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal

CLI = None
# Offers numbered by the tests count in a state folder of their own, never the user's.
STATE = tempfile.TemporaryDirectory()

ORDERS = [
    {"product": "label", "width": 289, "height": 343, "quantity": 10, "layouts": 2,
     "material": "photoluminescent", "laminate": True},
    {"product": "tape", "width": 50, "length": 25, "background": "image"},
    {"product": "tag", "quantity": 500, "image": True, "grommet": True},
    {"product": "stencil", "picture_width": 300, "picture_height": 200, "material": "pet"},
]

CSV = ("product,width,height,quantity,layouts,material,laminate,length,background,image,grommet,picture_width,"
       "picture_height\r\n"
       "label,289,343,10,2,photoluminescent,true,,,,,,\r\n"
       "tape,50,,,,,,25,image,,,,\r\n"
       "tag,,,500,,,,,,1,1,,\r\n"
       "stencil,,,,,pet,,,,,,300,200\r\n")


def run(arguments, stdin="", env=None):
    """Arguments are texts, or bytes passed as they are."""
    environment = dict(os.environ)
    environment["XDG_STATE_HOME"] = STATE.name
    environment.update(env or {})
    return subprocess.run([CLI] + arguments, input=stdin.encode(), capture_output=True, env=environment,
                          timeout=120)


def pdf_text(path):
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, check=True).stdout.decode()


def words(text):
    return " ".join(text.split())


def amount(text):
    return Decimal(text.replace(",", "."))


def money(value):
    """An amount as the document writes it, blanks for its no-break spaces: "23 409,58"."""
    whole, kopecks = f"{value:.2f}".split(".")
    return f"{int(whole):,}".replace(",", " ") + "," + kopecks


def vat_of(value, rate, included):
    """VAT in whole kopecks, halves away from zero."""
    share = value * rate / (100 + rate) if included else value * rate / 100
    return share.quantize(Decimal("0.01"), rounding="ROUND_HALF_UP")


class OfferCommand(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def path(self, name):
        return os.path.join(self.folder.name, name)

    def batch_quotes(self, orders):
        done = run(["batch", "--decimal-separator", ","], "".join(json.dumps(o) + "\n" for o in orders))
        self.assertEqual(done.returncode, 0, done.stderr)
        return [json.loads(line) for line in done.stdout.decode().splitlines()]

    def test_the_offer_of_a_batch_holds_the_batch_quotes_and_their_total(self):
        quotes = self.batch_quotes(ORDERS)
        jsonl = self.path("orders.jsonl")
        with open(jsonl, "w", encoding="utf-8") as file:
            file.write("".join(json.dumps(o) + "\n" for o in ORDERS))
        csv = self.path("orders.csv")
        with open(csv, "w", encoding="utf-8", newline="") as file:
            file.write(CSV)
        for source, arguments in ((jsonl, []), (csv, ["--format", "csv"])):
            with self.subTest(source=os.path.basename(source)):
                pdf = self.path("КП заказ.pdf")
                done = run(["offer", source, *arguments, "--output", pdf, "--number", "КП-7", "--date",
                            "2026-12-25", "--customer", "ООО \"Ромашка\"", "--decimal-separator", ",", "--json"])
                self.assertEqual(done.returncode, 0, done.stderr)
                # The built-in seller has neither: the offer goes, and says so.
                self.assertEqual(done.stderr.decode(),
                                 "offer: the seller's name ([shop] name) is not set: the offer goes without it\n"
                                 "offer: the seller's ИНН ([shop] inn) is not set: the offer goes without it\n")
                figures = json.loads(done.stdout)
                text = words(pdf_text(pdf))

                # The document's arithmetic: each row quantity × the wholesale unit price, the total their sum.
                sums = [Decimal(item["quantity"]) * amount(q["price2"]) for item, q in zip(figures["items"], quotes)]
                total = sum(sums)
                vat = sum(vat_of(row, 22, True) for row in sums)  # per row, as accounting programs do
                weight = sum(amount(q["weight"]) for q in quotes)
                self.assertEqual(amount(figures["total"]), total)
                self.assertEqual(amount(figures["vat"]), vat)
                self.assertEqual(amount(figures["weight"]), weight)
                self.assertEqual(figures["valid_until"], "2027-01-04")
                self.assertEqual(figures["file"], pdf)
                for item, quote, row in zip(figures["items"], quotes, sums):
                    self.assertEqual((item["summary"], item["price"], amount(item["sum"]), item["weight"]),
                                     (quote["summary"], quote["price2"], row, quote["weight"]))
                    # Within half a kopeck a unit of the calculator's own total.
                    self.assertLessEqual(abs(row - amount(quote["price3"])),
                                         Decimal("0.005") * Decimal(item["quantity"]))
                for piece in ("Коммерческое предложение № КП-7 от 25.12.2026", "Покупатель: ООО \"Ромашка\"",
                              "Итого: " + money(total) + " руб.", "в т.ч. НДС 22 %: " + money(vat) + " руб.",
                              "Общий вес: " + figures["weight"] + " кг", "Предложение действительно до 04.01.2027"):
                    self.assertIn(piece, text)
                for quote, row in zip(quotes, sums):
                    self.assertIn(words(quote["summary"])[:25], text)
                    self.assertIn(money(amount(quote["price2"])), text)
                    self.assertIn(money(row), text)

    def test_the_price_list_in_force_gives_the_prices_the_seller_and_the_terms(self):
        price_file = self.path("prices.toml")
        with open(price_file, "w", encoding="utf-8") as file:
            file.write('[tag]\norder_fee = 300\n'
                       '[shop]\nname = "ООО \\"Метки и знаки\\""\ninn = "7701234560"\nemail = ""\n'
                       '[offer]\nvat = "added"\nvat_rate_percent = 5\nvalid_days = 30\nnumber_prefix = "МЗ-"\n')
        configured = self.path("config")
        os.makedirs(os.path.join(configured, "markcalc"))
        os.replace(price_file, os.path.join(configured, "markcalc", "prices.toml"))
        price_file = os.path.join(configured, "markcalc", "prices.toml")
        isolated = {"XDG_CONFIG_HOME": self.path("nothing"), "XDG_CONFIG_DIRS": self.path("nothing")}
        orders = "".join(json.dumps(o) + "\n" for o in ORDERS)
        done = run(["batch", "--decimal-separator", ",", "--prices", price_file], orders)
        self.assertEqual(done.returncode, 0, done.stderr)
        quotes = [json.loads(line) for line in done.stdout.decode().splitlines()]

        # Given with --prices, then found in the user's configuration folder.
        for arguments, env in ((["--prices", price_file], isolated), ([], {"XDG_CONFIG_HOME": configured})):
            with self.subTest(arguments=arguments):
                pdf = self.path("offer.pdf")
                done = run(["offer", "-", "--output", pdf, "--date", "2026-12-15", "--decimal-separator", ",",
                            "--json", *arguments], orders, {**env, "XDG_STATE_HOME": self.path("state")})
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(done.stderr.decode(), "prices: " + price_file + "\n")
                figures = json.loads(done.stdout)
                sums = [Decimal(item["quantity"]) * amount(q["price2"]) for item, q in zip(figures["items"], quotes)]
                total = sum(sums)
                vat = sum(vat_of(row, 5, False) for row in sums)
                self.assertEqual([amount(item["sum"]) for item in figures["items"]], sums)
                self.assertEqual(amount(figures["total"]), total)
                self.assertEqual((figures["vat_mode"], figures["vat_rate_percent"]), ("added", 5))
                self.assertEqual(amount(figures["vat"]), vat)
                self.assertEqual(amount(figures["total_with_vat"]), total + vat)
                self.assertEqual(figures["valid_until"], "2027-01-14")
                self.assertRegex(figures["number"], r"^МЗ-2026-\d{4}$")
                text = words(pdf_text(pdf))
                for piece in ("Поставщик: ООО \"Метки и знаки\"", "ИНН 7701234560",
                              "Коммерческое предложение № " + figures["number"],
                              "Итого без НДС: " + money(total) + " руб.", "НДС 5 %: " + money(vat) + " руб.",
                              "Всего с НДС: " + money(total + vat) + " руб.",
                              "Предложение действительно до 14.01.2027"):
                    self.assertIn(piece, text)
                self.assertNotIn("в т.ч. НДС", text)
                self.assertNotIn("@", text)  # the list's empty e-mail replaces the built-in one

        done = run(["offer", "-", "--json"], orders, isolated)
        self.assertEqual(json.loads(done.stdout)["vat_mode"], "included")  # no list: the built-in terms

    def test_a_refused_price_list_writes_no_offer(self):
        price_file = self.path("prices.toml")
        with open(price_file, "w", encoding="utf-8") as file:
            file.write("[offer]\nvalid_days = 0\n")
        pdf = self.path("offer.pdf")
        done = run(["offer", "-", "--output", pdf, "--prices", price_file], json.dumps(ORDERS[2]) + "\n")
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, b"")
        self.assertIn(price_file + ":2: offer.valid_days: must be from 1 to 3650 (days)\n", done.stderr.decode())
        self.assertEqual(os.listdir(self.folder.name), ["prices.toml"])

    def test_a_bad_line_refuses_the_offer_with_every_bad_line(self):
        lines = [ORDERS[0], {"product": "tag", "width": 5, "quantity": 0}, ORDERS[1], "not json",
                 {"product": "label", "colour": "red"}]
        source = "".join((json.dumps(line) if isinstance(line, dict) else line) + "\n" for line in lines)
        pdf = self.path("offer.pdf")
        done = run(["offer", "-", "--output", pdf], source)
        self.assertEqual(done.returncode, 1)
        errors = done.stderr.decode()
        self.assertIn("line 2: Ширина бирки не должна быть менее 10мм\n", errors)
        self.assertIn("line 2: Укажите количество бирок\n", errors)
        self.assertIn("line 4: not JSON", errors)
        self.assertIn("line 5: colour", errors)
        self.assertNotRegex(errors, "(?m)^line [13]:")
        self.assertFalse(os.path.exists(pdf))
        self.assertEqual(os.listdir(self.folder.name), [])

        done = run(["offer", "--json"], source)
        self.assertEqual(done.returncode, 1)
        self.assertEqual([e["line"] for e in json.loads(done.stdout)["errors"]], [2, 4, 5])

    def test_every_row_multiplies_out_and_the_total_is_their_sum(self):
        """Forty mixed orders under C.UTF-8 (the decimal point): each row's sum is its quantity times its
        price to the kopeck, "Итого" the sum of the rows, the VAT the sum of the rows' VAT."""
        rng = random.Random(7)
        orders = []
        for _ in range(40):
            product = rng.choice(["label", "tape", "tag"])
            if product == "label":
                orders.append({"product": "label", "width": rng.randint(20, 300), "height": rng.randint(20, 300),
                               "quantity": rng.choice([7, 33, 500, 1234])})
            elif product == "tape":
                orders.append({"product": "tape", "width": rng.choice([30, 50, 75]), "length": rng.randint(3, 900)})
            else:
                orders.append({"product": "tag", "width": rng.randint(20, 150), "height": rng.randint(20, 150),
                               "quantity": rng.choice([3, 77, 500, 999])})
        source = "".join(json.dumps(o) + "\n" for o in orders)
        for vat_by in ("row", "total"):
            with self.subTest(vat_by=vat_by):
                prices = self.path("prices.toml")
                with open(prices, "w", encoding="utf-8") as file:
                    file.write(f'[offer]\nvat_by = "{vat_by}"\n')
                done = run(["offer", "--json", "--prices", prices], source, {"LC_ALL": "C.UTF-8"})
                self.assertEqual(done.returncode, 0, done.stderr)
                figures = json.loads(done.stdout)
                self.assertIsNone(figures["number"])  # --json alone takes no number
                rows = [amount(item["sum"]) for item in figures["items"]]
                for item in figures["items"]:
                    self.assertEqual(amount(item["sum"]), Decimal(item["quantity"]) * amount(item["price"]), item)
                self.assertEqual(amount(figures["total"]), sum(rows))
                if vat_by == "row":
                    self.assertEqual(amount(figures["vat"]), sum(vat_of(row, 22, True) for row in rows))
                    self.assertEqual(amount(figures["vat"]), sum(amount(item["vat"]) for item in figures["items"]))
                else:
                    self.assertEqual(amount(figures["vat"]), vat_of(sum(rows), 22, True))
                    self.assertNotIn("vat", figures["items"][0])

    def test_numbers_follow_one_another_and_a_given_one_is_checked(self):
        state = {"XDG_STATE_HOME": self.path("state")}
        order = json.dumps(ORDERS[2]) + "\n"
        numbers = []
        for name in ("first.pdf", "second.pdf"):
            done = run(["offer", "--output", self.path(name), "--date", "2030-03-01", "--json"], order, state)
            self.assertEqual(done.returncode, 0, done.stderr)
            numbers.append(json.loads(done.stdout)["number"])
        self.assertEqual(numbers, ["КП-2030-0001", "КП-2030-0002"])
        with open(os.path.join(self.path("state"), "markcalc", "offer-numbers"), encoding="utf-8") as file:
            self.assertEqual(file.read(), "2030 2\n")
        for arguments, message in (
                (["--number", ""], "offer: --number: must not be empty"),
                (["--number", "КП\u00851"], "offer: --number: must be one line without control characters"),
                (["--customer", "ООО\tРомашка"], "offer: --customer: must be one line without control characters"),
                (["--customer-inn", "5023456780"], "offer: --customer-inn: is not a ИНН"),
                (["--customer-kpp", "12345"], "offer: --customer-kpp: must be 9 digits"),
                (["--customer-inn", "0000000000"], "offer: --customer-inn: is not a ИНН: it is all zeros"),
                (["--customer-kpp", "000000000"], "offer: --customer-kpp: is not a КПП: it is all zeros"),
                (["--customer-inn", "770123456703", "--customer-kpp", "770101001"],
                 "offer: --customer-kpp: must be empty beside a 12-digit ИНН: an entrepreneur has no КПП"),
                (["--customer-address", "я" * 301], "offer: --customer-address: must be at most 300 characters")):
            with self.subTest(arguments=arguments):
                done = run(["offer", "--output", self.path("refused.pdf"), *arguments], order, state)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr.decode())
                self.assertFalse(os.path.exists(self.path("refused.pdf")))

    def test_text_options_that_are_not_utf8_are_refused_by_name_before_any_work(self):
        state = {"XDG_STATE_HOME": self.path("state")}
        order = json.dumps(ORDERS[2]) + "\n"
        done = run(["offer", "--output", self.path("first.pdf")], order, state)
        self.assertEqual(done.returncode, 0, done.stderr)
        numbers = os.path.join(self.path("state"), "markcalc", "offer-numbers")
        with open(numbers, encoding="utf-8") as file:
            counted = file.read()
        not_utf8 = {
            "stray continuation bytes": b"\x80" * 131000,
            "a lead byte alone": "ООО ".encode() + b"\xd0",
            "an overlong slash": b"a\xc0\xafb",
            "a surrogate": b"\xed\xa0\x80",
            "past U+10FFFF": b"\xf4\x90\x80\x80",
            "Latin-1": "Café".encode("latin-1"),
        }
        for option in ("--customer", "--customer-inn", "--customer-kpp", "--customer-address", "--customer-contact",
                       "--number"):
            for name, value in not_utf8.items():
                with self.subTest(option=option, value=name):
                    # Told before the input is looked at: this one is missing.
                    done = run(["offer", "--output", self.path("refused.pdf"), option.encode() + b"=" + value,
                                self.path("missing.jsonl")], order, state)
                    self.assertEqual((done.returncode, done.stdout), (2, b""))
                    self.assertEqual(done.stderr.decode().splitlines()[0], option + ": not UTF-8 text")
                    self.assertFalse(os.path.exists(self.path("refused.pdf")))
        with open(numbers, encoding="utf-8") as file:
            self.assertEqual(file.read(), counted)  # no number taken
        done = run(["tag", "--material", b"\xff", "--json"])
        self.assertEqual((done.returncode, done.stderr.decode().splitlines()[0]), (2, "--material: not UTF-8 text"))

    def test_a_validity_past_the_year_9999_is_refused(self):
        price_file = self.path("prices.toml")
        with open(price_file, "w", encoding="utf-8") as file:
            file.write("[offer]\nvalid_days = 3650\n")
        order = json.dumps(ORDERS[2]) + "\n"
        done = run(["offer", "--json", "--prices", price_file, "--date", "9990-01-01"], order)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout)["valid_until"], "9999-12-30")
        done = run(["offer", "--output", self.path("late.pdf"), "--prices", price_file, "--date", "9999-12-31"], order,
                   {"XDG_STATE_HOME": self.path("state")})
        self.assertEqual(done.returncode, 1)
        self.assertIn("the offer of 9999-12-31 would be valid until after 9999-12-31 (3650 days)",
                      done.stderr.decode())
        self.assertNotIn("10009", done.stderr.decode())
        self.assertFalse(os.path.exists(self.path("late.pdf")))
        self.assertFalse(os.path.exists(self.path("state")))  # no number taken

    def test_a_counts_file_that_cannot_be_trusted_takes_no_number(self):
        state = self.path("state")
        numbers = os.path.join(state, "markcalc", "offer-numbers")
        order = json.dumps(ORDERS[2]) + "\n"
        os.makedirs(os.path.dirname(numbers))
        with open(self.path("shared"), "w") as file:
            file.write("2030 100\n")
        cases = [
            ("a FIFO", lambda: os.mkfifo(numbers), "not read: it is a FIFO"),
            ("a link to /dev/zero", lambda: os.symlink("/dev/zero", numbers), "not read: it is a symbolic link"),
            ("a link to a shared file", lambda: os.symlink(self.path("shared"), numbers),
             "not read: it is a symbolic link"),
            ("a count of 2**64 - 1", lambda: open(numbers, "w").write("2030 18446744073709551615\n"),
             "offer-numbers:1: damaged: a count of 18446744073709551615 is past 99999999"),
            ("a year of five digits", lambda: open(numbers, "w").write("10001 1\n"),
             "offer-numbers:1: damaged: the year 10001 is outside 1000 to 9999"),
        ]
        for name, make, reason in cases:
            with self.subTest(name):
                if os.path.lexists(numbers):
                    os.remove(numbers)
                make()
                done = run(["offer", "--output", self.path("offer.pdf"), "--date", "2030-03-01"], order,
                           {"XDG_STATE_HOME": state})
                self.assertEqual(done.returncode, 2)
                self.assertIn("cannot number the offer: " + numbers, done.stderr.decode())
                self.assertIn(reason, done.stderr.decode())
                self.assertFalse(os.path.exists(self.path("offer.pdf")))
        with open(self.path("shared")) as file:
            self.assertEqual(file.read(), "2030 100\n")

    def test_the_buyers_details_and_no_descriptions(self):
        done = run(["offer", "--output", self.path("offer.pdf"), "--number", "КП-9", "--customer", "ООО «Ромашка»",
                    "--customer-inn", "5023456783", "--customer-kpp", "502301001", "--customer-address", "Тула",
                    "--customer-contact", "Анна", "--no-descriptions"], json.dumps(ORDERS[2]) + "\n")
        self.assertEqual(done.returncode, 0, done.stderr)
        text = words(pdf_text(self.path("offer.pdf")))
        for piece in ("Покупатель: ООО «Ромашка»", "ИНН 5023456783, КПП 502301001", "Адрес: Тула",
                      "Контактное лицо: Анна"):
            self.assertIn(piece, text)
        self.assertNotIn("Описание", text)
        self.assertNotIn("ПЛАСТИК ПВХ", text)

    def test_more_orders_than_an_offer_holds_are_refused(self):
        source = (json.dumps({"product": "tag"}) + "\n") * 1001
        done = run(["offer", "--json"], source)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(json.loads(done.stdout)["errors"],
                         [{"line": 1001, "messages": ["more than 1000 orders: an offer holds at most 1000"]}])

    def test_output_is_a_new_name_or_a_regular_file(self):
        order = json.dumps(ORDERS[2]) + "\n"
        private = self.path("private.pdf")
        with open(private, "w") as file:
            file.write("old")
        os.chmod(private, 0o600)
        os.symlink(private, self.path("link.pdf"))
        done = run(["offer", "--output", self.path("link.pdf"), "--number", "КП-1"], order)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertTrue(os.path.islink(self.path("link.pdf")))
        self.assertEqual(stat.S_IMODE(os.stat(private).st_mode), 0o600)
        with open(private, "rb") as file:
            self.assertTrue(file.read().startswith(b"%PDF-"))

        os.mkfifo(self.path("fifo.pdf"))
        for path, reason in ((self.path("fifo.pdf"), "it is a FIFO"), ("/dev/null", "it is a device"),
                             (self.folder.name, "it is a directory")):
            with self.subTest(path=path):
                done = run(["offer", "--output", path, "--number", "КП-1"], order)
                self.assertEqual(done.returncode, 2)
                self.assertIn(reason, done.stderr.decode())
        self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo.pdf")).st_mode))

    def test_figures_that_cannot_be_written_leave_the_pdf_and_say_so(self):
        pdf = self.path("offer.pdf")
        with open("/dev/full", "w") as full:
            done = subprocess.run([CLI, "offer", "--output", pdf, "--number", "КП-5", "--json"],
                                  input=(json.dumps(ORDERS[2]) + "\n").encode(), stdout=full,
                                  stderr=subprocess.PIPE, env={**os.environ, "XDG_STATE_HOME": STATE.name},
                                  timeout=120)
        self.assertEqual(done.returncode, 2)
        self.assertIn("the offer КП-5 is written to " + pdf, done.stderr.decode())
        self.assertTrue(os.path.exists(pdf))

    def test_usage_errors(self):
        for arguments in (["offer", "-"], ["offer", "--json", "--date", "2026-02-30"],
                          ["offer", "--json", "--format", "xml"]):
            with self.subTest(arguments=arguments):
                done = run(arguments, json.dumps(ORDERS[2]) + "\n")
                self.assertEqual(done.returncode, 2, done.stderr)
        # An input that cannot be read is told with the system's reason.
        unreadable = self.path("unreadable.jsonl")
        with open(unreadable, "w") as file:
            file.write(json.dumps(ORDERS[2]) + "\n")
        os.chmod(unreadable, 0)
        inputs = [(self.path("missing.jsonl"), "No such file or directory"),
                  (os.path.join(unreadable, "orders.jsonl"), "Not a directory"),
                  (self.folder.name, "it is a directory")]
        if os.geteuid() != 0:  # root reads it all the same
            inputs.append((unreadable, "Permission denied"))
        for command in ("offer", "batch"):
            for path, reason in inputs:
                with self.subTest(command=command, path=path):
                    done = run([command, path, "--json"] if command == "offer" else [command, path])
                    self.assertEqual((done.returncode, done.stdout), (2, b""))
                    self.assertEqual(done.stderr.decode(), f"cannot read {path}: {reason}\n")
        done = run(["offer", "--output", os.path.join(self.folder.name, "no", "such", "folder.pdf")],
                   json.dumps(ORDERS[2]) + "\n")
        self.assertEqual(done.returncode, 2)
        self.assertIn("folder.pdf", done.stderr.decode())
        done = run(["offer", "--json"], "")
        self.assertEqual(done.returncode, 1)


if __name__ == "__main__":
    CLI = sys.argv.pop(1)
    unittest.main(verbosity=2)
