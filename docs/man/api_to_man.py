#!/usr/bin/env python3
"""Makes the library's man pages from docs/api.md, the one source of the reference.

    api_to_man.py --header include/VelmoranthHttp.h --version 1.2.0 --output-dir DIR docs/api.md

writes into DIR one page per function the header exports (HttpInit.3 ... HttpGetLastError.3)
and the overview VelmoranthHttp.3, and removes any other *.3 file there.

What it reads in api.md:
  - the first paragraph after the title: the overview's NAME line;
  - the sections (##) before and after "The ten functions": the overview, section by section;
  - one ### section per function under "The ten functions", each with these parts in this
    order: a one-line summary (the NAME line), the declaration in a ```c block (SYNOPSIS),
    any paragraphs of description, then the parts led by **Parameters.**, **Return value.**,
    **Errors.**, **Threads.** and **Example.**. A part runs to the next part's lead-in;
  - the last paragraph before the first function: what the examples assume (EXAMPLES).

The Markdown it understands is what api.md uses: paragraphs, `code`, **bold**, *italics*,
links, "- " and "1. " lists, GFM tables (written as tagged paragraphs), ``` blocks and ####
headings. A link to a heading that is not there stops it.
It writes roff for groff's man macros itself, so it needs nothing beyond Python.
"""

import argparse
import datetime
import os
import re
import sys

PARTS = (
    ("Parameters", "PARAMETERS"),
    ("Return value", "RETURN VALUE"),
    ("Errors", "ERRORS"),
    ("Threads", "THREADS"),
    ("Example", "EXAMPLES"),
)
FUNCTIONS_SECTION = "The ten functions"
OVERVIEW = "VelmoranthHttp"
MANUAL = "VelmoranthHttp Manual"


class ApiError(Exception):
    pass


# ---------------------------------------------------------------------------------------------
# Markdown blocks


class Block:
    def __init__(self, kind, **fields):
        self.kind = kind  # "para", "code", "list", "table", "heading"
        self.__dict__.update(fields)


HEADING = re.compile(r"^(#{1,6})\s+(.*?)\s*$")
FENCE = re.compile(r"^```")
ITEM = re.compile(r"^([-*]|\d+\.)\s+(.*)$")


def is_block_start(line):
    return bool(HEADING.match(line) or FENCE.match(line) or ITEM.match(line)
                or line.startswith("|"))


def split_row(line):
    cells = re.split(r"(?<!\\)\|", line.strip().strip("|"))
    return [cell.strip().replace("\\|", "|") for cell in cells]


def parse_blocks(lines):
    blocks = []
    i = 0
    while i < len(lines):
        line = lines[i]
        if not line.strip():
            i += 1
            continue
        heading = HEADING.match(line)
        if heading:
            blocks.append(Block("heading", level=len(heading.group(1)), text=heading.group(2)))
            i += 1
        elif FENCE.match(line):
            code = []
            i += 1
            while i < len(lines) and not FENCE.match(lines[i]):
                code.append(lines[i])
                i += 1
            if i == len(lines):
                raise ApiError("a ``` block is not closed")
            blocks.append(Block("code", lines=code))
            i += 1
        elif line.startswith("|"):
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(split_row(lines[i]))
                i += 1
            if len(rows) < 2 or not all(re.fullmatch(r":?-+:?", cell) for cell in rows[1]):
                raise ApiError("a table without its |---| line: " + lines[i - len(rows)])
            blocks.append(Block("table", header=rows[0], rows=rows[2:]))
        elif ITEM.match(line):
            items, ordered = [], ITEM.match(line).group(1)[0].isdigit()
            while i < len(lines) and (ITEM.match(lines[i]) or lines[i].startswith("  ")):
                item = ITEM.match(lines[i])
                if item:
                    items.append(item.group(2))
                else:
                    items[-1] += " " + lines[i].strip()
                i += 1
            blocks.append(Block("list", items=items, ordered=ordered))
        else:
            text = [line.strip()]
            i += 1
            while i < len(lines) and lines[i].strip() and not is_block_start(lines[i]):
                text.append(lines[i].strip())
                i += 1
            blocks.append(Block("para", text=" ".join(text)))
    return blocks


def plain(text):
    """Text without its Markdown marks, for titles and NAME lines."""
    text = re.sub(r"\[([^\]]+)\]\([^)]+\)", r"\1", text)
    return text.replace("`", "").replace("**", "")


def anchor_of(title, seen):
    """The anchor GitHub gives a heading."""
    slug = re.sub(r"[^\w\- ]", "", plain(title).lower()).replace(" ", "-")
    count = seen.get(slug, 0)
    seen[slug] = count + 1
    return slug if count == 0 else "%s-%d" % (slug, count)


