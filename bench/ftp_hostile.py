#!/usr/bin/python3
"""An FTP server on 127.0.0.1 that misbehaves in one chosen way, for bench/ftp_hostile.sh:

  listing N     LIST, NLST and MLSD send N entries ("-rw-r--r-- ... fileNNNNNNN.dat")
  oneline MB    LIST, NLST and MLSD send MB megabytes with no line end
  multiline     PWD is answered by a multi-line reply ("257-") that never ends
  longline      PWD is answered by a reply line that never ends

Every other command gets a plain answer; anonymous logins only. An endless answer stops at 2 GB or
when the client goes. Usage: ftp_hostile.py MODE [ARG] PORT_FILE (the port chosen by the kernel is
written to PORT_FILE once listening)."""
import socket
import socketserver
import sys

MODE = sys.argv[1]
ARG = int(sys.argv[2]) if len(sys.argv) > 3 else 0
PORT_FILE = sys.argv[-1]
ENDLESS = 2 * 1024 * 1024 * 1024


def listing_bytes():
    if MODE == "listing":
        return b"".join(b"-rw-r--r-- 1 u g 1 Dec 13 01:00 file%07d.dat\r\n" % n for n in range(ARG))
    if MODE == "oneline":
        return b"x" * (ARG * 1024 * 1024)
    return b"-rw-r--r-- 1 u g 1 Dec 13 01:00 one.dat\r\n"


LISTING = listing_bytes()


def endless(sock, head, unit):
    block = unit * max(1, 65536 // len(unit))
    sent = 0
    try:
        sock.sendall(head)
        while sent < ENDLESS:
            sock.sendall(block)
            sent += len(block)
    except OSError:
        pass


class Handler(socketserver.StreamRequestHandler):
    def reply(self, text):
        self.wfile.write(text.encode() + b"\r\n")
        self.wfile.flush()

    def handle(self):
        data_server = None
        self.reply("220 hostile ready.")
        for raw in self.rfile:
            line = raw.decode("latin-1").strip()
            verb = line.split(" ")[0].upper()
            if verb == "USER":
                self.reply("331 Send the password.")
            elif verb == "PASS":
                self.reply("230 Logged in.")
            elif verb == "FEAT":
                self.wfile.write(b"211-Features:\r\n EPSV\r\n211 End\r\n")
                self.wfile.flush()
            elif verb == "PWD":
                if MODE == "multiline":
                    return endless(self.connection, b"257-Here it comes\r\n", b" and more\r\n")
                if MODE == "longline":
                    return endless(self.connection, b'257 "/', b"x")
                self.reply('257 "/" is the current directory.')
            elif verb in ("EPSV", "PASV"):
                if data_server:
                    data_server.close()
                data_server = socket.socket()
                data_server.bind(("127.0.0.1", 0))
                data_server.listen(1)
                port = data_server.getsockname()[1]
                if verb == "EPSV":
                    self.reply("229 Entering Extended Passive Mode (|||%d|)" % port)
                else:
                    self.reply("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port // 256, port % 256))
            elif verb in ("LIST", "NLST", "MLSD"):
                if not data_server:
                    self.reply("425 Use EPSV first.")
                    continue
                self.reply("150 Here comes the listing.")
                conn, _ = data_server.accept()
                try:
                    conn.sendall(LISTING)
                except OSError:
                    pass
                conn.close()
                data_server.close()
                data_server = None
                self.reply("226 Listing sent.")
            elif verb == "QUIT":
                self.reply("221 Goodbye.")
                return
            elif verb in ("TYPE", "CWD", "CDUP", "MODE", "STRU"):
                self.reply("200 Okay.")
            elif verb == "SYST":
                self.reply("215 UNIX Type: L8")
            else:
                self.reply("502 Not implemented.")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", 0), Handler) as server:
    with open(PORT_FILE, "w") as f:
        f.write(str(server.server_address[1]))
    server.serve_forever()
