#!/usr/bin/env python3
# make_seeds.py - writes the seed corpora of fuzz/corpus/ from the tests: the script tests for the lexer, parser
# and script targets, and the case tables of the unit tests for the lexer, parser, regexp, format and format_float
# targets, each seed in the input layout its target reads (see the comment at the top of each fuzz_*.cpp), and a
# few random inputs for the program generator (the decisions of program_gen.h, any bytes will do). It also
# writes fuzz/qvscript.dict, the dictionary of the script targets: every keyword and operator of tokens.def and the
# names of the built-in classes, methods and properties.
#
# Run it again after adding tests; it replaces only the files whose names start with "t_" (the seeds taken from
# tests), so inputs saved from fuzzing runs stay. Script files are UTF-8 and become CP932, as qvs reads them.
import math
import re
import struct
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
UNIT = ROOT / "tests" / "unit"
# Seeds larger than this are left out: fuzzing works best on small inputs, and run.sh limits the input length.
MAX_SEED = 4096

# ---- C++ literals and table rows ----------------------------------------------------------------------------------

TOKEN = re.compile(r'''
    (?P<str>(?:u8|L|u|U)?"(?:[^"\\\n]|\\.)*"s?)
  | (?P<chr>'(?:[^'\\\n]|\\.)+')
  | (?P<num>[-+]?(?:\d+\.?\d*(?:[eE][-+]?\d+)?|\.\d+(?:[eE][-+]?\d+)?)[fFlLuU]*)
  | (?P<name>[A-Za-z_][A-Za-z_0-9:<>]*(?:\(\))?)
  | (?P<punct>[{}(),+\-;=\[\]*&|])
  | (?P<space>\s+)
''', re.VERBOSE)


