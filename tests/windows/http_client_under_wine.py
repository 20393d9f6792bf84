#!/usr/bin/env python3
"""Runs http_client_under_wine.exe under Wine against tests/http_test_server.py
on this machine's loopback, with a second loopback port held closed for the
refused connection.

Usage: http_client_under_wine.py HTTP_TEST_SERVER_PY HTTP_CLIENT_UNDER_WINE_EXE (inside a Wine prefix)
"""

import socket
import subprocess
import sys


def main():
    server_script, program = sys.argv[1:3]
    server = subprocess.Popen([sys.executable, server_script], stdout=subprocess.PIPE, text=True)
    closed = socket.socket()  # bound, never listening: connections are refused
    try:
        closed.bind(("127.0.0.1", 0))
        port = server.stdout.readline().strip()
        run = subprocess.run(["wine", program, port, str(closed.getsockname()[1])],
                             capture_output=True, text=True, timeout=120)
        print(run.stdout, end="")
        print(run.stderr, end="", file=sys.stderr)
        return run.returncode
    finally:
        closed.close()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