class Section:
    def __init__(self, title, blocks):
        self.title = title
        self.blocks = blocks  # before its first subsection
        self.subsections = []


def read_sections(blocks):
    """The intro (blocks before the first ##) and the ## sections with their ### sections."""
    intro, sections = [], []
    for block in blocks:
        if block.kind == "heading" and block.level == 1 and not sections and not intro:
            continue  # the document's title
        if block.kind == "heading" and block.level == 2:
            sections.append(Section(block.text, []))
        elif block.kind == "heading" and block.level == 3 and sections:
            sections[-1].subsections.append(Section(block.text, []))
        elif not sections:
            intro.append(block)
        elif sections[-1].subsections:
            sections[-1].subsections[-1].blocks.append(block)
        else:
            sections[-1].blocks.append(block)
    return intro, sections


class Function:
    def __init__(self, section):
        self.name = section.title
        blocks = list(section.blocks)
        where = "### " + self.name
        if len(blocks) < 2 or blocks[0].kind != "para" or blocks[1].kind != "code":
            raise ApiError(where + ": it must open with a one-line summary, then a ```c block "
                           "with the declaration")
        self.summary = plain(blocks[0].text).rstrip(".")
        self.synopsis = blocks[1].lines
        self.raw = section
        body = blocks[2:]
        starts = []
        for label, _ in PARTS:
            lead = "**%s.**" % label
            found = [i for i, b in enumerate(body) if b.kind == "para" and b.text.startswith(lead)]
            if len(found) != 1:
                raise ApiError("%s: needs exactly one paragraph led by %s" % (where, lead))
            starts.append(found[0])
        if starts != sorted(starts):
            raise ApiError(where + ": its parts must come in the order " +
                           ", ".join(label for label, _ in PARTS))
        self.description = body[:starts[0]]
        self.parts = []
        for n, (label, title) in enumerate(PARTS):
            part = body[starts[n]:starts[n + 1] if n + 1 < len(starts) else len(body)]
            rest = part[0].text[len("**%s.**" % label):].strip()
            part = ([Block("para", text=rest)] if rest else []) + part[1:]
            self.parts.append((title, part))


# ---------------------------------------------------------------------------------------------
# roff


FONT_ESCAPE = {"R": r"\fR", "B": r"\fB", "I": r"\fI", "BI": r"\f(BI"}


def with_font(font, add):
    bold = "B" in font or add == "B"
    italic = "I" in font or add == "I"
    return "BI" if bold and italic else "B" if bold else "I" if italic else "R"


def escape(text, code=False):
    """Text as roff prints it literally: backslashes, minus signs, and every character beyond
    ASCII as a \\[uXXXX] escape, so the page reads the same whatever the locale."""
    text = text.replace("\\", r"\e")
    if code:
        text = text.replace("-", r"\-").replace("'", r"\(aq").replace("`", r"\(ga")
        text = text.replace("^", r"\(ha").replace("~", r"\(ti")
    else:
        text = re.sub(r"(?<![\w-])-(?=\d)", r"\\-", text)  # a negative number's minus sign
    return "".join(ch if ord(ch) < 128 else r"\[u%04X]" % ord(ch) for ch in text)


def line(text):
    """One input line of text; a leading . or ' would make it a request."""
    return "\\&" + text if text[:1] in (".", "'") else text


def bold_name(name):
    return r"\fB%s\fR(3)" % name


INLINE = re.compile(r"`([^`]+)`"
                    r"|\*\*(.+?)\*\*"
                    r"|\[([^\]]+)\]\(([^)\s]+)\)"
                    r"|(?<![\w*])\*(?=\S)(.+?)(?<=\S)\*(?![\w*])")


