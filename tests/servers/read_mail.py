#!/usr/bin/python3
"""read_mail.py - reads a message with Python's email package, as an independent check of what the clients send.

usage: read_mail.py MESSAGE_FILE OUTPUT_FOLDER
Prints the decoded Subject (UTF-8) on the first line, the body text of the text/plain part (decoded from its
charset, line ends as LF, stripped) on the second, and one line "name size" for each attachment, which is saved
under its file name in OUTPUT_FOLDER."""
import email
import email.header
import email.policy
import os
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.compat32)
    subject = str(email.header.make_header(email.header.decode_header(message.get("Subject", ""))))
    print(subject)
    text = ""
    attachments = []
    for part in message.walk():
        if part.is_multipart():
            continue
        name = part.get_filename()
        if name:
            data = part.get_payload(decode=True)
            with open(os.path.join(sys.argv[2], name), "wb") as f:
                f.write(data)
            attachments.append("%s %d" % (name, len(data)))
        elif part.get_content_type() == "text/plain" and not text:
            payload = part.get_payload(decode=True) or b""
            charset = part.get_content_charset() or message.get_content_charset() or "ascii"
            text = payload.decode(charset, errors="replace").replace("\r\n", "\n").strip()
    print(text.replace("\n", "|"))
    for line in attachments:
        print(line)


if __name__ == "__main__":
    main()