def decode_literal(text):
    """The bytes of a C++ narrow string literal (without quotes, with escapes)."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out += c.encode("utf-8")
            i += 1
            continue
        i += 1
        e = text[i]
        simple = {"n": 10, "r": 13, "t": 9, "v": 11, "f": 12, "a": 7, "b": 8, "\\": 92, '"': 34, "'": 39, "?": 63}
        if e in simple:
            out.append(simple[e])
            i += 1
        elif e == "x":
            j = i + 1
            while j < len(text) and text[j] in "0123456789abcdefABCDEF":
                j += 1
            out.append(int(text[i + 1:j], 16) & 0xFF)
            i = j
        elif e in "01234567":
            j = i
            while j < len(text) and j < i + 3 and text[j] in "01234567":
                j += 1
            out.append(int(text[i:j], 8) & 0xFF)
            i = j
        else:
            out += e.encode("utf-8")
            i += 1
    return bytes(out)


def tokens(text):
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind != "space":
            yield kind, m.group(kind)


def split_fields(toks):
    """Splits a token list at its top-level commas."""
    fields, current, depth = [], [], 0
    for kind, value in toks:
        if value in "({[":
            depth += 1
        elif value in ")}]":
            depth -= 1
        if value == "," and depth == 0 and kind == "punct":
            fields.append(current)
            current = []
        else:
            current.append((kind, value))
    if current:
        fields.append(current)
    return fields


class Evaluator:
    """Evaluates the simple expressions of test tables: string concatenations and numbers."""

    NUMBERS = {"INFINITY": math.inf, "NAN": math.nan, "kRegExpSplitNoLimit": -1,
               "std::numeric_limits<std::int32_t>::min()": -2 ** 31,
               "std::numeric_limits<std::int32_t>::max()": 2 ** 31 - 1,
               "std::numeric_limits<double>::max()": sys.float_info.max,
               "std::numeric_limits<double>::min()": sys.float_info.min,
               "std::numeric_limits<double>::denorm_min()": 5e-324,
               "std::numeric_limits<double>::infinity()": math.inf,
               "std::numeric_limits<double>::quiet_NaN()": math.nan}

    def __init__(self):
        self.strings = {}

    def value(self, field):
        if not field:
            return None
        if all(k == "num" or v in "-+()" for k, v in field) or (len(field) <= 2 and field[-1][1] in self.NUMBERS):
            sign = -1 if field[0][1] == "-" else 1
            last = field[-1][1]
            if last in self.NUMBERS:
                return sign * self.NUMBERS[last]
            try:
                number = float(last.rstrip("fFlLuU"))
            except ValueError:
                return None
            number *= sign
            return int(number) if number.is_integer() and "." not in last and "e" not in last.lower() else number
        out = b""
        expect_operand = True
        for kind, value in field:
            if expect_operand:
                if kind == "str":
                    body = value[value.index('"') + 1:value.rindex('"')]
                    out += decode_literal(body)
                    # Adjacent literals join without "+".
                    expect_operand = False
                    continue
                if kind == "name" and value in self.strings:
                    out += self.strings[value]
                    expect_operand = False
                    continue
                return None
            if kind == "str":
                body = value[value.index('"') + 1:value.rindex('"')]
                out += decode_literal(body)
            elif value == "+":
                expect_operand = True
            else:
                return None
        return out if not expect_operand else None


def table_rows(path, evaluator):
    """Yields (field names, field token lists) for every row of every case table in a test file. A row is a
    braced initializer starting with a string literal; its field names are those of the struct declared last."""
    text = path.read_text(encoding="utf-8")
    fields = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r'\s*(?:const\s+)?std::string\s+(k\w+)\s*=\s*(.*);', line)
        if m:
            value = evaluator.value(list(tokens(m.group(2))))
            if isinstance(value, bytes):
                evaluator.strings[m.group(1)] = value
        if re.match(r"\s*struct\s+\w+\s*\{\s*$", line):
            fields = []
            i += 1
            while i < len(lines) and not re.match(r"\s*\};", lines[i]):
                d = re.match(r"\s*[\w:<>,\s\*]+?[\s\*&]+(\w+)(?:\s*=\s*[^;]*)?;", lines[i])
                if d and "(" not in lines[i]:
                    fields.append(d.group(1))
                i += 1
            continue
        if re.match(r'\s*\{\s*(?:std::string\()?"', line) and fields:
            row = line
            depth = row.count("{") - row.count("}")
            while depth > 0 and i + 1 < len(lines):
                i += 1
                row += "\n" + lines[i]
                depth = row.count("{") - row.count("}")
            inner = row.strip()
            inner = inner[1:inner.rindex("}")]
            yield fields, split_fields(list(tokens(inner)))
        i += 1


def string_literals(path, evaluator):
    """Every string literal of a file, adjacent ones joined."""
    text = path.read_text(encoding="utf-8")
    for m in re.finditer(r'"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*', text):
        parts = re.findall(r'"((?:[^"\\\n]|\\.)*)"', m.group(0))
        yield b"".join(decode_literal(p) for p in parts)


# ---- Writing seeds ------------------------------------------------------------------------------------------------

def clean(target):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.glob("t_*"):
        old.unlink()
    return folder


def write(folder, name, data, written):
    if len(data) > MAX_SEED:
        return
    safe = re.sub(r"[^A-Za-z0-9_.-]", "_", name)
    path = folder / ("t_" + safe)
    n = 1
    while path.exists():
        n += 1
        path = folder / f"t_{safe}_{n}"
    path.write_bytes(data)
    written[folder.name] = written.get(folder.name, 0) + 1


def script_seeds(written):
    folder = clean("script")
    for path in sorted((ROOT / "tests" / "scripts").rglob("*.qvs")):
        text = path.read_text(encoding="utf-8")
        try:
            data = text.encode("cp932")
        except UnicodeEncodeError:
            data = text.encode("cp932", errors="replace")
        write(folder, str(path.relative_to(ROOT / "tests" / "scripts")).replace(".qvs", ""), data, written)


def source_seeds(target, files, written):
    folder = clean(target)
    seen = set()
    for path in files:
        ev = Evaluator()
        for n, literal in enumerate(string_literals(path, ev)):
            if len(literal) >= 3 and literal not in seen:
                seen.add(literal)
                write(folder, f"{path.stem}_{n}", literal, written)


def regexp_seeds(written):
    folder = clean("regexp")
    flags_bits = {"i": 1, "g": 2, "m": 4}
    for path in [UNIT / "regex" / "regexp_test.cpp", UNIT / "builtins" / "regexp_object_test.cpp"]:
        ev = Evaluator()
        for names, fields in table_rows(path, ev):
            row = dict(zip(names, (ev.value(f) for f in fields)))
            if not isinstance(row.get("pattern"), bytes):
                continue
            subject = next((row[k] for k in ("text", "subject", "input") if isinstance(row.get(k), bytes)), b"")
            flags = row.get("flags") if isinstance(row.get("flags"), bytes) else b""
            options = sum(bits for letter, bits in flags_bits.items() if letter.encode() in flags)
            replacement = row.get("replacement") if isinstance(row.get("replacement"), bytes) else b""
            limit = row.get("limit") if isinstance(row.get("limit"), int) else -1
            limit = max(-128, min(127, limit))
            name = row.get("name").decode("latin-1") if isinstance(row.get("name"), bytes) else "row"
            data = bytes([options, limit & 0xFF]) + row["pattern"] + b"\0" + replacement + b"\0" + subject
            write(folder, f"{path.stem}_{name}", data, written)
            if replacement:
                # The same case once more with the callback that changes the pattern while Replace runs.
                write(folder, f"{path.stem}_{name}_resource", bytes([options | 8, limit & 0xFF]) + data[2:],
                      written)


def format_seeds(written):
    folder = clean("format")
    ev = Evaluator()
    path = UNIT / "util" / "format_test.cpp"
    for names, fields in table_rows(path, ev):
        if len(fields) < 2:
            continue
        fmt = ev.value(fields[0])
        if not isinstance(fmt, bytes):
            continue
        data = fmt + b"\0"
        arg_fields = fields[1]
        if arg_fields and arg_fields[0][1] == "{":
            arg_fields = arg_fields[1:-1]
        for arg in split_fields(arg_fields):
            if len(arg) < 3 or arg[0][0] != "name":
                continue
            kind, inner = arg[0][1], arg[2:-1]
            value = ev.value(inner)
            if kind == "I":
                data += b"\0" + struct.pack("<i", int(value) if isinstance(value, (int, float)) else 0)
            elif kind == "F":
                data += b"\1" + struct.pack("<d", float(value) if isinstance(value, (int, float)) else 0.0)
            elif kind == "S":
                text = value if isinstance(value, bytes) else b""
                data += b"\2" + bytes([min(len(text), 255)]) + text[:255]
            elif kind == "P":
                data += b"\3" + struct.pack("<Q", int(value) if isinstance(value, (int, float)) else 0)
        write(folder, f"format_{written.get('format', 0)}", data, written)


def format_float_seeds(written):
    folder = clean("format_float")
    ev = Evaluator()
    path = UNIT / "util" / "format_float_test.cpp"
    for names, fields in table_rows(path, ev):
        row = dict(zip(names, (ev.value(f) for f in fields)))
        picture, value = row.get("picture"), row.get("value")
        if isinstance(picture, bytes) and isinstance(value, (int, float)):
            write(folder, f"format_float_{written.get('format_float', 0)}", struct.pack("<d", float(value)) + picture,
                  written)


def write_dictionary():
    words = []
    tokens_def = (ROOT / "src" / "front" / "tokens.def").read_text(encoding="utf-8")
    for m in re.finditer(r'^QV_(KEYWORD|TOKEN)\((\w+), (\d+), "([^"]*)"\)(.*)$', tokens_def, re.M):
        kind, spelling, comment = m.group(1), m.group(4), m.group(5)
        if kind == "KEYWORD" or (len(spelling) <= 3 and not spelling.isalpha()):
            words.append(spelling)
        if "//" in comment:
            words.extend(comment.split("//", 1)[1].split())
    # Punctuation that belongs to no token of its own: comments, string and regular-expression delimiters, pragmas.
    words += ["//", "/*", "*/", '"', "'", "\\", "\\x", "\\u", "@set @", "SHORT_CIRCUIT", "VERSION7", "/g", "/i", "/m", "0x", "1e",
              ".*", "e+", "E-"]
    builtins = ROOT / "src" / "builtins"
    for path in sorted(builtins.glob("*.cpp")) + [ROOT / "src" / "core" / "object.cpp"]:
        text = path.read_text(encoding="utf-8")
        words += re.findall(r'\{"([A-Za-z_$][\w$]*)",\s*(?:&TJ|TJPropType)', text)
        words += re.findall(r'RegisterClass\("(\w+)"', text)
    seen, lines = set(), []
    for w in words:
        if w and w not in seen:
            seen.add(w)
            escaped = w.replace("\\", "\\\\").replace('"', '\\"')
            lines.append(f'"{escaped}"')
    header = ["# qvscript.dict - written by make_seeds.py: the keywords and operators of tokens.def and the names",
              "# of the built-in classes, methods and properties."]
    (ROOT / "fuzz" / "qvscript.dict").write_text("\n".join(header + lines) + "\n", encoding="ascii")
    print(f"qvscript.dict: {len(lines)} entries")


def program_seeds(written):
    """Random decisions for the program generator, from a fixed seed so that the files stay the same."""
    import random
    folder = clean("program")
    rng = random.Random(1)
    for n in range(16):
        write(folder, f"random_{n}", bytes(rng.randrange(256) for _ in range(64 * (n + 1))), written)


def main():
    written = {}
    write_dictionary()
    program_seeds(written)
    script_seeds(written)
    source_seeds("lexer", [UNIT / "front" / "lexer_test.cpp"], written)
    source_seeds("parser", [UNIT / "front" / "parser_test.cpp", UNIT / "front" / "syntax_tree_test.cpp"], written)
    regexp_seeds(written)
    format_seeds(written)
    format_float_seeds(written)
    for target, count in sorted(written.items()):
        print(f"{target}: {count} seeds")


if __name__ == "__main__":
    main()
