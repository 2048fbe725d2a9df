#!/usr/bin/python3
"""A real FTP server on 127.0.0.1 for the upload tests and benchmark.

Serves ROOT to one user with full rights on a port of its own, prints that
port on a line of its own and runs until it is killed.

  ftp_server.py ROOT USER PASSWORD [--log FILE] [--empty-listings]

--log FILE appends every command line the server gets to FILE (the
password replaced by "****"), so tests can see the conversation.
--empty-listings answers every LIST and NLST with nothing, like a server
whose listings the client cannot read.
"""
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class LoggingHandler(FTPHandler):
    log_path = None

    def pre_process_command(self, line, cmd, arg):
        if self.log_path:
            with open(self.log_path, "a", encoding="utf-8", errors="replace") as f:
                f.write((cmd + " ****" if cmd == "PASS" else line) + "\n")
        return super().pre_process_command(line, cmd, arg)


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
    args = parser.parse_args()
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")
    handler = EmptyListingHandler if args.empty_listings else LoggingHandler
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
