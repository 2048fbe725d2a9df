#!/usr/bin/python3
"""SMTP server for the mail tests, on 127.0.0.1 at a port the system picks.

Requires AUTH LOGIN (without TLS) with the given user name and password,
refuses every recipient at refused.example, and writes every accepted message to OUT/<n>.json: the envelope sender,
the recipients and the data as received; the data's bytes also go to
OUT/<n>.eml, written before the .json file appears. Prints the port on
the first line of standard output, then serves until it is killed.

TLS with the certificate and key given by --tls-cert and --tls-key:
--starttls offers STARTTLS and AUTH only once TLS is up; --implicit-tls
speaks TLS from the first byte. --log FILE appends every command line the
server reads (AUTH data left out), "[tls]" where a TLS session began,
"[tls failed]" where the handshake failed, and "[login USER]" where the
server received a user name and password.

    smtp_server.py --user U --password P --out FOLDER [--log FILE]
                   [--tls-cert FILE --tls-key FILE (--starttls | --implicit-tls)]
"""
import argparse
import json
import logging
import os
import ssl
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, TLSSetupException


class Transcript:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def write(self, line):
        if not self.path:
            return
        with self.lock:
            with open(self.path, "a", encoding="utf-8", errors="replace") as f:
                f.write(line + "\n")


class CommandLog(logging.Handler):
    """The server logs each command line it reads as "<peer> >> <line>"."""

    def __init__(self, transcript):
        super().__init__(logging.INFO)
        self.transcript = transcript

    def emit(self, record):
        if record.msg == "%r >> %r" and len(record.args) == 2 and isinstance(record.args[1], bytes):
            self.transcript.write(record.args[1].decode("utf-8", "replace"))


class Handler:
    def __init__(self, out, transcript):
        self.out = out
        self.transcript = transcript
        self.count = 0
        self.lock = threading.Lock()

    async def handle_exception(self, error):
        if isinstance(error, TLSSetupException):
            self.transcript.write("[tls failed]")
        return "500 Error: (%s) %s" % (error.__class__.__name__, error)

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
    def __init__(self, user, password, transcript):
        self.user = user.encode()
        self.password = password.encode()
        self.transcript = transcript

    def __call__(self, server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword):
            self.transcript.write("[login %s]" % auth_data.login.decode("utf-8", "replace"))
        ok = (mechanism == "LOGIN" and isinstance(auth_data, LoginPassword)
              and auth_data.login == self.user and auth_data.password == self.password)
        # Not handled here: the server answers a refusal with its own 535.
        return AuthResult(success=ok, handled=False)


class LoggingSMTP(SMTP):
    transcript = None

    def connection_made(self, transport):
        super().connection_made(transport)
        # Called at the connection and again once STARTTLS has switched.
        if transport.get_extra_info("ssl_object") is not None:
            self.transcript.write("[tls]")


class EphemeralController(Controller):
    """Binds port 0 and learns the real port before its readiness probe."""

    def factory(self):
        return LoggingSMTP(self.handler, **self.SMTP_kwargs)

    def _trigger_server(self):
        if self.port == 0:
            self.port = self.server.sockets[0].getsockname()[1]
        super()._trigger_server()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--log")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--starttls", action="store_true")
    parser.add_argument("--implicit-tls", action="store_true")
    args = parser.parse_args()
    # Plain AUTH is what the tests want; no warning about it on every run.
    warnings.filterwarnings("ignore")
    transcript = Transcript(args.log)
    LoggingSMTP.transcript = transcript
    mail_log = logging.getLogger("mail.log")
    if args.log:
        mail_log.setLevel(logging.INFO)
        mail_log.propagate = False
        mail_log.addHandler(CommandLog(transcript))
    else:
        mail_log.setLevel(logging.ERROR)
    logging.getLogger("asyncio").setLevel(logging.CRITICAL)

    context = None
    if args.starttls or args.implicit_tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
    controller = EphemeralController(
        Handler(args.out, transcript),
        hostname="127.0.0.1",
        port=0,
        authenticator=Authenticator(args.user, args.password, transcript),
        auth_required=True,
        # A server that offers STARTTLS takes a login only once TLS is up.
        auth_require_tls=args.starttls,
        tls_context=context if args.starttls else None,
        ssl_context=context if args.implicit_tls else None,
    )
    controller.start()
    if args.log:
        # The start-up probe is no client of the test's.
        open(args.log, "w").close()
    print(controller.port, flush=True)
    try:
        threading.Event().wait()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
