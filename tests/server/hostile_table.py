#!/usr/bin/env python3
"""The hostile-server rows (hostile_rows.tsv, wine_gaps.tsv) for the tests and the docs.

Usage:
  hostile_table.py --header OUTDIR          writes the row lists the test programs include
  hostile_table.py --check-docs HARDENING   fails, with a diff, when the hostile-server table
                                            of docs/hardening.md is not the one the rows make
  hostile_table.py --write-docs HARDENING   writes that table into the file

The files written to OUTDIR (each a list of C++ initializers, included where the test
defines the row type, or declarations):
  wine_gaps.inc          the gap texts, one constant each
  exports_rows.inc       HostileResponses rows (tests/hostile/hostile_test.cpp)
  exports_tls_rows.inc   HostileTls rows
  failure_rows.inc       FailureClasses rows (tests/hostile/failure_classes_test.cpp)
  transport_rows.inc     Hostile rows (tests/transport/transport_hostile_test.cpp)
  transport_kept_rows.inc  Kept rows of the same file

--check-docs also checks that every test:Suite.Name the rows name is a test in the sources.
"""

import difflib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ROWS = os.path.join(HERE, "hostile_rows.tsv")
GAPS = os.path.join(HERE, "wine_gaps.tsv")
COLUMNS = ["route", "exports", "wine", "transport", "fault", "why", "linux", "dll_on_wine"]
DOC_HEADER = ["fault", "why it matters", "what the host gets (Linux)", "the DLL under Wine"]
DOC_START = "| fault |"
TEST_SOURCES = ["tests/hostile", "tests/transport"]


class TableError(Exception):
    pass


def read_tsv(path, columns):
    """The rows of a tab-separated file as dicts, with their line numbers; # starts a comment."""
    rows, header = [], None
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if header is None:
                if fields != columns:
                    raise TableError("%s:%d: the columns are %s" % (path, number, columns))
                header = fields
                continue
            if len(fields) != len(columns):
                raise TableError("%s:%d: %d fields, not %d" %
                                 (path, number, len(fields), len(columns)))
            row = dict(zip(columns, fields))
            row["line"] = "%s:%d" % (os.path.basename(path), number)
            rows.append(row)
    return rows


def gaps():
    return {row["name"]: row["text"] for row in read_tsv(GAPS, ["name", "text"])}


TOKEN = re.compile(r'\s*(?:([a-z]+)="((?:[^"\\]|\\.)*)"|"((?:[^"\\]|\\.)*)"|(\S+))')


def unescape(text):
    return text.encode("latin-1").decode("unicode_escape").encode("latin-1")


def tokens(text):
    """Space-separated tokens: "..." is one, its C escapes undone, as bytes; key="..." is one,
    as a (key, text) pair; the others are words."""
    out, at = [], 0
    text = text.strip()
    while at < len(text):
        match = TOKEN.match(text, at)
        if match is None:
            raise TableError("cannot read %r" % text[at:])
        at = match.end()
        if match.group(1) is not None:
            out.append((match.group(1), match.group(2)))
        elif match.group(3) is not None:
            out.append(unescape(match.group(3)))
        else:
            out.append(match.group(4))
    return out


def is_body(token):
    return isinstance(token, bytes) or (isinstance(token, str) and token.startswith("zeros("))


def cxx_string(token):
    """A C++ std::string expression for a body token."""
    if isinstance(token, str):
        count = int(token[len("zeros("):-1])
        return "std::string(%d, '\\0')" % count
    text = "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\?' else "\\%03o" % b
                   for b in token)
    return 'std::string("%s", %d)' % (text, len(token))


def cxx_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def outcome(words, line):
    """RESULT [BODY] [ERROR] from the front of words, and the words left."""
    if not words or isinstance(words[0], (bytes, tuple)):
        raise TableError("%s: no result" % line)
    result, words = words[0], words[1:]
    body = b""
    if words and is_body(words[0]):
        body, words = words[0], words[1:]
    error = "0"
    if words and isinstance(words[0], str) and "=" not in words[0]:
        error, words = words[0], words[1:]
    return result, body, error, words


def options(words, line, known):
    """The key=value words (and "patient"), each one of known."""
    out = {}
    for word in words:
        if isinstance(word, tuple):
            out[word[0]] = word[1]
        elif isinstance(word, str) and "=" in word:
            key, value = word.split("=", 1)
            out[key] = value
        elif word == "patient":
            out["patient"] = True
        else:
            raise TableError("%s: cannot read %r" % (line, word))
    for key in out:
        if key not in known:
            raise TableError("%s: no option %s here" % (line, key))
    return out


