#!/usr/bin/python3
"""A real FTP server on 127.0.0.1 for the upload tests and benchmark.

Serves ROOT to one user with full rights on a port of its own, prints that
port on a line of its own and runs until it is killed.

  ftp_server.py ROOT USER PASSWORD [--empty-listings]

--empty-listings answers every LIST and NLST with nothing, like a server
whose listings the client cannot read.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class EmptyListingHandler(FTPHandler):
    def ftp_LIST(self, path):
        self.push_dtp_data(b"", cmd="LIST")
        return path

    def ftp_NLST(self, path):
        self.push_dtp_data(b"", cmd="NLST")
        return path


def main():
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    root, user, password = sys.argv[1:4]
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elradfmwMT")
    handler = EmptyListingHandler if "--empty-listings" in sys.argv[4:] else FTPHandler
    handler.authorizer = authorizer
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
