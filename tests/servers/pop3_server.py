#!/usr/bin/python3
"""POP3 server for the mail tests (RFC 1939), on 127.0.0.1 at a port the
system picks.

The mailbox is the files of MAILDIR named <n>.eml, read afresh for every
session in the order of n; messages are sent with dot-stuffing. USER/PASS
log in; STAT, LIST, RETR, NOOP, RSET, DELE and QUIT are answered, anything
else (CAPA included, unless --stls) gets -ERR. DELE only marks the message,
and nothing is ever removed from MAILDIR. Every command line is appended to LOG, so tests
can see what a client asked for. With --fail-retr N it refuses RETR N.

TLS (RFC 2595) with the certificate and key given by --tls-cert and
--tls-key: --stls offers STLS in the answer to CAPA (which is then
answered); --implicit-tls speaks TLS from the first byte. The log shows
"[tls]" where the handshake completed and "[tls failed: ...]" where it did
not.

Prints the port on the first line of standard output, then serves until it
is killed.

    pop3_server.py --user U --password P --maildir FOLDER --log FILE [--fail-retr N]
                   [--tls-cert FILE --tls-key FILE (--stls | --implicit-tls)]
"""
import argparse
import os
import socketserver
import ssl
import threading


def load_mailbox(folder):
    names = [n for n in os.listdir(folder) if n.endswith(".eml") and n[:-4].isdigit()]
    names.sort(key=lambda n: int(n[:-4]))
    messages = []
    for n in names:
        with open(os.path.join(folder, n), "rb") as f:
            messages.append(f.read())
    return messages


def stuffed(message):
    """The message as RETR sends it: CR LF lines, dot-stuffed, then "."."""
    lines = message.replace(b"\r\n", b"\n").split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    out = []
    for line in lines:
        if line.startswith(b"."):
            line = b"." + line
        out.append(line + b"\r\n")
    out.append(b".\r\n")
    return b"".join(out)


class Pop3Handler(socketserver.StreamRequestHandler):
    def log(self, line):
        with self.server.log_lock:
            with open(self.server.log_path, "ab") as f:
                f.write(line + b"\n")

    def send(self, text):
        self.wfile.write(text if isinstance(text, bytes) else text.encode())
        self.wfile.flush()

    def start_tls(self):
        """Wraps the connection; False when the handshake failed."""
        try:
            tls = self.server.tls_context.wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError) as e:
            self.log(b"[tls failed: " + str(e).encode() + b"]")
            return False
        self.log(b"[tls]")
        self.connection = self.request = tls
        self.rfile = tls.makefile("rb")
        self.wfile = tls.makefile("wb")
        self.tls = True
        return True

    def handle(self):
        self.tls = False
        if self.server.implicit_tls and not self.start_tls():
            return
        self.send("+OK test POP3 server ready\r\n")
        user = None
        logged_in = False
        messages = []
        deleted = set()
        while True:
            raw = self.rfile.readline()
            if not raw:
                return
            line = raw.rstrip(b"\r\n")
            self.log(line)
            parts = line.decode("utf-8", "replace").split(" ", 1)
            cmd = parts[0].upper()
            arg = parts[1] if len(parts) > 1 else ""
            if cmd == "QUIT":
                self.send("+OK bye\r\n")
                return
            if cmd == "CAPA" and self.server.stls:
                self.send("+OK\r\nUSER\r\n" + ("" if self.tls else "STLS\r\n") + ".\r\n")
                continue
            if cmd == "STLS" and self.server.stls and not self.tls and not logged_in:
                self.send("+OK begin TLS\r\n")
                if not self.start_tls():
                    return
                user = None
                continue
            if not logged_in:
                if cmd == "USER":
                    user = arg
                    self.send("+OK send your password\r\n")
                elif cmd == "PASS" and user is not None:
                    if user == self.server.user and arg == self.server.password:
                        logged_in = True
                        messages = load_mailbox(self.server.maildir)
                        self.send("+OK logged in\r\n")
                    else:
                        user = None
                        self.send("-ERR [AUTH] invalid user name or password\r\n")
                else:
                    self.send("-ERR not logged in\r\n")
                continue
            live = [i for i in range(len(messages)) if i not in deleted]
            if cmd == "STAT":
                self.send("+OK %d %d\r\n" % (len(live), sum(len(messages[i]) for i in live)))
            elif cmd == "LIST" and not arg:
                self.send("+OK %d messages\r\n" % len(live))
                for i in live:
                    self.send("%d %d\r\n" % (i + 1, len(messages[i])))
                self.send(".\r\n")
            elif cmd in ("LIST", "RETR", "DELE"):
                try:
                    i = int(arg) - 1
                except ValueError:
                    i = -1
                if i < 0 or i >= len(messages) or i in deleted:
                    self.send("-ERR no such message\r\n")
                elif cmd == "LIST":
                    self.send("+OK %d %d\r\n" % (i + 1, len(messages[i])))
                elif cmd == "RETR" and i + 1 == self.server.fail_retr:
                    self.send("-ERR message %d is locked\r\n" % (i + 1))
                elif cmd == "RETR":
                    self.send(b"+OK %d octets\r\n" % len(messages[i]) + stuffed(messages[i]))
                else:
                    deleted.add(i)
                    self.send("+OK marked\r\n")
            elif cmd == "NOOP":
                self.send("+OK\r\n")
            elif cmd == "RSET":
                deleted.clear()
                self.send("+OK\r\n")
            else:
                self.send("-ERR unknown command\r\n")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--maildir", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--fail-retr", type=int, default=0)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--stls", action="store_true")
    parser.add_argument("--implicit-tls", action="store_true")
    args = parser.parse_args()

    server = Server(("127.0.0.1", 0), Pop3Handler)
    server.user = args.user
    server.password = args.password
    server.maildir = args.maildir
    server.log_path = args.log
    server.log_lock = threading.Lock()
    server.fail_retr = args.fail_retr
    server.stls = args.stls
    server.implicit_tls = args.implicit_tls
    server.tls_context = None
    if args.stls or args.implicit_tls:
        server.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls_context.load_cert_chain(args.tls_cert, args.tls_key)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