def parse_route(route, line):
    """(listener kind, scheme, host, port variable, target)."""
    if route.startswith("kept "):
        return "kept", "http", None, None, route[5:]
    if route.startswith("kept-tls "):
        return "kept-tls", "https", None, None, route[9:]
    match = re.fullmatch(r"(https?)://([^:/]+):([A-Z0-9_]+)(/.*)", route)
    if match:
        return "url", match.group(1), match.group(2), match.group(3), match.group(4)
    if route.startswith("/"):
        return "plain", "http", "localhost", "VH_HOSTILE_PORT", route
    raise TableError("%s: cannot read the route %r" % (line, route))


def wine_of(text, known, line):
    """The C++ OnWine for the wine column."""
    words = tokens(text)
    if text in ("same", "-"):
        return None
    if words[0] == "skip" and len(words) == 2 and words[1] in known:
        return "WineSkips(%s)" % words[1]
    if words[0] == "gives" and words[-1] in known:
        result, body, error, rest = outcome(words[1:-1], line)
        if not rest:
            return "WineGives(%s, %s, %s, %s)" % (result, cxx_string(body), error, words[-1])
    raise TableError("%s: cannot read the wine column %r" % (line, text))


def test_lists(rows, known):
    """The row lists, by the file they go to."""
    out = {name: [] for name in ("exports_rows", "exports_tls_rows", "failure_rows",
                                 "transport_rows", "transport_kept_rows")}
    listeners = {"kept": 0, "kept-tls": 0}
    for row in rows:
        line = row["line"]
        kind, scheme, host, variable, target = parse_route(row["route"], line)
        listener = -1
        if kind in listeners:
            listener = listeners[kind]
            listeners[kind] += 1
        exports, transport = row["exports"], row["transport"]
        if exports != "-" and not exports.startswith("test:"):
            result, body, error, rest = outcome(tokens(exports), line)
            opts = options(rest, line, ("cap", "settle", "next", "class"))
            if row["wine"] == "-":
                raise TableError("%s: a row through the exports says how it fares under Wine" %
                                 line)
            wine = wine_of(row["wine"], known, line)
            if "next" in opts and opts["next"] not in known:
                raise TableError("%s: no gap %s" % (line, opts["next"]))
            if "class" in opts:
                if kind not in ("plain", "url"):
                    raise TableError("%s: a failure class is on a listener of its own" % line)
                out["failure_rows"].append(
                    "FailureRow{%s, %s, %s, %s, %s, %s, %s%s}," %
                    (cxx_text(opts["class"]), cxx_text(scheme), cxx_text(host),
                     cxx_text(variable), cxx_text(target), result, error,
                     ", " + wine if wine else ""))
            elif kind == "url":
                if target != "/" or scheme != "https":
                    raise TableError("%s: a TLS row asks for https:// and /" % line)
                out["exports_tls_rows"].append("TlsRow{%s, %s, %s, %s%s}," % (
                    cxx_text(variable), result, cxx_string(body), error,
                    ", " + wine if wine else ""))
            else:
                out["exports_rows"].append(
                    "Row{%s, %s, %s, %s, %s, %s, %s, %s, %s, %d}," %
                    (cxx_text(target), opts.get("cap", "4096"), result, cxx_string(body), error,
                     wine or "OnWine{}", "true" if kind == "kept-tls" else "false",
                     opts.get("settle", "0"), opts.get("next", "nullptr"), listener))
        if transport != "-" and not transport.startswith("test:"):
            words = tokens(transport)
            verb, words = words[0], words[1:]
            if kind in ("kept", "kept-tls"):
                secure = "true" if kind == "kept-tls" else "false"
                if verb == "answer":
                    status, body, _, rest = outcome(words, line)
                    if rest:
                        raise TableError("%s: cannot read %r" % (line, rest))
                    out["transport_kept_rows"].append(
                        "KeptRow{%s, %s, %d, RequestStage::None, 0, %s, %s}," %
                        (cxx_text(target), secure, listener, status, cxx_string(body)))
                elif verb == "refused" and len(words) == 1:
                    out["transport_kept_rows"].append(
                        "KeptRow{%s, %s, %d, RequestStage::Receive, NUMBER_%s, 0, %s}," %
                        (cxx_text(target), secure, listener, words[0], cxx_string(b"")))
                else:
                    raise TableError("%s: cannot read the transport column" % line)
                continue
            if kind != "plain":
                raise TableError("%s: the transport rows are on the plain listener" % line)
            if verb == "answer":
                body, rest = words[0], words[1:]
                if not is_body(body):
                    raise TableError("%s: an answer names its body" % line)
                opts = options(rest, line, ("cap", "patient"))
                made = "Answered(%s, %s, %s)" % (cxx_text(target), cxx_string(body),
                                                 opts.get("cap", "4096"))
                if opts.get("patient"):
                    made = "Patient(%s)" % made
            elif verb in ("refused", "body-fails") and len(words) == 1:
                made = "%s(%s, NUMBER_%s)" % ("Refused" if verb == "refused" else "BodyFails",
                                              cxx_text(target), words[0])
            else:
                raise TableError("%s: cannot read the transport column" % line)
            out["transport_rows"].append(made + ",")
    return out


