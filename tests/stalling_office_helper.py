#!/usr/bin/python3
"""Stands in for office_automation.py and stalls where MARKCALC_TEST_STALL says:
"start-up": names an office it is starting (a sleeping process, whose number
goes to the file MARKCALC_TEST_OFFICE_PID), then never greets and ignores
SIGTERM, as a helper stuck inside LibreOffice would; a member ("TypeText"):
answers every other call and never that one."""

import json
import os
import signal
import subprocess
import sys
import time

stall = os.environ.get("MARKCALC_TEST_STALL", "")


def write(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


if stall == "start-up":
    office = subprocess.Popen(["sleep", "600"], start_new_session=True)
    with open(os.environ["MARKCALC_TEST_OFFICE_PID"], "w") as pid_file:
        pid_file.write(str(office.pid))
    write({"launched": office.pid})
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    time.sleep(600)

write({"ok": True, "value": {"object": 0}})
next_object = 1
for line in sys.stdin:
    request = json.loads(line)
    if request.get("member") == stall:
        time.sleep(600)
    if request.get("member") in ("Documents", "Add", "Selection"):
        write({"ok": True, "value": {"object": next_object}})
        next_object += 1
    else:
        write({"ok": True, "value": None})