class Page:
    """What inline text needs to know of the page it goes on."""

    def __init__(self, name, anchors):
        self.name = name
        self.anchors = anchors  # anchor -> ("function" | "section", name or title)

    def link(self, text, target, font):
        label = self.inline(text, font)
        if target.startswith("#"):
            if target[1:] not in self.anchors:
                raise ApiError("a link to no heading: " + target)
            kind, name = self.anchors[target[1:]]
            if kind == "section":
                return label if self.name == OVERVIEW else label + " in " + bold_name(OVERVIEW)
            if name == self.name:
                return label
            if plain(text) == name:
                return bold_name(name)
            return label + " in " + bold_name(name)
        if re.match(r"https?://", target):
            return label + " <" + escape(target, code=True) + ">"
        path = os.path.normpath(os.path.join("docs", target.split("#")[0]))
        return label + " (" + escape(path, code=True) + " in the source tree)"

    def inline(self, text, font="R"):
        out, at = [], 0
        for match in INLINE.finditer(text):
            out.append(escape(text[at:match.start()]))
            code, bold, link_text, target, italic = match.groups()
            if code is not None:
                inner = with_font(font, "B")
                out.append(FONT_ESCAPE[inner] + escape(code, code=True) + FONT_ESCAPE[font])
            elif bold is not None:
                inner = with_font(font, "B")
                out.append(FONT_ESCAPE[inner] + self.inline(bold, inner) + FONT_ESCAPE[font])
            elif italic is not None:
                inner = with_font(font, "I")
                out.append(FONT_ESCAPE[inner] + self.inline(italic, inner) + FONT_ESCAPE[font])
            else:
                out.append(self.link(link_text, target, font))
            at = match.end()
        out.append(escape(text[at:]))
        return "".join(out)

    def table(self, block):
        """A table as tagged paragraphs: the first cell (and a "Name" cell beside it) is the
        tag, each other cell a line of its own, led by its column's title where there are
        several."""
        header = [plain(cell) for cell in block.header]
        name_column = [i for i, title in enumerate(header) if title == "Name" and i > 0]
        body_columns = [i for i in range(1, len(header)) if i not in name_column]
        out = []
        for row in block.rows:
            row = row + [""] * (len(header) - len(row))
            tag = " ".join(self.inline(row[i]) for i in [0] + name_column if row[i])
            out += [".TP", line(tag or r"\&")]
            cells = []
            for i in body_columns:
                if not row[i]:
                    continue
                text = self.inline(row[i])
                if len(body_columns) > 1 and header[i] not in ("", "Meaning"):
                    text = self.inline(block.header[i]) + ": " + text
                cells.append(line(text))
            for n, cell in enumerate(cells):
                out += [".br", cell] if n else [cell]
            if not cells:
                out.append(r"\&")
        return out

    def blocks(self, blocks):
        out, first = [], True
        for block in blocks:
            if block.kind == "heading":
                out.append(".SS " + quote(self.inline(block.text)))
                first = True
                continue
            if not first and block.kind != "list":
                out.append(".PP")
            first = False
            if block.kind == "para":
                out.append(line(self.inline(block.text)))
            elif block.kind == "code":
                out += [".RS 4", ".nf"]
                out += [line(escape(text, code=True)) if text else r"\&" for text in block.lines]
                out += [".fi", ".RE"]
            elif block.kind == "list":
                for n, item in enumerate(block.items):
                    mark = "%d." % (n + 1) if block.ordered else r"\(bu"
                    out += [".IP %s %d" % (mark, 4 if block.ordered else 2),
                            line(self.inline(item))]
            elif block.kind == "table":
                out += self.table(block)
        return out


def quote(text):
    return '"%s"' % text if " " in text else text


def title_lines(name, date, version, source):
    return [
        r'.\" %s(3): made from %s by docs/man/api_to_man.py; edit that, not this.' % (name, source),
        '.TH %s 3 %s "VelmoranthHttp %s" "%s"' % (name, date, version, MANUAL),
        # Left-aligned and unhyphenated: names and code must come out whole, for copying.
        ".ad l",
        ".nh",
    ]


def see_also(names):
    out = [".SH \"SEE ALSO\""]
    for n, name in enumerate(names):
        out.append(".BR %s (3)%s" % (name, "," if n + 1 < len(names) else ""))
    return out


def synopsis(lines):
    out = [".SH SYNOPSIS", ".nf", ".B #include <VelmoranthHttp.h>", ".sp"]
    out += [line(r"\fB" + escape(text, code=True) + r"\fR") if text else r"\&" for text in lines]
    return out + [".fi"]


def function_page(function, functions, examples_note, anchors, head):
    page = Page(function.name, anchors)
    out = head + [".SH NAME", "%s \\- %s" % (function.name, escape(lower_first(function.summary)))]
    out += synopsis(function.synopsis)
    if function.description:
        out += [".SH DESCRIPTION"] + page.blocks(function.description)
    for title, blocks in function.parts:
        if title == "EXAMPLES" and examples_note is not None:
            blocks = [examples_note] + blocks
        out += [".SH " + quote(title)] + page.blocks(blocks)
    text = "\n".join(function_markdown(function))
    named = [f.name for f in functions
             if f.name != function.name and re.search(r"\b%s\b" % f.name, text)]
    return out + see_also([OVERVIEW] + named)


