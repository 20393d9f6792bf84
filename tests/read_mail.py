#!/usr/bin/env python3
"""Reads an e-mail as a mail program does (Python's email package, its
current policy) and prints what it sees as JSON: the addresses as
[name, address] pairs, the subject, date and message id decoded, the header
fields' names in order, the plain text, each attachment (file name from
Content-Disposition, the `name` of Content-Type, media type, content in
hex), and every defect the parser found in the message, its parts and
their header fields.

Usage: read_mail.py MESSAGE_FILE
"""
import email
import email.header
import email.policy
import email.utils
import json
import re
import sys


def main():
    with open(sys.argv[1], "rb") as file:
        message = email.message_from_binary_file(file, policy=email.policy.default)

    # Names are decoded as RFC 2047 says and mail programs do, the blanks
    # between adjacent encoded words ignored; the package's own address
    # parser puts a blank there.
    raw = {name: re.sub(r"\r?\n", "", value) for name, value in message.raw_items()}

    def boxes(field):
        if field not in raw:
            return []
        return [[str(email.header.make_header(email.header.decode_header(name))), address]
                for name, address in email.utils.getaddresses([raw[field]])]

    defects = []
    for part in message.walk():
        defects += [type(defect).__name__ for defect in part.defects]
        for name, value in part.items():
            defects += [f"{name}: {type(defect).__name__}" for defect in getattr(value, "defects", ())]

    text = message.get_body(("plain",))
    seen = {
        "from": boxes("From"),
        "to": boxes("To"),
        "cc": boxes("Cc"),
        "subject": str(message["Subject"]),
        "date": message["Date"].datetime.isoformat() if message["Date"] else None,
        "message_id": message["Message-ID"],
        "fields": list(message.keys()),
        "text": text.get_content() if text is not None else None,
        "text_type": text["Content-Type"] if text is not None else None,
        "attachments": [{
            "file_name": part.get_filename(),
            "name": part["Content-Type"].params.get("name"),
            "media_type": part.get_content_type(),
            "content": part.get_payload(decode=True).hex(),
        } for part in message.iter_attachments()],
        "defects": defects,
    }
    json.dump(seen, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
