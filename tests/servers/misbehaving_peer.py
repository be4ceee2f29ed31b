#!/usr/bin/python3
"""misbehaving_peer.py - a server that breaks the line protocols on purpose, for the clients' fault tests.

usage: misbehaving_peer.py PORT MODE
Listens on 127.0.0.1:PORT and treats every connection by MODE:
  truncated   sends the start of a reply ("22") and closes the connection
  endless     sends a multi-line reply ("220-..." lines) that never ends
  longline    sends one line that never ends (bytes without a line break)
  silent      accepts and sends nothing, keeping the connection open
  greet-then-silent   sends a good greeting for FTP, POP3 and SMTP alike ("220 +OK") and then answers nothing
Runs in the foreground until it is terminated."""
import socket
import sys
import threading
import time


def serve(conn, mode):
    try:
        if mode == "truncated":
            conn.sendall(b"22")
        elif mode == "endless":
            while True:
                conn.sendall(b"220-still talking\r\n" * 200)
        elif mode == "longline":
            while True:
                conn.sendall(b"x" * 65536)
        elif mode == "silent":
            time.sleep(3600)
        elif mode == "greet-then-silent":
            conn.sendall(b"220 +OK ready\r\n")
            time.sleep(3600)
    except OSError:
        pass
    finally:
        conn.close()


def main():
    port, mode = int(sys.argv[1]), sys.argv[2]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(8)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, mode), daemon=True).start()


if __name__ == "__main__":
    main()