def write_lists(outdir, rows, known):
    os.makedirs(outdir, exist_ok=True)
    made = {"wine_gaps": ["inline constexpr const char* %s = %s;" % (name, cxx_text(text))
                          for name, text in known.items()]}
    made.update(test_lists(rows, known))
    for name, lines in made.items():
        text = ("// Made by tests/server/hostile_table.py from hostile_rows.tsv and "
                "wine_gaps.tsv.\n" + "\n".join(lines) + "\n")
        path = os.path.join(outdir, name + ".inc")
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old != text:  # left alone when unchanged: nothing recompiles
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)


def doc_lines(rows):
    """The Markdown table of docs/hardening.md: a line per run of rows that share it."""
    lines = ["| " + " | ".join(DOC_HEADER) + " |", "|---|---|---|---|"]
    for row in rows:
        cells = [row[c] for c in ("fault", "why", "linux", "dll_on_wine")]
        if cells == [".."] * 4:
            if len(lines) == 2:
                raise TableError("%s: the first row joins no line" % row["line"])
            continue
        if ".." in cells or any("|" in cell for cell in cells):
            raise TableError("%s: '..' goes in all four columns, '|' in none" % row["line"])
        lines.append("| " + " | ".join(cells) + " |")
    return lines


def doc_table_span(text):
    """Where the table starts and ends in hardening.md's lines."""
    lines = text.split("\n")
    for start, line in enumerate(lines):
        if line.startswith(DOC_START):
            end = start
            while end < len(lines) and lines[end].startswith("|"):
                end += 1
            return lines, start, end
    raise TableError("no line starting %r in the document" % DOC_START)


def named_tests(rows):
    """Fails when a test:Suite.Name of the rows is no TEST in the test sources."""
    sources = ""
    for folder in TEST_SOURCES:
        for name in sorted(os.listdir(os.path.join(ROOT, folder))):
            if name.endswith(".cpp"):
                with open(os.path.join(ROOT, folder, name), encoding="utf-8") as f:
                    sources += f.read()
    for row in rows:
        for column in ("exports", "transport"):
            if row[column].startswith("test:"):
                suite, test = row[column][5:].split(".")
                if not re.search(r"TEST\(%s,\s*%s\)" % (suite, test), sources):
                    raise TableError("%s: no test %s.%s" % (row["line"], suite, test))


def main(argv):
    if len(argv) != 3 or argv[1] not in ("--header", "--check-docs", "--write-docs"):
        sys.stderr.write(__doc__)
        return 2
    try:
        known = gaps()
        rows = read_tsv(ROWS, COLUMNS)
        test_lists(rows, known)  # every row is read, whichever file asked
        if argv[1] == "--header":
            write_lists(argv[2], rows, known)
            return 0
        named_tests(rows)
        with open(argv[2], encoding="utf-8") as f:
            text = f.read()
        lines, start, end = doc_table_span(text)
        wanted = doc_lines(rows)
        if argv[1] == "--write-docs":
            with open(argv[2], "w", encoding="utf-8") as f:
                f.write("\n".join(lines[:start] + wanted + lines[end:]))
            return 0
        if lines[start:end] != wanted:
            sys.stdout.writelines(difflib.unified_diff(
                [l + "\n" for l in lines[start:end]], [l + "\n" for l in wanted],
                argv[2], "tests/server/hostile_rows.tsv"))
            print("The hostile-server table of %s is not the one hostile_rows.tsv makes: "
                  "run tests/server/hostile_table.py --write-docs %s" % (argv[2], argv[2]))
            return 1
        return 0
    except TableError as error:
        sys.stderr.write("hostile_table.py: %s\n" % error)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
