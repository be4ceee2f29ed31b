#!/usr/bin/env python3
"""real_pages.py - the HTML scanner on pages nobody here wrote.

Runs page_links.qvs through qvs over the HTML pages of an installed documentation package and compares, page by
page, what the scanner found (the number of tags, the size of the text, and every "href"/"src" link resolved
against the page's address) with an independent reading of the same bytes written here from the scanner's rules.
Any crash, hang, sanitizer report or difference fails the test. Exit status 77 (skipped) when no page is installed.

usage: real_pages.py --qvs QVS --script page_links.qvs [--stride N] [FOLDER...]
"""
import argparse
import os
import re
import subprocess
import sys

DEFAULT_FOLDERS = ["/usr/share/doc/python3-doc/html"]
BASE = "http://docs.example"
# Arguments per qvs run, to stay far below the command-line limit.
CHUNK = 200


# ---- The page as parseFile reads it: lines up to the first NUL, each ended by CR LF ----

def page_text(raw):
    nul = raw.find(b"\0")
    if nul >= 0:
        raw = raw[:nul]
    if not raw:
        return b""
    lines = re.split(rb"\r\n|\r|\n", raw)
    if raw.endswith((b"\r", b"\n")):
        lines.pop()  # the break that ends the last line starts no new one
    return b"".join(line + b"\r\n" for line in lines)


# ---- Reading one tag ----

QUOT = re.compile(rb"&quot;", re.IGNORECASE)
AMP = re.compile(rb"&amp;", re.IGNORECASE)


def strip_blanks(s):
    return s.strip(bytes(range(33)))


def finish(s, lower):
    s = strip_blanks(s)
    if lower:
        s = s.lower()  # bytes.lower() changes only A-Z
    return QUOT.sub(b'"', s)


def read_tag(tag):
    """Name and attributes (a dict keeping first-occurrence order, last value) of one tag text."""
    tag = AMP.sub(b"&", tag.replace(b"\r", b" ").replace(b"\n", b" ").replace(b"\t", b" "))
    name = b""
    attrs = {}
    state = "idle"
    attr = b""
    value = b""
    started = False
    term = b" "
    for i in range(len(tag)):
        c = tag[i:i + 1]
        if c == b"<":
            state = "name"
        elif state == "name":
            if c == b" " and name == b"":
                continue
            if c in (b" ", b">"):
                name = finish(name, True)
                state = "attr"
            else:
                name += c
        elif state == "attr":
            if c == b" " and attr == b"":
                continue
            if c in (b"=", b">"):
                attr = finish(attr, True)
                state = "value"
                value = b""
                started = False
            else:
                attr += c
        elif state == "value":
            if c == b" " and value == b"":
                continue
            if c == term or c == b">":
                attrs[attr] = finish(value, False)
                attr, value, started, term = b"", b"", False, b" "
                state = "attr"
            elif started:
                value += c
            else:
                if c in (b'"', b"'"):
                    term = c
                else:
                    term = b" "
                    value += c
                started = True
    return name, attrs


# ---- Cutting the page ----

MARK = re.compile(rb"[<>]")


def scan(page):
    """(tags, text size): tags as (name, attrs) in order."""
    tags = []
    text = 0
    pos = 0
    n = len(page)
    while pos < n:
        lt = page.find(b"<", pos)
        if lt < 0:
            text += n - pos
            break
        text += lt - pos
        start = lt
        m = MARK.search(page, lt + 1)
        while m and m.group() == b"<":
            start = m.start()
            m = MARK.search(page, start + 1)
        if not m:
            break
        gt = m.start()
        tag = page[start:gt + 1]
        if tag.lower() == b"<br>":
            text += 2
        else:
            tags.append(read_tag(tag))
        pos = gt + 1
    return tags, text


# ---- Addresses ----

def split_url(text):
    info = {"Url": text}
    rest = strip_blanks(text)
    protocol = b""
    if b"://" in rest:
        protocol, rest = rest.split(b"://", 1)
        protocol = protocol.lower()
    if b"/" in rest:
        slash = rest.index(b"/")
        host, path = rest[:slash], rest[slash:]
    else:
        host, path = rest, b"/"
    user = password = b""
    if b"@" in host:
        userpart, host = host.split(b"@", 1)
        if b":" in userpart:
            user, password = userpart.split(b":", 1)
        else:
            user = userpart
    port = b""
    if b":" in host:
        host, port = host.split(b":", 1)
        port = strip_blanks(port)
        if not is_integer_text(port):
            port = b""
    plain = path
    if protocol != b"ftp" and b"?" in path:
        plain = path[:path.rindex(b"?")]
    directory = plain[:plain.rindex(b"/") + 1] if b"/" in plain else b""
    info.update(Protocol=protocol, User=user, Password=password, Host=host.lower(), Port=port, Path=path,
                Dir=directory)
    return info


