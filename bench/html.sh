#!/usr/bin/env bash
# html.sh - the HTML scanner on a large page: qvs lists the resolved links of a generated 20 MB page the way the
# launcher's scripts do (HtmlParser.parseFile, for-in over tags and attributes, URL.expand), and python3's
# html.parser with urllib.parse.urljoin does the same job in the same run. Wall time and peak memory come from
# /usr/bin/time -v; the table goes to standard output in the form of bench/RESULTS.md.
#
# Usage: bench/html.sh [QVS_BINARY] [MEGABYTES]     (defaults: build/qvs, a Release build; 20)
set -euo pipefail
cd "$(dirname "$0")/.."
qvs_bin=${1:-build/qvs}
megabytes=${2:-20}
[ -x "$qvs_bin" ] || { echo "html.sh: no qvs at $qvs_bin (cmake -S . -B build -G Ninja && cmake --build build)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "html.sh: /usr/bin/time is missing (scripts/setup.sh installs it)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
page="$tmp/page.html"

# A page of documentation-like markup: navigation, headings, paragraphs with relative, absolute and parent links,
# images, tables, comments and scripts (without "<" inside, so both readers see the same tags).
python3 - "$page" "$megabytes" <<'PY'
import random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1)
words = "the of scanner page link table value module function class object method return string list".split()
def text(n):
    return " ".join(rnd.choice(words) for _ in range(n))
parts = ['<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Big page</title>\n'
         '<link rel="stylesheet" href="../_static/style.css" type="text/css">\n'
         '<script src="../_static/doc.js"></script>\n</head>\n<body>\n']
size = sum(map(len, parts))
section = 0
while size < megabytes * 1000 * 1000:
    section += 1
    block = ['<div class="section" id="s%d">\n<h2>%s<a class="headerlink" href="#s%d" title="Link">&para;</a></h2>\n'
             % (section, text(4), section)]
    for p in range(rnd.randint(2, 6)):
        block.append("<p>%s <a class=\"reference internal\" href=\"%s.html#%s\"><code>%s</code></a> %s "
                     "<a href='../lib/%s.html'>%s</a> <a href=http://example.org/%s?a=1&amp;b=2>x</a> %s</p>\n"
                     % (text(12), rnd.choice(words), rnd.choice(words), text(1), text(10), rnd.choice(words),
                        text(2), rnd.choice(words), text(8)))
    if section % 3 == 0:
        block.append('<table class="docutils"><tr><th>a</th><th>b</th></tr>\n')
        for r in range(4):
            block.append('<tr><td><a href="./t%d.html">%s</a></td><td>%s<br>%s</td></tr>\n'
                         % (r, text(2), text(3), text(3)))
        block.append('</table>\n')
    if section % 5 == 0:
        block.append('<img src="../_images/f%d.png" alt="figure %d" width=400 height=300>\n' % (section, section))
        block.append('<!-- generated section %d -->\n<script>var s%d = "x";</script>\n' % (section, section))
    block.append("</div>\n")
    chunk = "".join(block)
    parts.append(chunk)
    size += len(chunk)
parts.append("</body>\n</html>\n")
open(path, "w").write("".join(parts))
PY

cat > "$tmp/links.qvs" <<'EOF2'
var a = new HtmlParser;
a.parseFile(arguments[0]);
var u = new URL("http://docs.example/library/big.html");
for (i in a) {
    for (ii in a[i]) {
        if (ii.indexOf("href") != -1 || ii.indexOf("src") != -1) {
            var v = a[i][ii];
            if (v.indexOf("://") != -1)
                println(v);
            else
                println(u.expand(v));
        }
    }
}
EOF2

cat > "$tmp/links.py" <<'EOF2'
import sys
from html.parser import HTMLParser
from urllib.parse import urljoin
base = "http://docs.example/library/big.html"
class Links(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.out = []
    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value is not None and ("href" in name or "src" in name):
                self.out.append(value if "://" in value else urljoin(base, value))
    handle_startendtag = handle_starttag
p = Links()
with open(sys.argv[1], encoding="utf-8", errors="surrogateescape") as f:
    p.feed(f.read())
p.close()
print("\n".join(p.out))
EOF2

measure() { # name command...: "name wall_seconds cpu_seconds peak_kb links"
  local name=$1; shift
  /usr/bin/time -v "$@" > "$tmp/$name.out" 2> "$tmp/$name.time"
  local wall cpu peak links
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$tmp/$name.time")
  cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$tmp/$name.time")
  peak=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$tmp/$name.time")
  links=$(grep -c . "$tmp/$name.out" || true)
  echo "$name $wall $cpu $peak $links"
}

page_bytes=$(stat -c %s "$page")
read -r _ q_wall q_cpu q_peak q_links < <(measure qvs "$qvs_bin" "$tmp/links.qvs" "$page")
read -r _ p_wall p_cpu p_peak p_links < <(measure python python3 "$tmp/links.py" "$page")
tags=$(grep -o '<' "$page" | wc -l)

# CPU time (user + system) is the measure: wall time moves with whatever else the machine runs.
awk -v bytes="$page_bytes" -v tags="$tags" -v qw="$q_wall" -v qc="$q_cpu" -v qp="$q_peak" -v ql="$q_links" \
    -v pw="$p_wall" -v pc="$p_cpu" -v pp="$p_peak" -v pl="$p_links" 'BEGIN {
  mb = bytes / 1e6
  printf "Page: %.1f MB, %d \"<\", links found: qvs %d, html.parser %d\n\n", mb, tags, ql, pl
  printf "| reader | CPU (s) | wall (s) | MB/s (CPU) | peak RSS (MB) | peak / page |\n|---|---:|---:|---:|---:|---:|\n"
  printf "| qvs (HtmlParser, URL.expand) | %.2f | %.2f | %.1f | %.1f | %.2f |\n", qc, qw, mb / qc, qp / 1024, qp * 1024 / bytes
  printf "| python3 html.parser + urljoin | %.2f | %.2f | %.1f | %.1f | %.2f |\n", pc, pw, mb / pc, pp / 1024, pp * 1024 / bytes
  printf "\nqvs takes %.2fx less CPU time than html.parser; its peak memory is %.2fx the page.\n", pc / qc, qp * 1024 / bytes
}'
# The lists differ by design only where a link starts with "#" (qvs appends it to the page's folder, urljoin to
# the page) and in line ends (qvs writes CR LF).
tr -d '\r' < "$tmp/qvs.out" | grep -v '/#' | sort > "$tmp/qvs.sorted"
grep -v '/big.html#' "$tmp/python.out" | sort > "$tmp/python.sorted"
if ! cmp -s "$tmp/qvs.sorted" "$tmp/python.sorted"; then
  echo "note: the link lists differ beyond \"#\" links:"
  diff "$tmp/qvs.sorted" "$tmp/python.sorted" | head -5
fi
