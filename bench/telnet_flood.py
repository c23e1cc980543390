#!/usr/bin/python3
"""A telnet server that floods: to every connection it sends SIZE megabytes in 4 KB writes, then the
line END-OF-FLOOD, closes its sending side and reads what the client answered until the client
closes. What it sends (MODE):
  text        text lines with escaped 255 bytes and option negotiation mixed in (the default);
  backspaces  a prompt, then backspaces without end;
  longline    one line without a line end.

Usage: telnet_flood.py SIZE_MB PORT_FILE [MODE]   (listens on 127.0.0.1, port chosen by the kernel
and written to PORT_FILE once listening)."""
import socket
import sys
import threading

IAC, DO, WILL, SB, SE = 255, 253, 251, 250, 240


def stream(size, mode="text"):
    if mode == "backspaces":
        return b"login: " + b"\b" * size + b"\r\nEND-OF-FLOOD\r\n"
    if mode == "longline":
        return b"x" * size + b"\r\nEND-OF-FLOOD\r\n"
    lines = []
    total = 0
    n = 0
    while total < size:
        n += 1
        line = b"line %08d the quick brown fox jumps over the lazy dog" % n
        if n % 16 == 0:
            line += bytes([IAC, IAC])  # an escaped data byte
        if n % 64 == 0:
            line += bytes([IAC, DO, 24, IAC, WILL, 1, IAC, DO, 31])
        if n % 256 == 0:
            line += bytes([IAC, SB, 24, 1, IAC, SE])
        line += b"\r\n"
        lines.append(line)
        total += len(line)
    lines.append(b"END-OF-FLOOD\r\n")
    return b"".join(lines)


def serve(conn, data):
    answers = bytearray()

    def drain():
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                return
            answers.extend(chunk)

    reader = threading.Thread(target=drain)
    reader.start()
    for at in range(0, len(data), 4096):
        conn.sendall(data[at:at + 4096])
    conn.shutdown(socket.SHUT_WR)
    reader.join()
    conn.close()


def main():
    size = int(float(sys.argv[1]) * 1000 * 1000)
    data = stream(size, sys.argv[3] if len(sys.argv) > 3 else "text")
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(4)
    with open(sys.argv[2], "w") as f:
        f.write(str(server.getsockname()[1]))
    while True:
        conn, _ = server.accept()
        serve(conn, data)


if __name__ == "__main__":
    main()
