#!/usr/bin/env python3
"""Runs markcalc-cli.exe under Wine and the Linux markcalc-cli on the same
input and requires the same bytes from both: the worked examples and
thousands of random orders as a JSON Lines batch (read from a file with a
Cyrillic name) and as a CSV batch, and single quotes as text and as JSON.

The Windows compiler, its C library and the console are where a figure or a
line end could silently change; nothing of that may show in the output.

Usage: same_figures.py LINUX_CLI WINDOWS_CLI [ORDERS_PER_PRODUCT]
(run it inside a Wine prefix: wine_prefix.sh run RECORD same_figures.py ...)
"""

import csv
import io
import json
import os
import random
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from cli_arithmetic_model import KNOWN, PRICERS, random_order  # noqa: E402

CSV_COLUMNS = ["product", "width", "height", "quantity", "layouts", "length", "picture_width", "picture_height",
               "material", "laminate", "background", "image", "grommet"]


def orders(per_product):
    rng = random.Random(20261215)
    lines = [dict(order) for order, _ in KNOWN]
    for product in PRICERS:
        lines += [{"product": product} | random_order(rng, product)[0] for _ in range(per_product)]
    return lines


def jsonl(lines):
    # Both line ends a batch accepts, mixed.
    return "".join(json.dumps(line, ensure_ascii=False) + ("\r\n" if i % 3 == 0 else "\n")
                   for i, line in enumerate(lines)).encode()


def csv_text(lines):
    buffer = io.StringIO()
    writer = csv.writer(buffer, lineterminator="\r\n")
    writer.writerow(CSV_COLUMNS)
    for line in lines:
        writer.writerow([str(line[key]).lower() if isinstance(line.get(key), bool) else line.get(key, "")
                         for key in CSV_COLUMNS])
    return buffer.getvalue().encode()


def first_difference(linux, windows):
    for number, (a, b) in enumerate(zip(linux.split(b"\n"), windows.split(b"\n")), 1):
        if a != b:
            return (f"line {number}:\n    linux:   {a.decode(errors='backslashreplace')!r}\n"
                    f"    windows: {b.decode(errors='backslashreplace')!r}")
    return f"lengths differ: linux {len(linux)} bytes, windows {len(windows)} bytes"


class Runs:
    def __init__(self, linux_cli, windows_cli, folder):
        self.linux_cli, self.windows_cli, self.folder = linux_cli, windows_cli, folder
        self.failures = []
        self.compared = 0

    def run(self, command, stdin, environment):
        result = subprocess.run(command, input=stdin, capture_output=True, cwd=self.folder, check=False,
                                env=os.environ | environment, timeout=600)
        return result.returncode, result.stdout, result.stderr

    def compare(self, what, arguments, stdin=b"", linux_arguments=None, windows_environment=None):
        """Runs both programs with `arguments`, or the Linux one with
        `linux_arguments` where the two are told a setting differently."""
        linux = self.run([self.linux_cli] + (linux_arguments or arguments), stdin, {})
        windows = self.run(["wine", self.windows_cli] + arguments, stdin, windows_environment or {})
        self.compared += 1
        for name, a, b in zip(("exit status", "standard output", "standard error"), linux, windows):
            if a != b:
                detail = first_difference(a, b) if isinstance(a, bytes) else f"linux {a}, windows {b}"
                self.failures.append(f"{what}: {name} differs; {detail}")
        return linux


def main():
    linux_cli, windows_cli = sys.argv[1], sys.argv[2]
    per_product = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    if not Path(linux_cli).is_file():
        print(f"{linux_cli} is missing: build the release preset first")
        return 1
    lines = orders(per_product)
    with tempfile.TemporaryDirectory() as folder:
        runs = Runs(linux_cli, windows_cli, folder)

        # JSON Lines from a file named in Cyrillic (the name passes through
        # Wine's command line and the program's UTF-16 file opening).
        Path(folder, "заказы.jsonl").write_bytes(jsonl(lines))
        code, output, _ = runs.compare("JSON Lines batch", ["batch", "заказы.jsonl", "--decimal-separator", ","])
        answers = output.count(b"\n")
        if code != 0 or answers != len(lines):
            runs.failures.append(f"JSON Lines batch: exit {code}, {answers} lines for {len(lines)} orders")
        runs.compare("JSON Lines batch on standard input", ["batch"], stdin=jsonl(lines[:200]))
        runs.compare("CSV batch", ["batch", "--format", "csv", "--decimal-separator", ","], stdin=csv_text(lines))

        # Single quotes: the text and the JSON output, with the decimal
        # symbol of the environment (a point here), an order failing its
        # checks and a usage error.
        singles = lines[:len(KNOWN)] + random.Random(7).sample(lines, 8)
        singles.append({"product": "tag", "width": 5, "height": "9", "quantity": 0})
        for line in singles:
            arguments = [line["product"]]
            for key, value in line.items():
                if key == "product":
                    continue
                option = "--" + key.replace("_", "-")
                if isinstance(value, bool):
                    arguments += [option + "=" + str(value).lower()]
                else:
                    arguments += [option, str(value)]
            runs.compare(" ".join(arguments), arguments)
            runs.compare(" ".join(arguments) + " --json", arguments + ["--json"])
        runs.compare("usage error", ["tag", "--width", "1x"])

        # Without --decimal-separator the Windows program takes the symbol of
        # the user's regional settings: Russian ones (Wine takes them from
        # the Unix locale's name) give a comma.
        runs.compare("decimal symbol of Russian regional settings", ["label"],
                     linux_arguments=["label", "--decimal-separator", ","], windows_environment={"LC_ALL": "ru_RU.UTF-8"})
        print(f"{len(lines)} orders; {runs.compared} runs of each program compared")
        for failure in runs.failures:
            print(failure)
        return 1 if runs.failures else 0


if __name__ == "__main__":
    sys.exit(main())
