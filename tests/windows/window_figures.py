#!/usr/bin/env python3
"""The native Windows window shows the Linux quoter's figures and memo: the
worked examples and random orders are typed, picked and ticked into the
window under Wine (win32_window_under_wine ORDERS OUT) and quoted by the Linux
markcalc-cli as a batch; the four figures and the memo must be equal, and an
order the quoter refuses shows the same messages in the memo.

Usage: window_figures.py LINUX_CLI DRIVER [ORDERS_PER_PRODUCT]
(run it inside a Wine prefix with a display: xvfb-run wine_prefix.sh run ...)
"""

import json
import random
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent))
from cli_arithmetic_model import KNOWN, random_orders  # noqa: E402

FIGURES = ["price1", "price2", "price3", "weight", "memo"]


def main():
    linux_cli, driver = sys.argv[1], sys.argv[2]
    per_product = int(sys.argv[3]) if len(sys.argv) > 3 else 25
    lines, orders = random_orders(random.Random(20261216), per_product, [order for order, _ in KNOWN])
    with tempfile.TemporaryDirectory() as folder:
        folder = Path(folder)
        (folder / "orders.jsonl").write_text("".join(json.dumps(order, ensure_ascii=False) + "\n" for order in orders))
        batch = subprocess.run([linux_cli, "batch", "--decimal-separator", ",", "-"],
                               input="".join(json.dumps(line, ensure_ascii=False) + "\n" for line in lines),
                               capture_output=True, text=True, check=True)
        expected = [json.loads(line) for line in batch.stdout.splitlines()]
        subprocess.run(["wine", driver, str(folder / "orders.jsonl"), str(folder / "shown.jsonl")], check=True,
                       timeout=600)
        shown = [json.loads(line) for line in (folder / "shown.jsonl").read_text(encoding="utf-8").splitlines()]
    if len(shown) != len(orders):
        print(f"the window answered {len(shown)} of {len(orders)} orders")
        return 1
    failures = 0
    for order, linux, window in zip(orders, expected, shown):
        if "errors" in linux:
            # A refused order: its messages in the memo, one a line.
            if window["memo"] != "".join(message + "\r\n" for message in linux["errors"]):
                failures += 1
                print(f"{order}: refusal\n    linux:   {linux['errors']!r}\n    windows: {window['memo']!r}")
            continue
        for key in FIGURES:
            if linux.get(key) != window.get(key):
                failures += 1
                print(f"{order}: {key}\n    linux:   {linux.get(key)!r}\n    windows: {window.get(key)!r}")
                break
    print(f"{len(orders)} orders, {failures} differ")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
