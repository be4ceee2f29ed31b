#!/usr/bin/python3
"""ftp_peer.py - a scripted FTP server that tries to send the client's data connection somewhere else.

usage: ftp_peer.py PORT MODE
Listens on 127.0.0.1:PORT; each connection gets a greeting, accepts any USER and PASS, answers TYPE, and serves
LIST with one listing line ("-rw-r--r-- 1 u g 5 Jan 1 2020 good.txt") by MODE:
  pasv-elsewhere  PASV names 10.255.0.1 (an address nothing answers at) and the port of a listener on
                  127.0.0.1, where the listing is served
  port-foreign    after PORT, first connects to the client's port from 127.0.0.2 (another host) and offers the
                  line "-rw-r--r-- 1 u g 5 Jan 1 2020 evil.txt", then connects from 127.0.0.1 with the listing
The modes below answer PASV with 127.0.0.1, and CWD and PWD with a current folder kept per connection:
  hostile-names   LIST gives good.txt and entries named to lead a download out of its folder (../escape1.txt,
                  ../../../../tmp/x, /abs.txt, sub/inner.txt, ".", "..", a link to ../up.txt); RETR of any name
                  sends "data of " + the name
  endless-tree    every folder lists a file f.txt and a subfolder "d", without end
  loop-tree       every folder lists f.txt and a subfolder "loop"; CWD into a folder named "loop" leads back to
                  the folder above it, as a link to ".." would
Runs in the foreground until it is terminated."""
import socket
import sys
import threading

GOOD = b"-rw-r--r-- 1 u g 5 Jan 1 2020 good.txt\r\n"
EVIL = b"-rw-r--r-- 1 u g 5 Jan 1 2020 evil.txt\r\n"
HOSTILE = [
    "-rw-r--r-- 1 u g 5 Jan 1 2020 good.txt",
    "-rw-r--r-- 1 u g 5 Jan 1 2020 ../escape1.txt",
    "-rw-r--r-- 1 u g 5 Jan 1 2020 ../../../../tmp/x",
    "-rw-r--r-- 1 u g 5 Jan 1 2020 /abs.txt",
    "-rw-r--r-- 1 u g 5 Jan 1 2020 sub/inner.txt",
    "drwxr-xr-x 2 u g 0 Jan 1 2020 .",
    "drwxr-xr-x 2 u g 0 Jan 1 2020 ..",
    "lrwxrwxrwx 1 u g 5 Jan 1 2020 up -> ../up.txt",
]


def listing(mode):
    if mode == "hostile-names":
        return HOSTILE
    sub = "d" if mode == "endless-tree" else "loop"
    return ["-rw-r--r-- 1 u g 5 Jan 1 2020 f.txt", "drwxr-xr-x 2 u g 0 Jan 1 2020 " + sub]


def change_dir(mode, cwd, target):
    path = target if target.startswith("/") else cwd.rstrip("/") + "/" + target
    parts = [p for p in path.split("/") if p and p != "."]
    folders = []
    for p in parts:
        if p == "..":
            folders = folders[:-1]
        elif p == "loop" and mode == "loop-tree":
            pass  # leads back to where it stands
        else:
            folders.append(p)
    return "/" + "/".join(folders)


def serve_scripted(conn, mode):
    """The modes that keep a current folder and serve downloads."""
    f = conn.makefile("rb")
    conn.sendall(b"220 ready\r\n")
    cwd = "/"
    data_listener = None
    port_target = None

    def open_data():
        if data_listener is not None:
            data, _ = data_listener.accept()
            data_listener.close()
            return data
        return socket.create_connection(port_target)

    while True:
        line = f.readline()
        if not line:
            break
        command = line.decode("latin-1").rstrip("\r\n")
        verb, _, argument = command.partition(" ")
        verb = verb.upper()
        if verb == "USER":
            conn.sendall(b"331 password\r\n")
        elif verb == "PASS":
            conn.sendall(b"230 logged in\r\n")
        elif verb in ("TYPE", "NOOP"):
            conn.sendall(b"200 ok\r\n")
        elif verb == "PWD":
            conn.sendall(b'257 "%s" is the current folder\r\n' % cwd.encode("latin-1"))
        elif verb == "CWD":
            cwd = change_dir(mode, cwd, argument)
            conn.sendall(b"250 ok\r\n")
        elif verb == "PASV":
            data_listener = socket.socket()
            data_listener.bind(("127.0.0.1", 0))
            data_listener.listen(1)
            p = data_listener.getsockname()[1]
            port_target = None
            conn.sendall(b"227 Entering Passive Mode (127,0,0,1,%d,%d)\r\n" % (p // 256, p % 256))
        elif verb == "PORT":
            numbers = [int(n) for n in argument.split(",")]
            port_target = ("127.0.0.1", numbers[4] * 256 + numbers[5])
            data_listener = None
            conn.sendall(b"200 PORT ok\r\n")
        elif verb == "REST":
            conn.sendall(b"350 restarting\r\n")
        elif verb in ("LIST", "NLST", "RETR"):
            conn.sendall(b"150 here it comes\r\n")
            data = open_data()
            if verb == "RETR":
                data.sendall(b"data of " + argument.encode("latin-1"))
            else:
                data.sendall("".join(l + "\r\n" for l in listing(mode)).encode("latin-1"))
            data.close()
            data_listener = None
            conn.sendall(b"226 done\r\n")
        elif verb == "QUIT":
            conn.sendall(b"221 bye\r\n")
            break
        else:
            conn.sendall(b"502 not here\r\n")
    conn.close()


def serve(conn, mode):
    if mode in ("hostile-names", "endless-tree", "loop-tree"):
        serve_scripted(conn, mode)
        return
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
