#!/usr/bin/python3
"""ftp_peer.py - a scripted FTP server that tries to send the client's data connection somewhere else.

usage: ftp_peer.py PORT MODE
Listens on 127.0.0.1:PORT; each connection gets a greeting, accepts any USER and PASS, answers TYPE, and serves
LIST with one listing line ("-rw-r--r-- 1 u g 5 Jan 1 2020 good.txt") by MODE:
  pasv-elsewhere  PASV names 10.255.0.1 (an address nothing answers at) and the port of a listener on
                  127.0.0.1, where the listing is served
  port-foreign    after PORT, first connects to the client's port from 127.0.0.2 (another host) and offers the
                  line "-rw-r--r-- 1 u g 5 Jan 1 2020 evil.txt", then connects from 127.0.0.1 with the listing
Runs in the foreground until it is terminated."""
import socket
import sys
import threading

GOOD = b"-rw-r--r-- 1 u g 5 Jan 1 2020 good.txt\r\n"
EVIL = b"-rw-r--r-- 1 u g 5 Jan 1 2020 evil.txt\r\n"


def serve(conn, mode):
    f = conn.makefile("rb")
    conn.sendall(b"220 ready\r\n")
    data_listener = None
    port_target = None
    while True:
        line = f.readline()
        if not line:
            break
        command = line.decode("latin-1").strip()
        verb = command.split(" ")[0].upper()
        if verb == "USER":
            conn.sendall(b"331 password\r\n")
        elif verb == "PASS":
            conn.sendall(b"230 logged in\r\n")
        elif verb == "TYPE":
            conn.sendall(b"200 type set\r\n")
        elif verb == "PASV":
            data_listener = socket.socket()
            data_listener.bind(("127.0.0.1", 0))
            data_listener.listen(1)
            p = data_listener.getsockname()[1]
            conn.sendall(b"227 Entering Passive Mode (10,255,0,1,%d,%d)\r\n" % (p // 256, p % 256))
        elif verb == "PORT":
            numbers = [int(n) for n in command[5:].split(",")]
            port_target = ("127.0.0.1", numbers[4] * 256 + numbers[5])
            conn.sendall(b"200 PORT ok\r\n")
        elif verb == "LIST":
            conn.sendall(b"150 here it comes\r\n")
            if data_listener is not None:
                data, _ = data_listener.accept()
                data.sendall(GOOD)
                data.close()
                data_listener.close()
                data_listener = None
            elif port_target is not None:
                try:
                    foreign = socket.socket()
                    foreign.bind(("127.0.0.2", 0))
                    foreign.connect(port_target)
                    foreign.sendall(EVIL)
                    foreign.close()
                except OSError:
                    pass
                data = socket.create_connection(port_target)
                data.sendall(GOOD)
                data.close()
            conn.sendall(b"226 done\r\n")
        elif verb == "QUIT":
            conn.sendall(b"221 bye\r\n")
            break
        else:
            conn.sendall(b"502 not here\r\n")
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
