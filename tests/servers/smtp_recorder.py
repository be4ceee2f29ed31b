#!/usr/bin/python3
"""smtp_recorder.py - an SMTP server for the tests: every message it receives is saved, byte for byte, as
N.eml in the output folder, with its envelope in N.json (sender, recipients, the HELO name). Recipients in the
domain "refused.example" are refused with 550.

usage: smtp_recorder.py PORT OUTPUT_FOLDER
Runs in the foreground on 127.0.0.1 until it is terminated."""
import json
import os
import signal
import sys

from aiosmtpd.controller import Controller


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.endswith("@refused.example"):
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w") as f:
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos, "helo": session.host_name}, f)
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted for delivery"


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    controller = Controller(Recorder(folder), hostname="127.0.0.1", port=port, decode_data=False)
    controller.start()
    signal.signal(signal.SIGTERM, lambda *_: (controller.stop(), sys.exit(0)))
    while True:
        signal.pause()


if __name__ == "__main__":
    main()
