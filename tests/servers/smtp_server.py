#!/usr/bin/python3
"""SMTP server for the mail tests, on 127.0.0.1 at a port the system picks.

Requires AUTH LOGIN (without TLS) with the given user name and password,
refuses every recipient at refused.example, and writes every accepted message to OUT/<n>.json: the envelope sender,
the recipients and the data as received; the data's bytes also go to
OUT/<n>.eml, written before the .json file appears. Prints the port on
the first line of standard output, then serves until it is killed.

    smtp_server.py --user U --password P --out FOLDER
"""
import argparse
import json
import logging
import os
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Handler:
    def __init__(self, out):
        self.out = out
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.endswith("@refused.example"):
            return "550 5.1.1 <%s>: no such mailbox here" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "data": envelope.original_content.decode("utf-8", "replace"),
        }
        with open(os.path.join(self.out, "%d.eml" % n), "wb") as f:
            f.write(envelope.original_content)
        tmp = os.path.join(self.out, "%d.tmp" % n)
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(record, f)
        os.rename(tmp, os.path.join(self.out, "%d.json" % n))
        return "250 Message accepted for delivery"


class Authenticator:
    def __init__(self, user, password):
        self.user = user.encode()
        self.password = password.encode()

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
              and auth_data.login == self.user and auth_data.password == self.password)
        # Not handled here: the server answers a refusal with its own 535.
        return AuthResult(success=ok, handled=False)


class EphemeralController(Controller):
    """Binds port 0 and learns the real port before its readiness probe."""

    def _trigger_server(self):
        if self.port == 0:
            self.port = self.server.sockets[0].getsockname()[1]
        super()._trigger_server()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    # Plain AUTH is what the tests want; no warning about it on every run.
    warnings.filterwarnings("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    controller = EphemeralController(
        Handler(args.out),
        hostname="127.0.0.1",
        port=0,
        authenticator=Authenticator(args.user, args.password),
        auth_required=True,
        auth_require_tls=False,
    )
    controller.start()
    print(controller.port, flush=True)
    try:
        threading.Event().wait()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