def function_markdown(function):
    for block in function.raw.blocks:
        yield getattr(block, "text", "")
        for row in getattr(block, "rows", []):
            yield " ".join(row)
        yield " ".join(getattr(block, "items", []))
        yield "\n".join(getattr(block, "lines", []))


def lower_first(text):
    """A summary's first word in lower case, unless it is a name such as HTTP."""
    word = text.split(" ")[0]
    return text[:1].lower() + text[1:] if word == word.capitalize() else text


def overview_page(intro, sections, functions, anchors, head):
    page = Page(OVERVIEW, anchors)
    if not intro or intro[0].kind != "para":
        raise ApiError("the title must be followed by a one-line summary")
    summary = plain(intro[0].text).rstrip(".")
    out = head + [".SH NAME", "%s \\- %s" % (OVERVIEW, escape(lower_first(summary)))]
    prototypes = []
    for function in functions:
        prototypes += function.synopsis
    out += synopsis(prototypes)
    # The intro's list of links to the sections is left out: the sections follow.
    description = [b for b in intro[1:]
                   if not (b.kind == "para" and b.text.startswith("Contents:"))]
    out += [".SH DESCRIPTION"] + page.blocks(description)
    for section in sections:
        out.append(".SH " + quote(escape(plain(section.title).upper())))
        if section.title == FUNCTIONS_SECTION:
            out += page.blocks([b for b in section.blocks if b.kind == "table"])
            continue
        out += page.blocks(section.blocks)
        for sub in section.subsections:
            out += [".SS " + quote(escape(plain(sub.title)))] + page.blocks(sub.blocks)
    return out + see_also([f.name for f in functions])


def exported_names(header_text):
    return re.findall(r"^VELMORANTH_API\s[^(;]*?\b(\w+)\s*\(", header_text, re.M)


def page_date(source):
    """SOURCE_DATE_EPOCH when a reproducible build sets it, else the source's own date."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    stamp = int(epoch) if epoch else int(os.stat(source).st_mtime)
    return datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime("%Y-%m-%d")


def make_pages(api_path, header_path, version):
    with open(api_path, encoding="utf-8") as f:
        intro, sections = read_sections(parse_blocks(f.read().splitlines()))
    with open(header_path, encoding="utf-8") as f:
        exported = exported_names(f.read())

    anchors, seen = {}, {}
    for section in sections:
        anchors[anchor_of(section.title, seen)] = ("section", plain(section.title))
        for sub in section.subsections:
            kind = "function" if sub.title in exported else "section"
            anchors[anchor_of(sub.title, seen)] = (kind, plain(sub.title))

    listed = [s for s in sections if s.title == FUNCTIONS_SECTION]
    if len(listed) != 1:
        raise ApiError('needs one "## %s" section' % FUNCTIONS_SECTION)
    documented = [sub.title for sub in listed[0].subsections]
    if sorted(documented) != sorted(exported):
        raise ApiError("the ### sections under \"%s\" (%s) are not the header's functions (%s)"
                       % (FUNCTIONS_SECTION, ", ".join(documented), ", ".join(exported)))
    by_name = {sub.title: Function(sub) for sub in listed[0].subsections}
    functions = [by_name[name] for name in exported]
    paras = [b for b in listed[0].blocks if b.kind == "para"]
    examples_note = paras[-1] if paras else None

    date = page_date(api_path)
    pages = {}
    for function in functions:
        head = title_lines(function.name, date, version, "docs/api.md")
        pages[function.name] = function_page(function, functions, examples_note, anchors, head)
    head = title_lines(OVERVIEW, date, version, "docs/api.md")
    pages[OVERVIEW] = overview_page(intro, sections, functions, anchors, head)
    return pages


def main():
    parser = argparse.ArgumentParser(description="Makes the man pages from docs/api.md.")
    parser.add_argument("api", help="docs/api.md")
    parser.add_argument("--header", required=True, help="include/VelmoranthHttp.h")
    parser.add_argument("--version", required=True, help="the library's version")
    parser.add_argument("--output-dir", required=True)
    args = parser.parse_args()
    try:
        pages = make_pages(args.api, args.header, args.version)
    except ApiError as error:
        sys.exit("%s: %s" % (args.api, error))
    os.makedirs(args.output_dir, exist_ok=True)
    for old in os.listdir(args.output_dir):
        if old.endswith(".3") and old[:-2] not in pages:
            os.remove(os.path.join(args.output_dir, old))
    for name, lines in pages.items():
        with open(os.path.join(args.output_dir, name + ".3"), "w", encoding="ascii") as f:
            f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
