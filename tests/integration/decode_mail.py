#!/usr/bin/python3
"""Reads a received message as a mail reader would, with Python's email
package, and prints what it found as JSON: the decoded subject and
recipients, and for each leaf part its type, charset, transfer encoding,
file name and decoded bytes (hex); and the fields that thread a reply
(Message-ID, In-Reply-To, References) as they stand, unfolded.

  decode_mail.py MESSAGE.eml
"""
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    # From bytes: reading a file object would turn CR LF into LF.
    message = email.message_from_bytes(f.read(), policy=email.policy.default)
parts = []
for part in message.walk():
    if part.is_multipart():
        continue
    parts.append({
        "type": part.get_content_type(),
        "charset": part.get_content_charset(),
        "encoding": part.get("Content-Transfer-Encoding", ""),
        "filename": part.get_filename(),
        "data": part.get_payload(decode=True).hex(),
    })


def field(name):
    return " ".join(str(message.get(name, "")).split())


json.dump({"subject": str(message.get("Subject", "")), "to": str(message.get("To", "")),
           "message_id": field("Message-ID"), "in_reply_to": field("In-Reply-To"),
           "references": field("References"),
           "defects": [type(d).__name__ for p in message.walk() for d in p.defects],
           "parts": parts}, sys.stdout, ensure_ascii=False)
