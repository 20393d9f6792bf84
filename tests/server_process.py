"""Starts markcalc-server on 127.0.0.1 and a port it picks itself, for the
tests that talk to it over real HTTP."""

import http.client
import re
import signal
import socket
import subprocess
import threading


class Server:
    """One markcalc-server process on 127.0.0.1 and a free port; its access
    log collected line by line."""

    def __init__(self, program, *arguments, env=None):
        self.process = subprocess.Popen(
            [program, "--listen", "127.0.0.1:0", *arguments],
            stderr=subprocess.PIPE, text=True, encoding="utf-8", errors="replace", env=env)
        first = self.process.stderr.readline()
        found = re.search(r"http://127\.0\.0\.1:(\d+)/", first)
        if not found:
            self.process.kill()
            raise RuntimeError("the server did not start: " + first)
        self.port = int(found.group(1))
        self.log = []
        self.reader = threading.Thread(target=self._read_log, daemon=True)
        self.reader.start()

    def _read_log(self):
        for line in self.process.stderr:
            self.log.append(line.rstrip("\n"))

    def connection(self, timeout=30):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None):
        connection = self.connection()
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def raw(self, data, timeout=10):
        """Sends raw bytes and reads until the server closes or times out."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as sock:
            sock.sendall(data)
            received = b""
            try:
                while chunk := sock.recv(65536):
                    received += chunk
            except (socket.timeout, ConnectionResetError):
                pass
            return received

    def stop(self, terminate=True):
        # A test that has sent SIGTERM itself waits for that one: a second
        # signal could land while the process is already exiting.
        if terminate:
            self.process.send_signal(signal.SIGTERM)
        status = self.process.wait(timeout=30)
        self.reader.join(timeout=5)
        self.process.stderr.close()
        return status
