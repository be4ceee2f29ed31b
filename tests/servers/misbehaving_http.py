#!/usr/bin/env python3
"""A scripted HTTP peer that misbehaves on purpose, one way per request path, for the client's failure tests.

Usage: misbehaving_http.py PORT [CERT KEY]   (listens on 127.0.0.1, over TLS with a certificate and key; stops
after 120 seconds or when killed)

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
  /echo           200 with the request's header lines as the body
  /requests       200 with the paths of every request received so far, one a line
  /to-host        302 to /echo on the same port under the name "localhost" (another origin)
  /to-same        302 to /echo (the same origin)
  /to-ftp         302 to an ftp address;  /to-https  302 to https on the same port, path /leak
  /to-http        302 to plain http on the same port, path /leak (meant for the TLS peer)
  /interim        103 Early Hints and 100 Continue before the real 200 ("real")
  /endless-interim  103 responses that never end
  /endless-body   a 200 without a length whose body never ends
  /big-length     Content-Length 100000000 and then nothing
  /trickle        a 200 without a length whose body comes one byte every 0.5 seconds, forever
  /dir/cookies    Set-Cookie lines with domains an address host may not set, and one without a path
  /no-length      a 200 without a length ("partial body"), then a close: over TLS without the close message
  /no-length-clean  the same, ended with the TLS close message
  /length-no-close  a 200 with its length, then a close without the TLS close message
"""
import socket
import ssl
import sys
import threading
import time

PORT = 0
SCHEME = "http"
RECEIVED = []
RECEIVED_LOCK = threading.Lock()


def read_request(conn):
    data = b""
    conn.settimeout(10)
    while b"\r\n\r\n" not in data and len(data) < 65536:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    head = data.split(b"\r\n\r\n", 1)[0]
    line = head.split(b"\r\n", 1)[0].decode("latin-1")
    parts = line.split(" ")
    path = parts[1] if len(parts) > 1 else "/"
    with RECEIVED_LOCK:
        RECEIVED.append(path)
    return path, head


def reply(conn, body, status=b"200 OK"):
    conn.sendall(b"HTTP/1.0 " + status + b"\r\nContent-Length: " + str(len(body)).encode() + b"\r\n\r\n" + body)


def redirect(conn, location):
    conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: " + location.encode() + b"\r\nContent-Length: 0\r\n\r\n")


def close_without_tls_close(conn):
    # Ends the TCP connection under the TLS layer: no close message reaches the client.
    if isinstance(conn, ssl.SSLSocket):
        raw = socket.socket(fileno=conn.detach())
        raw.shutdown(socket.SHUT_RDWR)
        raw.close()
    else:
        conn.close()


def handle(conn):
    try:
        path, head = read_request(conn)
        path = path.split("?", 1)[0]
        if path == "/echo":
            reply(conn, head.split(b"\r\n", 1)[1] if b"\r\n" in head else b"")
        elif path == "/requests":
            with RECEIVED_LOCK:
                reply(conn, "\n".join(RECEIVED).encode("latin-1"))
        elif path == "/to-host":
            redirect(conn, "%s://localhost:%d/echo" % (SCHEME, PORT))
        elif path == "/to-same":
            redirect(conn, "/echo")
        elif path == "/to-ftp":
            redirect(conn, "ftp://127.0.0.1:%d/leak" % PORT)
        elif path == "/to-https":
            redirect(conn, "https://127.0.0.1:%d/leak" % PORT)
        elif path == "/to-http":
            redirect(conn, "http://127.0.0.1:%d/leak" % PORT)
        elif path == "/interim":
            conn.sendall(b"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n"
                         b"HTTP/1.1 100 Continue\r\n\r\n"
                         b"HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Final: yes\r\n\r\nreal")
        elif path == "/endless-interim":
            while True:
                conn.sendall(b"HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n" * 100)
        elif path == "/endless-body":
            conn.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
            while True:
                conn.sendall(b"e" * 65536)
        elif path == "/big-length":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 100000000\r\n\r\n")
            time.sleep(30)
        elif path == "/trickle":
            conn.sendall(b"HTTP/1.0 200 OK\r\n\r\n")
            while True:
                conn.sendall(b"t")
                time.sleep(0.5)
        elif path == "/dir/cookies":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n"
                         b"Set-Cookie: tld=1; domain=com\r\n"
                         b"Set-Cookie: suffix=1; domain=co.jp\r\n"
                         b"Set-Cookie: ip=1; domain=.0.0.1\r\n"
                         b"Set-Cookie: ok=1; domain=127.0.0.1; path=/\r\n"
                         b"Set-Cookie: plain=1\r\n\r\n")
        elif path in ("/no-length", "/no-length-clean"):
            conn.sendall(b"HTTP/1.0 200 OK\r\n\r\npartial body")
            time.sleep(0.2)
            if path == "/no-length-clean" and isinstance(conn, ssl.SSLSocket):
                conn = conn.unwrap()
            close_without_tls_close(conn)
            return
        elif path == "/length-no-close":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nwhole")
            time.sleep(0.2)
            close_without_tls_close(conn)
            return
        elif path == "/cut-header":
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


def serve_tls(conn, context):
    try:
        conn.settimeout(10)
        conn = context.wrap_socket(conn, server_side=True)
    except (OSError, ssl.SSLError):
        conn.close()
        return
    handle(conn)


def main():
    global PORT, SCHEME
    port = PORT = int(sys.argv[1])
    context = None
    if len(sys.argv) > 3:
        SCHEME = "https"
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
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
        if context:
            threading.Thread(target=serve_tls, args=(conn, context), daemon=True).start()
        else:
            threading.Thread(target=handle, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
