#!/usr/bin/env bash
# Japanese code conversion speed: qvs against nkf on a generated 10 MB mixed Shift_JIS text.
#
# Usage: bench/jconvert.sh QVS_BINARY        (a Release build; needs nkf, GNU time and /usr/bin/python3)
# Environment: N (runs per converter, interleaved, default 5), MB (size of the text, default 10).
#
# Three jobs, each timed as the least CPU time (user + system) of N runs, start-up included:
#   sjis-jis-sjis  Shift_JIS -> JIS -> Shift_JIS (nkf: two runs, one per direction, through a file)
#   sjis-euc       Shift_JIS -> EUC-JP             (nkf -x: half-width katakana stay half-width, as ours do)
#   sjis-utf8      Shift_JIS -> UTF-8              (nkf -x, likewise)
# The outputs are compared (as characters for the round trip, where half-width katakana come back full-width
# from both): "same" or DIFFERENT in the last column.
set -u
LC_ALL=C
export LC_ALL
qvs_bin=${1:?usage: bench/jconvert.sh QVS_BINARY}
N=${N:-5}
MB=${MB:-10}
timebin=$(type -P time || true)
[ -n "$timebin" ] || { echo "jconvert.sh: GNU time is missing (apt-get install -y time)" >&2; exit 2; }
command -v nkf > /dev/null || { echo "jconvert.sh: nkf is missing (apt-get install -y nkf)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The text: lines mixing kanji, hiragana, katakana, half-width katakana (some with marks), NEC row 13 signs,
# characters whose second byte is 0x5C, full-width and plain ASCII.
/usr/bin/python3 - "$tmp/in.txt" "$MB" <<'EOF'
import random, sys
random.seed(12)
def sjis(s): return s.encode('cp932')
kanji = [bytes([l, t]) for l in range(0x88, 0x98) for t in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD))
         if not (l == 0x88 and t < 0x9F)]
pieces = [sjis(s) for s in ["ひらがなの文章、", "カタカナ", "テスト。", "「引用」", "ＡＢＣ１２３"]]
pieces += [b"\xb6\xde\xca\xdf\xb1\xb2\xb3", b"\x87\x40\x87\x54\x87\x8a", b"\x83\x5c\x95\x5c\x94\x5c",
           b" ascii text 0123456789 ", b"http://example.com/path?q=1"]
out = bytearray()
target = int(sys.argv[2]) * 1024 * 1024
while len(out) < target:
    line = bytearray()
    while len(line) < 70:
        if random.random() < 0.5:
            line += b"".join(random.choice(kanji) for _ in range(random.randint(1, 6)))
        else:
            line += random.choice(pieces)
    out += line + b"\r\n"
open(sys.argv[1], "wb").write(out)  # whole lines: a cut could leave half a character
EOF

cat > "$tmp/jis.qvs" <<'EOF'
write(read().fromSJIStoJIS().fromJIStoSJIS());
EOF
cat > "$tmp/euc.qvs" <<'EOF'
write(read().fromSJIStoEUC());
EOF
cat > "$tmp/utf8.qvs" <<'EOF'
write(read().toUTF8());
EOF

# Each job: the qvs command and the nkf command, both reading in.txt and writing their output file.
qvs_cmd() { "$qvs_bin" --sjis "$tmp/$1.qvs" < "$tmp/in.txt" > "$tmp/qvs-$1.out"; }
nkf_cmd() {
  case "$1" in
    jis) nkf -S -j < "$tmp/in.txt" > "$tmp/nkf-mid.txt" && nkf -J -s < "$tmp/nkf-mid.txt" > "$tmp/nkf-jis.out" ;;
    euc) nkf -x -S -e < "$tmp/in.txt" > "$tmp/nkf-euc.out" ;;
    utf8) nkf -x -S -w < "$tmp/in.txt" > "$tmp/nkf-utf8.out" ;;
  esac
}
export -f qvs_cmd nkf_cmd
export qvs_bin tmp

cpu() { "$timebin" -f '%U %S' bash -c "$1" 2>&1 >/dev/null | tail -1 | awk '{ printf "%.3f", $1 + $2 }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (a < b) ? a : b }'; }

printf '| conversion (%s MB) | qvs (s) | nkf (s) | qvs/nkf | output |\n' "$MB"
printf '|---|---:|---:|---:|---|\n'
for job in jis euc utf8; do
  best_qvs=999999
  best_nkf=999999
  for _ in $(seq "$N"); do
    best_qvs=$(smaller "$best_qvs" "$(cpu "qvs_cmd $job")")
    best_nkf=$(smaller "$best_nkf" "$(cpu "nkf_cmd $job")")
  done
  case "$job" in
    jis) name="Shift_JIS -> JIS -> Shift_JIS"
         # nkf gives the IBM form of NEC-selected characters, we the NEC form: compare characters.
         iconv -f CP932 -t UTF-8 "$tmp/qvs-jis.out" > "$tmp/a" 2>/dev/null
         iconv -f CP932 -t UTF-8 "$tmp/nkf-jis.out" > "$tmp/b" 2>/dev/null ;;
    euc) name="Shift_JIS -> EUC-JP"; cp "$tmp/qvs-euc.out" "$tmp/a"; cp "$tmp/nkf-euc.out" "$tmp/b" ;;
    utf8) name="Shift_JIS -> UTF-8"; cp "$tmp/qvs-utf8.out" "$tmp/a"; cp "$tmp/nkf-utf8.out" "$tmp/b" ;;
  esac
  same=DIFFERENT
  cmp -s "$tmp/a" "$tmp/b" && same=same
  ratio=$(awk -v q="$best_qvs" -v k="$best_nkf" 'BEGIN { printf "%.2f", (k > 0) ? q / k : 0 }')
  printf '| %s | %s | %s | %s | %s |\n' "$name" "$best_qvs" "$best_nkf" "$ratio" "$same"
done
