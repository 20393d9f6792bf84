#!/usr/bin/env python3
"""Runs `markcalc-cli.exe offer` under Wine and the Linux `markcalc-cli offer`
on the same orders and requires the same document from both: the text
pdftotext reads from each (laid out as on the page) is the same, page for
page, and qpdf finds the Windows file sound. The cases: a few mixed orders
with a buyer, a thousand orders (many pages), and every text of the buyer
and the notice at its longest, with the seller's details from a price file.

Usage: same_offer.py LINUX_CLI WINDOWS_CLI
(run it inside a Wine prefix: wine_prefix.sh run RECORD same_offer.py ...)
"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

FEW = [
    {"product": "label", "width": 289, "height": 343, "quantity": 10, "layouts": 2, "material": 2, "laminate": True},
    {"product": "tape", "length": 25},
    {"product": "tag", "quantity": 500, "image": True, "grommet": True},
    {"product": "stencil"},
]


def words(stem, characters):
    """Numbered words, `characters` long in all."""
    text = " ".join(f"{stem}{n}" for n in range(1, characters))
    return text[:characters].rstrip()


LONGEST = ["--customer", words("покупатель", 300), "--customer-address", words("адрес", 300),
           "--customer-contact", words("контакт", 300)]
PRICES = f"""[shop]
name = "ООО «Маркировка»"
inn = "7700000009"
signatory_position = "Генеральный директор"
signatory_name = "Иванов И. И."
[offer]
vat = "added"
notice = "{words("примечание", 2000)}"
"""

CASES = [
    ("four orders", FEW, ["--customer", "ООО «Ромашка»", "--customer-inn", "7707083893"]),
    ("a thousand orders", [FEW[n % 4] for n in range(1000)], []),
    ("the longest texts", FEW, LONGEST + ["--prices", "prices.toml"]),
]


def text_of(pdf):
    return subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True, check=True).stdout


def main():
    linux_cli, windows_cli = sys.argv[1], sys.argv[2]
    if not Path(linux_cli).is_file():
        print(f"{linux_cli} is missing: build the release preset first")
        return 1
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        Path(folder, "prices.toml").write_text(PRICES)
        for name, orders, options in CASES:
            Path(folder, "заказы.jsonl").write_text("".join(json.dumps(o, ensure_ascii=False) + "\n" for o in orders))
            arguments = ["offer", "заказы.jsonl", "--number", "КП-7", "--date", "2026-12-25",
                         "--decimal-separator", ","] + options
            runs = {}
            for system, command in (("linux", [linux_cli]), ("windows", ["wine", windows_cli])):
                output = f"{system}.pdf"
                run = subprocess.run(command + arguments + ["--output", output], cwd=folder, capture_output=True,
                                     timeout=600, check=False)
                if run.returncode != 0:
                    failures.append(f"{name}: {system} exit {run.returncode}: {run.stderr.decode(errors='replace')}")
                    break
                runs[system] = Path(folder, output)
            else:
                linux, windows = text_of(runs["linux"]), text_of(runs["windows"])
                if linux != windows or not linux.strip():
                    failures.append(f"{name}: the texts differ ({len(linux)} and {len(windows)} bytes)")
                check = subprocess.run(["qpdf", "--check", str(runs["windows"])], capture_output=True, check=False)
                if check.returncode != 0:
                    failures.append(f"{name}: qpdf --check: {check.stdout.decode(errors='replace')}")
                pages = linux.count(b"\f")
                same = runs["linux"].read_bytes() == runs["windows"].read_bytes()
                print(f"{name}: {pages} pages, {runs['windows'].stat().st_size} bytes, "
                      f"byte for byte {'the same' if same else 'different'}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
