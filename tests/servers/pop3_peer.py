#!/usr/bin/python3
"""pop3_peer.py - a scripted POP3 server whose messages attack the client's disk and memory.

usage: pop3_peer.py PORT [MEGABYTES]
Listens on 127.0.0.1:PORT; every connection accepts any USER and PASS and serves four messages:
  1  attachments named to overwrite or escape: ".bashrc", "../escape.txt", "sub/../../up.txt", "a.txt" twice
  2  100000 Base64 parts without a name
  3  150 Base64 parts without a name
  4  a text message of MEGABYTES (default 8) in lines of 76 characters
  5  a message that never ends (lines without the final ".")
Each Base64 part holds the bytes 0, 1, 2. Runs in the foreground until it is terminated."""
import socket
import sys
import threading

PART = b"Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n"


def named(name):
    return b'--b1\r\nContent-Type: application/octet-stream; name="' + name + b'"\r\n' + PART


def multipart(parts):
    return b"From: peer@example.com\r\nContent-Type: multipart/mixed; boundary=b1\r\n\r\n" + parts + b"--b1--\r\n"


def messages(megabytes):
    hostile = multipart(b"".join(named(n) for n in
                                 [b".bashrc", b"../escape.txt", b"sub/../../up.txt", b"a.txt", b"a.txt"]))
    many = multipart((b"--b1\r\nContent-Type: application/octet-stream\r\n" + PART) * 100000)
    nameless = multipart((b"--b1\r\nContent-Type: application/octet-stream\r\n" + PART) * 150)
    line = b"x" * 76 + b"\r\n"
    big = b"Subject: big\r\n\r\n" + line * (megabytes * 1024 * 1024 // len(line))
    return [hostile, many, nameless, big]


def serve(conn, texts):
    f = conn.makefile("rb")
    conn.sendall(b"+OK ready\r\n")
    while True:
        line = f.readline()
        if not line:
            break
        verb, _, argument = line.decode("latin-1").strip().partition(" ")
        verb = verb.upper()
        if verb in ("USER", "PASS", "NOOP", "DELE"):
            conn.sendall(b"+OK\r\n")
        elif verb == "STAT":
            conn.sendall(b"+OK 5 0\r\n")
        elif verb in ("RETR", "TOP"):
            number = int(argument.split(" ")[0])
            conn.sendall(b"+OK message follows\r\n")
            try:
                if number == 5:
                    while True:
                        conn.sendall((b"y" * 76 + b"\r\n") * 1000)
                conn.sendall(texts[number - 1] + b".\r\n")
            except OSError:
                break
        elif verb == "QUIT":
            conn.sendall(b"+OK bye\r\n")
            break
        else:
            conn.sendall(b"-ERR unknown\r\n")
    conn.close()


def main():
    port = int(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    texts = messages(megabytes)
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", port))
    server.listen(8)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, texts), daemon=True).start()


if __name__ == "__main__":
    main()
