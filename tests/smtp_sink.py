#!/usr/bin/python3
"""An SMTP sink on 127.0.0.1 for the tests of markcalc's mail sender
(Debian's python3-aiosmtpd). It prints its port on the first line of
standard output, keeps each message it takes in FOLDER as N.eml with its
envelope in N.json ({"sender", "recipients"}), and serves until it is ended.

  smtp_sink.py FOLDER [--login USER:PASSWORD] [--refuse ADDRESS] [--defer ADDRESS]

--login   AUTH required (PLAIN or LOGIN), in the clear as only a loopback
          test may have it
--refuse  550 to RCPT TO:<ADDRESS>; --defer: 451
"""
import argparse
import asyncio
import json
import logging
import os
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


class Sink:
    def __init__(self, folder, refuse, defer):
        self.folder = folder
        self.refuse = refuse
        self.defer = defer
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, options):
        if address == self.refuse:
            return "550 5.1.1 No such mailbox here"
        if address == self.defer:
            return "451 4.3.0 Try again later"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml", "wb") as file:
            file.write(envelope.original_content)
        with open(base + ".json", "w") as file:
            json.dump({"sender": envelope.mail_from, "recipients": envelope.rcpt_tos}, file)
        return "250 OK"


def authenticator(login):
    user, password = (part.encode() for part in login.split(":", 1))

    def check(server, session, envelope, mechanism, data):
        return AuthResult(success=data.login == user and data.password == password, handled=False)
    return check


async def serve(arguments):
    sink = Sink(arguments.folder, arguments.refuse, arguments.defer)
    options = {"hostname": "sink.test"}
    if arguments.login:
        options.update(auth_required=True, auth_require_tls=False, authenticator=authenticator(arguments.login))
    server = await asyncio.get_running_loop().create_server(lambda: SMTP(sink, **options), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


def main():
    # AUTH in the clear is what --login is for; aiosmtpd warns of it on every connection.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("--login")
    parser.add_argument("--refuse")
    parser.add_argument("--defer")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
