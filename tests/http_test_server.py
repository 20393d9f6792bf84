#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the tests of markcalc's HTTP clients
(libcurl on Linux, WinHTTP under Wine). It prints its port on the first line
of standard output, serves until it is ended, and answers every POST by its
path:

  /echo               200, the request's body as application/pdf; the header
                      X-Echo-Type repeats the request's Content-Type
  /status/N           status N with {"error": "..."}
  /slow?seconds=S     the echo after S seconds
  /big?bytes=N        N bytes of "x"
  /redirect           302 to /echo on another loopback host (127.0.0.2)

  http_test_server.py [--tls]   --tls: HTTPS with a self-signed certificate,
                                which no client may trust
"""
import http.server
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type, extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        echo = [("X-Echo-Type", self.headers.get("Content-Type", "")),
                ("Content-Disposition", "attachment; filename=\"offer.pdf\"")]
        if url.path == "/echo":
            self.answer(200, body, "application/pdf", echo)
        elif url.path.startswith("/status/"):
            status = int(url.path.rsplit("/", 1)[1])
            self.answer(status, b'{"error": "refused by the test server"}', "application/json")
        elif url.path == "/slow":
            time.sleep(float(query["seconds"][0]))
            self.answer(200, body, "application/pdf", echo)
        elif url.path == "/big":
            self.answer(200, b"x" * int(query["bytes"][0]), "application/octet-stream")
        elif url.path == "/redirect":
            port = self.server.server_address[1]
            self.answer(302, b"", "text/plain", [("Location", f"http://127.0.0.2:{port}/echo")])
        else:
            self.answer(404, b'{"error": "no such path"}', "application/json")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def self_signed_context(folder):
    certificate = os.path.join(folder, "certificate.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", key, "-out", certificate],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    return context


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if "--tls" in sys.argv[1:]:
        folder = tempfile.mkdtemp()
        try:
            context = self_signed_context(folder)
        finally:
            shutil.rmtree(folder)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
