#!/usr/bin/env python3
"""A scripted HTTP peer that misbehaves on purpose, one way per request path, for the client's failure tests.

Usage: misbehaving_http.py PORT   (listens on 127.0.0.1; stops after 120 seconds or when killed)

  /cut-header     a status line and half a header line, then the connection closes
  /cut-body       Content-Length 1000, 10 bytes of body, then the connection closes
  /lying-length   Content-Length 5, 20 bytes of body
  /huge-header    a header line of 1 MiB
  /silent         reads the request and never answers (until the client gives up)
  /dribble        a complete small response, sent one byte every 0.1 seconds
  /loop           302 to itself, forever
  /chunked        a well-formed chunked body ("hello, chunked world")
  /chunked-cut    a chunked body that ends before its last chunk
  /chunked-bad    a chunk size that is not hexadecimal
  /empty          closes without answering anything
  /garbage        a status line whose code is not a number
"""
import socket
import sys
import threading
import time


def read_request(conn):
    data = b""
    conn.settimeout(10)
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    line = data.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    return parts[1] if len(parts) > 1 else "/"


def handle(conn):
    try:
        path = read_request(conn)
        if path == "/cut-header":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Ty")
        elif path == "/cut-body":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n0123456789")
        elif path == "/lying-length":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n" + b"x" * 20)
        elif path == "/huge-header":
            conn.sendall(b"HTTP/1.0 200 OK\r\nX-Big: " + b"h" * (1 << 20) + b"\r\n\r\nbody")
        elif path == "/silent":
            time.sleep(30)
        elif path == "/dribble":
            for b in b"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nslow":
                conn.sendall(bytes([b]))
                time.sleep(0.1)
        elif path == "/loop":
            conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n")
        elif path == "/chunked":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         b"5\r\nhello\r\n2;ext=1\r\n, \r\nE\r\nchunked world!\r\n0\r\nX-Trailer: t\r\n\r\n")
        elif path == "/chunked-cut":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n10\r\nshort")
        elif path == "/chunked-bad":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n")
        elif path == "/empty":
            pass
        elif path == "/garbage":
            conn.sendall(b"HTTP/1.0 abc Strange\r\n\r\nbody")
        else:
            conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
    except OSError:
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    port = int(sys.argv[1])
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(16)
    server.settimeout(1)
    deadline = time.time() + 120
    while time.time() < deadline:
        try:
            conn, _ = server.accept()
        except socket.timeout:
            continue
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
