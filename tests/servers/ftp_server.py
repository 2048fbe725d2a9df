#!/usr/bin/python3
"""A real FTP server on 127.0.0.1 for the upload tests and benchmark.

Serves ROOT to one user with full rights on a port of its own, prints that
port on a line of its own and runs until it is killed.

  ftp_server.py ROOT USER PASSWORD [--log FILE] [--empty-listings]
                [--tls-cert FILE --tls-key FILE [--implicit-tls]]

--log FILE appends every command line the server gets to FILE (the
password replaced by "****"), so tests can see the conversation.
--empty-listings answers every LIST and NLST with nothing, like a server
whose listings the client cannot read.
--tls-cert and --tls-key offer AUTH TLS (and PBSZ/PROT for the data
connections) with that certificate; with --implicit-tls the server speaks
TLS from the first byte instead. The log shows "[tls]" where the control
connection's handshake completed and "[tls failed]" where it did not.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def write_log(path, line):
    if path:
        with open(path, "a", encoding="utf-8", errors="replace") as f:
            f.write(line + "\n")


class LoggingHandler(FTPHandler):
    log_path = None

    def pre_process_command(self, line, cmd, arg):
        write_log(self.log_path, cmd + " ****" if cmd == "PASS" else line)
        return super().pre_process_command(line, cmd, arg)


def tls_handler(base, implicit):
    """`base` with TLS; only imported when asked for (needs python3-openssl)."""
    from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

    class TlsDataHandler(TLS_DTPHandler):
        # A client may start a data connection's handshake before it sends
        # the transfer command; pyftpdlib 1.5.7 would take that for a hang-up.
        def readable(self):
            return self._ssl_accepting or super().readable()

    class TlsHandler(TLS_FTPHandler, base):
        dtp_handler = TlsDataHandler

        def handle_ssl_established(self):
            write_log(self.log_path, "[tls]")
            if implicit:
                base.handle(self)  # the greeting, now over TLS

        def handle_failed_ssl_handshake(self):
            write_log(self.log_path, "[tls failed]")
            super().handle_failed_ssl_handshake()

        def handle(self):
            if implicit:
                self.secure_connection(self.ssl_context)
            else:
                base.handle(self)

    return TlsHandler


class EmptyListingHandler(LoggingHandler):
    def ftp_LIST(self, path):
        self.push_dtp_data(b"", cmd="LIST")
        return path

    def ftp_NLST(self, path):
        self.push_dtp_data(b"", cmd="NLST")
        return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("user")
    parser.add_argument("password")
    parser.add_argument("--log")
    parser.add_argument("--empty-listings", action="store_true")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--implicit-tls", action="store_true")
    args = parser.parse_args()
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = EmptyListingHandler if args.empty_listings else LoggingHandler
    if args.tls_cert:
        handler = tls_handler(handler, args.implicit_tls)
        handler.certfile = args.tls_cert
        handler.keyfile = args.tls_key
    handler.authorizer = authorizer
    handler.log_path = args.log
    handler.banner = "loopback test server ready"
    # Uploads of many small files must not be slowed by the server's throttles.
    handler.timeout = 600
    # A refused login answers at once instead of after the usual 3 s.
    handler.auth_failed_timeout = 0.1
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 64
    print(server.address[1], flush=True)
    server.serve_forever(handle_exit=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