def is_integer_text(text):
    m = re.fullmatch(rb"([+-]?)(?:([0-9]+)|(?:\$|0[xX])([0-9a-fA-F]+))", text)
    if not m:
        return False
    if m.group(3) is not None:
        return int(m.group(3), 16) <= 0xFFFFFFFF
    return int(m.group(2)) <= (0x80000000 if m.group(1) == b"-" else 0x7FFFFFFF)


def build_url(info):
    authority = info["Host"]
    if info["User"]:
        authority = info["User"] + b":" + info["Password"] + b"@" + authority
    defaults = {b"http": b"80", b"https": b"443", b"ftp": b"21"}
    port = info["Port"]
    if port and info["Protocol"] in defaults and port != defaults[info["Protocol"]]:
        authority += b":" + port
    return info["Protocol"] + b"://" + authority + info["Path"]


def expand_url(base, link):
    link = link.split(b";", 1)[0]
    info = split_url(base)
    info["Path"] = info["Dir"]
    if b"://" in link:
        return link
    if link.startswith(b"/"):
        info["Path"] = link
        return build_url(info)
    if link.startswith(b"./"):
        info["Path"] = info["Dir"] + link[2:]
        return build_url(info)
    if link.startswith(b"../"):
        s = build_url(info)[:-1]
        while link.startswith(b"../"):
            link = link[3:]
            after = s.index(b"://") + 3
            if b"/" in s[after:]:
                s = s[:s.rindex(b"/")]
        return s + b"/" + link
    info["Path"] = info["Dir"] + link
    return build_url(info)


def escape(data):
    out = []
    for b in data:
        c = chr(b)
        if c.isascii() and (c.isalnum() or c in "!'()*-._"):
            out.append(c)
        elif c == " ":
            out.append("+")
        else:
            out.append("%%%02X" % b)
    return "".join(out)


# ---- The comparison ----

def expected_lines(path):
    with open(path, "rb") as f:
        page = page_text(f.read())
    tags, text = scan(page)
    base = (BASE + path).encode()
    links = []
    for index, (name, attrs) in enumerate(tags):
        for attr, value in attrs.items():
            if b"href" in attr or b"src" in attr:
                link = value if b"://" in value else expand_url(base, value)
                links.append("%d %s %s" % (index, escape(attr), escape(link)))
    return "#%s %d %d" % (path, len(tags), text), sorted(links)


def run_scanner(qvs, script, paths):
    """{path: (header line, sorted link lines)} from one qvs run."""
    done = subprocess.run([qvs, script] + paths, capture_output=True, timeout=600)
    if done.returncode != 0 or done.stderr:
        sys.stderr.write(done.stderr.decode("utf-8", "replace")[-4000:])
        raise SystemExit("qvs failed with status %d" % done.returncode)
    pages = {}
    current = None
    for line in done.stdout.decode("ascii").split("\r\n"):
        if line.startswith("#"):
            current = line.rsplit(" ", 2)[0][1:]
            pages[current] = (line, [])
        elif line:
            pages[current][1].append(line)
    return {path: (header, sorted(links)) for path, (header, links) in pages.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qvs", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--stride", type=int, default=1, help="check every Nth page only")
    parser.add_argument("folders", nargs="*", default=DEFAULT_FOLDERS)
    args = parser.parse_args()

    pages = []
    for folder in args.folders:
        for root, _, files in os.walk(folder, followlinks=True):
            pages += [os.path.join(root, f) for f in files if f.endswith(".html")]
    pages.sort()
    if not pages:
        print("no HTML pages installed in %s (scripts/setup.sh installs python3-doc)" % " ".join(args.folders))
        return 77
    sample = pages[::max(args.stride, 1)]

    failures = 0
    links = 0
    for first in range(0, len(sample), CHUNK):
        chunk = sample[first:first + CHUNK]
        found = run_scanner(args.qvs, args.script, chunk)
        for path in chunk:
            want = expected_lines(path)
            got = found.get(path)
            links += len(want[1])
            if got != want:
                failures += 1
                if failures <= 5:
                    print("DIFFERENT: %s" % path)
                    print("  scanner: %s" % (got[0] if got else "(missing)"))
                    print("  reading: %s" % want[0])
                    if got:
                        only_got = sorted(set(got[1]) - set(want[1]))[:5]
                        only_want = sorted(set(want[1]) - set(got[1]))[:5]
                        print("  only the scanner: %s" % only_got)
                        print("  only the reading: %s" % only_want)
    print("%d of %d pages checked (every %d), %d links, %d different"
          % (len(sample), len(pages), max(args.stride, 1), links, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
