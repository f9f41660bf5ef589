#!/usr/bin/env python3
"""Checks that every relative link of the Markdown documents under a folder resolves inside it.

Usage: check_links.py FOLDER

For each *.md file under FOLDER: every inline link and image (`[text](target)`) and link
definition (`[name]: target`) outside code, whose target is relative (no scheme, not absolute),
must name a file or folder inside FOLDER, and an anchor (`#part`) must name a heading of the
Markdown file it points at (GitHub's anchors: lower case, punctuation dropped, spaces as
hyphens, "-1", "-2" ... for repeats) or an explicit `<a id=...>`/`<a name=...>`. Prints each
broken link and exits with 1 when there is one.
"""

import os
import re
import sys

INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
DEFINITION = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s.*)?$")
HEADING = re.compile(r"^ {0,3}#{1,6}\s+(.*?)\s*#*\s*$")
HTML_ANCHOR = re.compile(r"<a\s+(?:id|name)=\"([^\"]+)\"")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(text, blank_code=True):
    """The lines outside fenced code blocks, with inline code spans blanked out (blank_code)."""
    fence = None
    for line in text.split("\n"):
        marker = re.match(r"^ {0,3}(`{3,}|~{3,})", line)
        if fence is None and marker:
            fence = marker.group(1)[0] * len(marker.group(1))
            continue
        if fence is not None:
            if line.strip().startswith(fence) and line.strip().strip(fence[0]) == "":
                fence = None
            continue
        if blank_code:
            line = re.sub(r"(`+)(?:(?!\1).)+?\1", lambda m: " " * len(m.group(0)), line)
        yield line


def slug(heading):
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text only
    text = re.sub(r"<[^>]+>", "", text).lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    seen = {}
    result = set()
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for line in prose_lines(text, blank_code=False):
        heading = HEADING.match(line)
        if heading:
            base = slug(heading.group(1))
            count = seen.get(base, 0)
            seen[base] = count + 1
            result.add(base if count == 0 else "%s-%d" % (base, count))
        result.update(HTML_ANCHOR.findall(line))
    return result


def links(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for number, line in enumerate(prose_lines(text), 1):
        for target in INLINE.findall(line):
            yield number, target
        definition = DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)


def main():
    top = os.path.realpath(sys.argv[1])
    broken = []
    checked = 0
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if not name.endswith(".md"):
                continue
            doc = os.path.join(folder, name)
            shown = os.path.relpath(doc, top)
            for number, target in links(doc):
                if not target or SCHEME.match(target):
                    continue
                checked += 1
                where = "%s:%d: %s" % (shown, number, target)
                if target.startswith("/"):
                    broken.append(where + " (absolute)")
                    continue
                path, _, anchor = target.partition("#")
                resolved = os.path.realpath(os.path.join(folder, path)) if path else doc
                if resolved != top and not resolved.startswith(top + os.sep):
                    broken.append(where + " (outside the folder)")
                elif not os.path.exists(resolved):
                    broken.append(where + " (no such file)")
                elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
                    broken.append(where + " (no such heading)")
    for line in broken:
        print("broken link: " + line)
    print("check_links: %d relative links, %d broken" % (checked, len(broken)))
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
