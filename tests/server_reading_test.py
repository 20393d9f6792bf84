#!/usr/bin/env python3
"""markcalc-server against clients that do not play fair, over real HTTP on a
loopback port: requests framed two ways, JSON nested without end, bodies of
types it does not take, ranges that multiply a file, clients that trickle
their requests, and stops while a client reads slowly.

Usage: server_reading_test.py MARKCALC_SERVER MARKCALC_CLI
"""

import json
import os
import re
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_process  # noqa: E402

SERVER = ""
CLI = ""
DEPTH_LIMIT = 16
HEAD_LIMIT = 16 * 1024

QUOTE = b'{"product": "tag", "quantity": 500}'
# An offer with its own number, so that it takes none.
OFFER = b'{"items": [{"product": "tag"}], "number": "T-1"}'


def Server(*arguments):
    return server_process.Server(SERVER, "--decimal-separator", ".", *arguments)


def post(path, body, headers=b""):
    return (b"POST " + path + b" HTTP/1.1\r\nHost: x\r\n" + headers +
            b"Content-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def nested(depth, inner=b"1"):
    return b"[" * depth + inner + b"]" * depth


def responses(answer):
    """The status of every response in the bytes a connection received, the
    100 Continue of a request that asked for one included."""
    return [int(status) for status in re.findall(rb"HTTP/1\.1 (\d{3}) ", answer)]


def body_of(answer):
    return answer.split(b"\r\n\r\n", 1)[1] if b"\r\n\r\n" in answer else b""


HEALTH = b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"


class Framing(unittest.TestCase):
    """How a request's end is found. A request that could be read two ways is
    refused and its connection closed: the request sent behind it on the same
    connection is never answered, so nothing can be smuggled past a proxy."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server("--allow-origin", "https://shop.example")

    @classmethod
    def tearDownClass(cls):
        assert cls.server.stop() == 0, cls.server.log[-5:]

    def test_ambiguous_framing_is_refused_and_the_connection_closed(self):
        head = b"POST /api/v1/quote HTTP/1.1\r\nHost: x\r\n"
        cases = [
            ("length not a number", head + b"Content-Length: abc\r\n\r\n" + QUOTE, "Content-Length"),
            ("negative length", head + b"Content-Length: -5\r\n\r\n" + QUOTE, "Content-Length"),
            ("two different lengths", head + b"Content-Length: %d\r\nContent-Length: 3\r\n\r\n" % len(QUOTE) + QUOTE,
             "Content-Length"),
            ("length and chunks", head + b"Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
             "Transfer-Encoding"),
            ("an unknown transfer coding", head + b"Transfer-Encoding: gzip\r\n\r\n0\r\n\r\n", "chunked"),
            ("malformed chunks", head + b"Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n", "chunked"),
            ("a folded header line", head + b"Content-Length: %d\r\n  folded\r\n\r\n" % len(QUOTE) + QUOTE,
             "header"),
            # RFC 9112 5.1: a field read either way could frame the request two ways.
            ("a blank before a coding's colon", head + b"Transfer-Encoding : chunked\r\nContent-Length: 5\r\n\r\n"
             b"0\r\n\r\n", "colon"),
            ("a blank before a length's colon", head + b"Content-Length : %d\r\n\r\n" % len(QUOTE) + QUOTE, "colon"),
            ("a tab before a colon", head + b"Content-Type\t: application/json\r\nContent-Length: %d\r\n\r\n"
             % len(QUOTE) + QUOTE, "colon"),
            # RFC 9112 3.2: one Host, always, in HTTP/1.1.
            ("HTTP/1.1 without Host", b"GET /healthz HTTP/1.1\r\n\r\n", "Host"),
            ("two Host headers", b"GET /healthz HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", "Host"),
            # Refused at once: a head whose lines end in bare LFs would never be whole.
            ("lines ended by LF alone", b"GET /healthz HTTP/1.1\nHost: x\n\n", "bare LF"),
            ("a line ended by LF alone", b"GET /healthz HTTP/1.1\r\nHost: x\n\r\n", "bare LF"),
            ("a line ended by CR alone", b"GET /healthz HTTP/1.1\r\nHost: x\rX: y\r\n\r\n", "bare CR"),
            ("a chunk size ended by LF alone", head + b"Transfer-Encoding: chunked\r\n\r\n5\n" + QUOTE[:5] +
             b"\r\n0\r\n\r\n", "chunked"),
            ("chunks in HTTP/1.0", b"POST /api/v1/quote HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
             "HTTP/1.0"),
            ("not a request line", b"GET /healthz\r\nHost: x\r\n\r\n", "request line"),
            ("an expectation not met", head + b"Expect: 200-ok\r\nContent-Length: %d\r\n\r\n" % len(QUOTE) + QUOTE,
             "100-continue"),
        ]
        for name, request, named in cases:
            with self.subTest(name):
                answer = self.server.raw(request + HEALTH)
                self.assertEqual(responses(answer), [417 if "Expect:" in str(request) else 400], answer[:200])
                self.assertIn(named, json.loads(body_of(answer))["error"])
                self.assertIn(b"Connection: close", answer)
                self.assertIn(b"Access-Control-Allow-Origin: https://shop.example", answer)

    def test_well_framed_requests_are_answered(self):
        chunked = (b"POST /api/v1/quote HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                   b"5\r\n" + QUOTE[:5] + b"\r\n1e;ext=1\r\n" + QUOTE[5:] + b"\r\n0\r\nX-Trailer: 1\r\n\r\n")
        cases = [
            ("a length", post(b"/api/v1/quote", QUOTE), [200, 200]),
            ("the same length twice", post(b"/api/v1/quote", QUOTE, b"Content-Length: %d\r\n" % len(QUOTE)),
             [200, 200]),
            ("chunks with an extension and a trailer", chunked, [200, 200]),
            # RFC 9112 3.2.2: a server takes a target in absolute form.
            ("an absolute target", b"GET http://shop.example/healthz HTTP/1.1\r\nHost: shop.example\r\n\r\n",
             [200, 200]),
            ("an absolute target with a query",
             b"GET HTTPS://shop.example:8443?x=1 HTTP/1.1\r\nHost: shop.example\r\n\r\n", [200, 200]),
            ("an absolute target of a POST", post(b"http://shop.example/api/v1/quote", QUOTE), [200, 200]),
            ("HTTP/1.0 needs no Host", b"GET /healthz HTTP/1.0\r\n\r\n", [200]),  # nor keeps the connection
        ]
        for name, request, statuses in cases:
            with self.subTest(name):
                answer = self.server.raw(request + HEALTH)
                self.assertEqual(responses(answer), statuses, answer[:300])

    def test_a_client_that_waits_for_100_continue_gets_it(self):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10) as sock:
            request = post(b"/api/v1/quote", QUOTE, b"Expect: 100-continue\r\nConnection: close\r\n")
            sock.sendall(request[:-len(QUOTE)])
            self.assertEqual(sock.recv(100), b"HTTP/1.1 100 Continue\r\n\r\n")
            sock.sendall(QUOTE)
            answer = b""
            while chunk := sock.recv(65536):
                answer += chunk
            self.assertEqual(responses(answer), [200])

    def test_a_head_over_its_limit_is_refused(self):
        cookie = b"Cookie: " + b"c" * HEAD_LIMIT + b"\r\n"
        answer = self.server.raw(b"GET /healthz HTTP/1.1\r\nHost: x\r\n" + cookie + b"\r\n")
        self.assertEqual(responses(answer), [431], answer[:200])
        self.assertIn(str(HEAD_LIMIT), json.loads(body_of(answer))["error"])


class BodyTypes(unittest.TestCase):
    """A body is taken by its endpoint as JSON (a batch also as JSON Lines),
    whatever it is labelled, unless its type is one the endpoint does not take.
    An endpoint that changes state (an offer takes a number) takes only
    application/json: a page of another site cannot send that type, nor a body
    without a type it could, without asking the service first."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        assert cls.server.stop() == 0, cls.server.log[-5:]

    def test_types_taken_and_refused(self):
        batch = b'{"product": "tag"}\n' * 1000  # far over httplib's 8 KiB for a form
        cases = [
            ("curl's default type", b"/api/v1/batch", batch, "application/x-www-form-urlencoded", 200),
            ("JSON Lines", b"/api/v1/batch", batch, "application/x-ndjson", 200),
            ("JSON with a charset", b"/api/v1/quote", QUOTE, "application/json; charset=utf-8", 200),
            ("curl's default type for a quote", b"/api/v1/quote", QUOTE, "application/x-www-form-urlencoded", 200),
            ("no encoding at all", b"/api/v1/quote", QUOTE, "application/json\r\nContent-Encoding: Identity", 200),
            ("no encoding, listed twice", b"/api/v1/batch", batch, "text/plain\r\nContent-Encoding: identity, identity",
             200),
            ("a multipart form", b"/api/v1/quote", b"--b\r\n\r\n--b--\r\n", "multipart/form-data; boundary=b", 415),
            ("XML", b"/api/v1/batch", b"<orders/>", "application/xml", 415),
            ("a quote without a type", b"/api/v1/quote", QUOTE, None, 200),
            ("a batch without a type", b"/api/v1/batch", batch, None, 200),
            ("an offer as JSON", b"/api/v1/offer", OFFER, "application/json", 200),
            ("an offer as JSON with a charset", b"/api/v1/offer", OFFER, "Application/JSON; charset=utf-8", 200),
            ("an offer as curl's default type", b"/api/v1/offer", OFFER, "application/x-www-form-urlencoded", 415),
            ("an offer as text", b"/api/v1/offer", OFFER, "text/plain", 415),
            ("an offer as a multipart form", b"/api/v1/offer", OFFER, "multipart/form-data; boundary=b", 415),
            ("an offer without a type", b"/api/v1/offer", OFFER, None, 415),
        ]
        for name, path, body, kind, status in cases:
            with self.subTest(name):
                typed = b"Content-Type: " + kind.encode() + b"\r\n" if kind else b""
                answer = self.server.raw(post(path, body, typed + b"Connection: close\r\n"))
                self.assertEqual(responses(answer), [status], answer[:300])
                if status == 415:
                    self.assertIn("application/json", json.loads(body_of(answer))["error"])
                elif path == b"/api/v1/offer":
                    self.assertTrue(body_of(answer).startswith(b"%PDF-"))
                elif path == b"/api/v1/batch":
                    self.assertEqual(answer.count(b'"price1"'), 1000)


class DeepNesting(unittest.TestCase):
    """JSON nested past a small depth is refused before anything walks it,
    at every endpoint that reads JSON and in markcalc-cli's batch."""

    @classmethod
    def setUpClass(cls):
        cls.server = Server()

    @classmethod
    def tearDownClass(cls):
        assert cls.server.stop() == 0, cls.server.log[-5:]

    def test_every_endpoint_refuses_deep_nesting_and_lives_on(self):
        deep = nested(100000)  # 200 KB
        short = nested(20000)  # within the 64 KiB of a quote
        cases = [
            ("offer items", b"/api/v1/offer", b'{"items": ' + deep + b"}"),
            ("an offer item's value", b"/api/v1/offer", b'{"items": [{"product": "tag", "x": ' + deep + b"}]}"),
            ("a quote's value", b"/api/v1/quote", b'{"product": "tag", "x": ' + short + b"}"),
            ("a quote", b"/api/v1/quote", short),
            ("an order e-mail", b"/api/v1/order-mail", b'{"subject": ' + short + b"}"),
            ("a batch line", b"/api/v1/batch", QUOTE + b"\n" + deep + b"\n" + QUOTE + b"\n"),
            ("just past the limit", b"/api/v1/quote", b'{"product": "tag", "x": ' + nested(DEPTH_LIMIT) + b"}"),
            ("objects", b"/api/v1/quote", b'{"a": ' * 5000 + b"1" + b"}" * 5000),
        ]
        for name, path, body in cases:
            with self.subTest(name):
                answer = self.server.raw(post(path, body, b"Content-Type: application/json\r\nConnection: close\r\n"))
                self.assertEqual(responses(answer), [400], answer[:300])
                self.assertIn(f"{DEPTH_LIMIT} levels", json.loads(body_of(answer))["error"])
                self.assertEqual(self.server.request("GET", "/healthz")[0], 200)

    def test_brackets_in_texts_and_nesting_within_the_limit_are_read(self):
        status, _, body = self.server.request("POST", "/api/v1/quote",
                                              b'{"product": "tag", "x": "' + b"[" * 1000 + b'"}')
        self.assertEqual((status, "x" in json.loads(body)["error"]), (400, True))  # an unknown key, not the depth
        status, _, body = self.server.request("POST", "/api/v1/quote",
                                              b'{"product": "tag", "x": ' + nested(DEPTH_LIMIT - 1) + b"}")
        self.assertNotIn("levels", json.loads(body)["error"])

    def test_the_cli_batch_refuses_the_line_and_goes_on(self):
        lines = QUOTE + b"\n" + nested(100000) + b"\n" + QUOTE + b"\n"
        result = subprocess.run([CLI, "batch", "--decimal-separator", "."], input=lines, capture_output=True,
                                timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        answers = [json.loads(line) for line in result.stdout.splitlines()]
        self.assertEqual(len(answers), 3)
        self.assertIn(f"{DEPTH_LIMIT} levels", answers[1]["error"])
        self.assertEqual(answers[0], answers[2])


class ManyValues(unittest.TestCase):
    """Three hundred thousand empty objects where a request may hold a list or
    an object: each request gets its answer, priced or refused, as any other
    does (they were read in time growing with the square of their number),
    and the service goes on."""

    @classmethod
    def setUpClass(cls):
        cls.state = tempfile.TemporaryDirectory()
        cls.server = Server("--state-dir", cls.state.name)

    @classmethod
    def tearDownClass(cls):
        assert cls.server.stop() == 0, cls.server.log[-5:]
        cls.state.cleanup()

    def test_each_is_answered(self):
        objects = b"[" + b",".join([b"{}"] * 300000) + b"]"
        keys = b",".join(b'"k%d":{}' % i for i in range(300000))
        line = b'{"product": "tag", "x": ' + objects + b"}"
        cases = [
            ("the items", b'{"items": ' + objects + b"}", "items: more than 1000 values"),
            ("the customer", b'{"items": [' + QUOTE + b'], "customer": ' + objects + b"}",
             "customer: more than 1000 values"),
            ("the customer's name", b'{"items": [' + QUOTE + b'], "customer": {"name": ' + objects + b"}}",
             "customer.name: more than 1000 values"),
            ("keys of the customer", b'{"items": [' + QUOTE + b'], "customer": {"name": "A", ' + keys + b"}}",
             "customer: more than 1000 values"),
            ("a value of an item", b'{"items": [' + line + b"]}", "items[0].x: more than 1000 values"),
            ("a repeated key of the customer", b'{"items": [' + QUOTE + b'], "customer": {"name": "A", "name": "B"}}',
             "customer.name: given more than once"),
        ]
        for name, body, message in cases:
            with self.subTest(name):
                status, _, answer = self.server.request("POST", "/api/v1/offer", body,
                                                        {"Content-Type": "application/json"})
                self.assertEqual((status, json.loads(answer)["error"][:len(message)]), (400, message))
        status, _, answer = self.server.request("POST", "/api/v1/batch", line + b"\n" + QUOTE + b"\n")
        self.assertEqual(status, 200)
        answers = [json.loads(text) for text in answer.splitlines()]
        self.assertEqual(len(answers), 2)
        self.assertEqual(answers[0], {"error": "x: takes a whole number, a text or true/false, not array"})
        self.assertIn("price1", answers[1])
        result = subprocess.run([CLI, "batch", "--decimal-separator", "."], input=line + b"\n", capture_output=True,
                                timeout=60)
        self.assertEqual((result.returncode, json.loads(result.stdout)), (0, answers[0]))
        self.assertEqual(self.server.request("GET", "/healthz")[0], 200)


class CountsFile(unittest.TestCase):
    def test_a_fifo_in_its_place_holds_no_request_up(self):
        with tempfile.TemporaryDirectory() as state:
            os.mkfifo(os.path.join(state, "offer-numbers"))
            server = Server("--state-dir", state, "--threads", "2")
            try:
                offer = b'{"items": [' + QUOTE + b"]}"
                for _ in range(3):  # every worker once
                    status, _, body = server.request("POST", "/api/v1/offer", offer,
                                                     {"Content-Type": "application/json"})
                    self.assertEqual(status, 500)
                status, _, _ = server.request("POST", "/api/v1/batch", QUOTE + b"\n")
                self.assertEqual(status, 200)
                self.assertTrue(stat.S_ISFIFO(os.lstat(os.path.join(state, "offer-numbers")).st_mode))
                # The reason goes to the client or, with the path, to the log only.
                time.sleep(0.3)
                told = body.decode() + "\n".join(server.log)
                self.assertIn("offer-numbers: not read: it is a FIFO", told)
            finally:
                self.assertEqual(server.stop(), 0, server.log[-5:])


class Ranges(unittest.TestCase):
    def test_a_range_of_many_parts_gets_the_file_once(self):
        server = Server()
        try:
            whole = server.raw(b"GET /app.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            many = b"bytes=" + b",".join([b"0-"] * 3000)
            answer = server.raw(b"GET /app.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: " + many + b"\r\n\r\n")
            self.assertEqual(responses(answer), [200])
            self.assertEqual(body_of(answer), body_of(whole))
            one = server.raw(b"GET /app.js HTTP/1.1\r\nHost: x\r\nConnection: close\r\nRange: bytes=0-9\r\n\r\n")
            self.assertEqual((responses(one), body_of(one)), ([206], body_of(whole)[:10]))
        finally:
            self.assertEqual(server.stop(), 0, server.log[-5:])


class Trickle:
    """A connection that sends a request one byte every half second."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.request = post(b"/api/v1/quote", QUOTE)
        self.sent = 0
        self.failed = False

    def step(self):
        if self.sent < len(self.request) - 1 and not self.failed:
            try:
                self.sock.sendall(self.request[self.sent:self.sent + 1])
                self.sent += 1
            except OSError:
                self.failed = True

    def still_waiting(self):
        """Open, unanswered and still taking bytes."""
        self.step()
        self.sock.setblocking(False)
        try:
            self.sock.recv(100)  # an answer, or the close
            return False
        except BlockingIOError:
            return not self.failed
        except OSError:
            return False


class SlowClients(unittest.TestCase):
    def test_trickling_clients_hold_no_worker(self):
        # Two workers and clients far slower than any deadline: a quote is
        # answered while every trickling request is still arriving.
        server = Server("--threads", "2", "--request-timeout", "120", "--idle-timeout", "120")
        tricklers = []
        stop = threading.Event()
        try:
            tricklers = [Trickle(server.port) for _ in range(50)]
            silent = [socket.create_connection(("127.0.0.1", server.port), timeout=10) for _ in range(10)]

            def trickle():
                while not stop.is_set():
                    for trickler in tricklers:
                        trickler.step()
                    stop.wait(0.5)

            feeder = threading.Thread(target=trickle, daemon=True)
            feeder.start()
            time.sleep(1.5)  # every trickler has begun its request
            connection = server.connection(timeout=60)
            connection.request("POST", "/api/v1/quote", QUOTE)
            response = connection.getresponse()
            self.assertEqual(response.status, 200)
            self.assertIn("price1", json.loads(response.read()))
            connection.close()
            stop.set()
            feeder.join()
            self.assertEqual([trickler.still_waiting() for trickler in tricklers], [True] * len(tricklers))
            for sock in silent:
                sock.close()
        finally:
            stop.set()
            for trickler in tricklers:
                trickler.sock.close()
            self.assertEqual(server.stop(), 0, server.log[-5:])

    def test_a_request_not_whole_within_its_time_is_told_so(self):
        server = Server("--request-timeout", "0.5")
        try:
            answer = server.raw(b"POST /api/v1/quote HTTP/1.1\r\nHost: x\r\nContent-Length: 35\r\n\r\n{")
            self.assertEqual(responses(answer), [408], answer[:200])
        finally:
            self.assertEqual(server.stop(), 0, server.log[-5:])


class Stopping(unittest.TestCase):
    """A stop while a client takes its answer slowly: the answer is cut off
    once the client has kept it waiting a short while, far shorter than the
    answer timeout; a second signal ends at once."""

    def start_slow_reader(self, server, done):
        """A batch whose answer is read a little at a time, never pausing
        long enough for the I/O timeout."""
        reader = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        reader.connect(("127.0.0.1", server.port))
        reader.sendall(post(b"/api/v1/batch", b'{"product": "label", "quantity": 77}\n' * 60000))
        reader.settimeout(10)
        reader.recv(1024)  # the answer has begun

        def read_slowly():
            try:
                while not done.is_set() and reader.recv(4096):
                    done.wait(0.2)
            except OSError:
                pass

        thread = threading.Thread(target=read_slowly, daemon=True)
        thread.start()
        return reader, thread

    def test_signals_while_an_answer_is_taken_slowly(self):
        cases = [
            ("one signal: the drain", [signal.SIGTERM], 0, "stopping"),
            ("a second signal: at once", [signal.SIGTERM, signal.SIGINT], 128 + signal.SIGINT, "at once"),
        ]
        for name, signals, status, logged in cases:
            with self.subTest(name):
                server = Server("--answer-timeout", "600")
                done = threading.Event()
                reader, thread = self.start_slow_reader(server, done)
                for number in signals:
                    server.process.send_signal(number)
                    time.sleep(0.3)
                try:
                    # Far below the answer timeout.
                    self.assertEqual(server.process.wait(timeout=120), status)
                finally:
                    done.set()
                    thread.join()
                    reader.close()
                    if server.process.poll() is None:
                        server.process.kill()
                server.stop()
                self.assertTrue(any(logged in line for line in server.log), server.log[-3:])


class Log(unittest.TestCase):
    def test_every_line_names_the_client(self):
        server = Server("--allow-origin", "https://shop.example")
        try:
            cases = [b"\x16\x03\x01garbage\r\n\r\n", b"NONSENSE\r\n\r\n",
                     b"POST /api/v1/quote HTTP/1.1\r\nContent-Length: x\r\n\r\n", HEALTH]
            for request in cases:
                server.raw(request)
            _, headers, _ = server.request("POST", "/api/v1/batch", QUOTE + b"\n")
            self.assertEqual(headers.get("Vary"), "Origin")
            time.sleep(0.3)
            requests = [line for line in server.log if not line.startswith("markcalc-server:")]
            self.assertEqual(len(requests), len(cases) + 1, requests)
            for line in requests:
                self.assertTrue(line.startswith("127.0.0.1 "), line)
        finally:
            self.assertEqual(server.stop(), 0, server.log[-5:])


if __name__ == "__main__":
    SERVER, CLI = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
