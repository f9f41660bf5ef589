#!/usr/bin/env python3
"""Checks the man pages made from docs/api.md as a reader, man-db and lintian meet them.

    check_man_pages.py --header include/VelmoranthHttp.h MAN3_DIR

The pages must be exactly one per function the header exports and the overview
VelmoranthHttp.3. Each must render (groff -man -Tutf8) without a warning from groff, have a
NAME line whatis reads as "<name> - <description>" (lexgrog, where man-db is installed), and
name itself in its rendered NAME section. A function's page must declare the function in its
SYNOPSIS as the header does, after "#include <VelmoranthHttp.h>", and have the sections a
reader looks for. The overview must list every result code with the number the header
defines, declare every function and point to every function's page.

Exits 77 (skipped) when groff is not installed.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

FUNCTION_SECTIONS = ("NAME", "SYNOPSIS", "PARAMETERS", "RETURN VALUE", "ERRORS", "THREADS",
                     "EXAMPLES", "SEE ALSO")
OVERVIEW = "VelmoranthHttp"


def normal(text):
    """Text with groff's typographic dashes and quotes as ASCII, and white space collapsed."""
    for fancy, ascii_ in (("\u2212", "-"), ("\u2010", "-"), ("\u2018", "'"), ("\u2019", "'")):
        text = text.replace(fancy, ascii_)
    return " ".join(text.split())


def header_facts(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    declarations = {}
    for match in re.finditer(r"^VELMORANTH_API\s+([^;]*?\b(\w+)\s*\([^;]*\));", text, re.M):
        declarations[match.group(2)] = normal(match.group(1)) + ";"
    codes = dict(re.findall(r"^#define (ERR_\w+) \((-?\d+)\)", text, re.M))
    return declarations, codes


def render(page, failures):
    """The page as text, by section title; groff's warnings are failures."""
    run = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-P-cbou", page],
                         capture_output=True, encoding="utf-8", errors="replace",
                         env=dict(os.environ, LC_ALL="C.UTF-8"))
    name = os.path.basename(page)
    if run.returncode != 0 or run.stderr:
        failures.append("%s: groff says: %s" % (name, run.stderr.strip() or run.returncode))
    sections, title = {}, None
    for text in run.stdout.splitlines():
        if re.match(r"^[A-Z][A-Z ]*$", text):
            title = text.strip()
            sections.setdefault(title, [])
        elif title is not None:
            sections[title].append(text)
    return {title: normal(" ".join(lines)) for title, lines in sections.items()}


def check_whatis(page, name, failures):
    if shutil.which("lexgrog") is None:
        return
    run = subprocess.run(["lexgrog", page], capture_output=True, encoding="utf-8",
                         errors="replace")
    entry = re.search(r': "(.*)"$', run.stdout.strip())
    if run.returncode != 0 or not entry or not re.match(re.escape(name) + r" - \S", entry.group(1)):
        failures.append("%s: whatis reads no \"%s - ...\" entry: %s"
                        % (os.path.basename(page), name, (run.stdout + run.stderr).strip()))


def check_page(page, name, failures):
    sections = render(page, failures)
    check_whatis(page, name, failures)
    label = os.path.basename(page)
    if not re.match(re.escape(name) + r" - \S", sections.get("NAME", "")):
        failures.append("%s: NAME is %r, not \"%s - <description>\""
                        % (label, sections.get("NAME"), name))
    if not sections.get("SYNOPSIS", "").startswith("#include <VelmoranthHttp.h>"):
        failures.append("%s: SYNOPSIS does not start with #include <VelmoranthHttp.h>" % label)
    return sections


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--header", required=True)
    parser.add_argument("pages", help="the folder of the .3 pages")
    args = parser.parse_args()
    if shutil.which("groff") is None:
        print("groff is not installed (Debian: groff-base)")
        return 77

    declarations, codes = header_facts(args.header)
    failures = []
    if len(declarations) != 10 or len(codes) != 6:
        failures.append("the header reads as %d functions and %d result codes"
                        % (len(declarations), len(codes)))
    expected = sorted(list(declarations) + [OVERVIEW])
    found = sorted(f[:-2] for f in os.listdir(args.pages) if f.endswith(".3"))
    if found != expected:
        failures.append("pages %s, expected %s" % (", ".join(found), ", ".join(expected)))

    for name, declaration in declarations.items():
        page = os.path.join(args.pages, name + ".3")
        if not os.path.exists(page):
            continue
        sections = check_page(page, name, failures)
        synopsis = sections.get("SYNOPSIS", "")
        if declaration not in synopsis:
            failures.append("%s.3: SYNOPSIS %r lacks the header's %r"
                            % (name, synopsis, declaration))
        missing = [title for title in FUNCTION_SECTIONS if not sections.get(title)]
        if missing:
            failures.append("%s.3: no (or an empty) %s" % (name, ", ".join(missing)))
        if "VelmoranthHttp(3)" not in sections.get("SEE ALSO", ""):
            failures.append("%s.3: SEE ALSO does not name VelmoranthHttp(3)" % name)

    overview = os.path.join(args.pages, OVERVIEW + ".3")
    if os.path.exists(overview):
        sections = check_page(overview, OVERVIEW, failures)
        for declaration in declarations.values():
            if declaration not in sections.get("SYNOPSIS", ""):
                failures.append("VelmoranthHttp.3: SYNOPSIS lacks %r" % declaration)
        results = sections.get("RESULT CODES", "")
        for code, number in codes.items():
            if not re.search(r"(^| )%s %s " % (re.escape(number), code), results):
                failures.append("VelmoranthHttp.3: RESULT CODES lacks \"%s %s\"" % (number, code))
        see_also = sections.get("SEE ALSO", "")
        for name in declarations:
            if name + "(3)" not in see_also:
                failures.append("VelmoranthHttp.3: SEE ALSO lacks %s(3)" % name)

    for failure in failures:
        print(failure)
    if failures:
        return 1
    print("%d man pages: each renders, names itself and declares what the header declares"
          % len(found))
    return 0


if __name__ == "__main__":
    sys.exit(main())
