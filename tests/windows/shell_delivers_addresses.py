#!/usr/bin/env python3
"""Runs open_addresses.exe under Wine and checks that the order e-mail's
mailto address and the web address reach the Linux desktop intact.

Wine's shell hands both to winebrowser, which starts the desktop's mail
program (xdg-email) or browser (xdg-open) with the address as one argument.
Recording stand-ins for both come first on the PATH. winebrowser would try
/usr/bin/open (on Debian another name of the real xdg-open) before xdg-email,
so the prefix's WineBrowser settings name the two programs outright.

Usage: shell_delivers_addresses.py OPEN_ADDRESSES_EXE (inside a Wine prefix)
"""

import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

STAND_IN = """#!/bin/sh
printf '%s\\0' "$@" > "{folder}/{name}.$$"
"""


def set_wine_browser(program, value):
    subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", program, "/t", "REG_SZ",
                    "/d", value, "/f"], check=True, capture_output=True)


def main():
    program = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for name in ("xdg-email", "xdg-open"):
            stand_in = Path(folder, name)
            stand_in.write_text(STAND_IN.format(folder=folder, name=name))
            stand_in.chmod(0o755)
        set_wine_browser("Mailers", "xdg-email")
        set_wine_browser("Browsers", "xdg-open")

        run = subprocess.run(["wine", program], capture_output=True, check=False, timeout=120,
                             env=os.environ | {"PATH": folder + os.pathsep + os.environ["PATH"]})
        if run.returncode != 0:
            print(f"{program} exited with {run.returncode}: {run.stderr.decode(errors='replace')}")
            return 1
        mail, web = run.stdout.decode().splitlines()
        sent = {"xdg-email": mail, "xdg-open": web}

        # winebrowser starts the programs and returns; give them time to run.
        deadline = time.monotonic() + 60
        received = {}
        while time.monotonic() < deadline and len(received) < len(sent):
            for record in Path(folder).glob("xdg-*.*"):
                name = record.name.split(".")[0]
                arguments = record.read_bytes().split(b"\0")[:-1]
                if arguments:
                    received[name] = arguments
            time.sleep(0.2)

        for name, address in sent.items():
            print(f"{name} sent:     {address}")
            if name not in received:
                failures.append(f"{name} was never started")
                continue
            arguments = [argument.decode(errors="replace") for argument in received[name]]
            print(f"{name} received: {' | '.join(arguments)}")
            if len(arguments) != 1:
                failures.append(f"{name} received {len(arguments)} arguments instead of one")
            elif arguments[0] == address:
                print(f"{name}: intact")
            elif arguments[0] == address.replace(" ", "%20"):
                # Wine's winebrowser writes the address in its canonical URI
                # form, blanks as %20; every other byte (Cyrillic, %0d, the
                # escaped characters) must come through unchanged.
                print(f"{name}: intact but for Wine's blanks as %20")
            else:
                failures.append(f"{name} received another address")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
