#!/usr/bin/env python3
"""Checks the boundary of VelmoranthHttp.dll from `objdump -p`: it exports exactly the ten
functions by their plain names, and imports from system DLLs only, so it runs on a Windows
machine with nothing installed beside it.

Usage: check_dll.py OBJDUMP DLL
"""

import re
import subprocess
import sys

EXPORTS = {
    "HttpInit", "HttpClose", "HttpSetUserAgent", "HttpGet", "HttpPost", "HttpSetCookies",
    "HttpGetCookies", "HttpClearCookies", "HttpGetLocation", "HttpGetLastError",
}
# KERNEL32 and WINHTTP, and the C runtime every Windows version carries.
SYSTEM_DLLS = {"kernel32.dll", "winhttp.dll", "msvcrt.dll"}


def parse(text):
    """Returns (exported names, imported DLL names) from objdump -p output."""
    imports = re.findall(r"^\s*DLL Name:\s*(\S+)", text, re.MULTILINE)
    exports = []
    table = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\s*\[\s*\d+\]\s+\S+\n)*)", text)
    if table:
        exports = re.findall(r"\]\s+(\S+)", table.group(1))
    return exports, imports


def check(exports, imports):
    """Returns a list of problems, empty when the DLL is as it must be."""
    problems = []
    if sorted(exports) != sorted(EXPORTS):
        missing = sorted(EXPORTS - set(exports))
        extra = sorted(set(exports) - EXPORTS)
        problems.append("exports differ: missing %s, unexpected %s" % (missing, extra))
    if len(exports) != len(set(exports)):
        problems.append("an export is listed twice: %s" % exports)
    foreign = [name for name in imports if name.lower() not in SYSTEM_DLLS]
    if foreign:
        problems.append("imports from non-system DLLs: %s" % foreign)
    for needed in ("kernel32.dll", "winhttp.dll"):
        if needed not in (name.lower() for name in imports):
            problems.append("does not import %s" % needed)
    return problems


def self_test():
    """The parser and the rules catch what they are for, on a made-up objdump listing."""
    sample = ("\tDLL Name: KERNEL32.dll\n\tDLL Name: libstdc++-6.dll\n\tDLL Name: WINHTTP.dll\n"
              "[Ordinal/Name Pointer] Table\n\t[   0] HttpInit\n\t[   1] _Z5extrav\n\n")
    exports, imports = parse(sample)
    assert exports == ["HttpInit", "_Z5extrav"], exports
    assert imports == ["KERNEL32.dll", "libstdc++-6.dll", "WINHTTP.dll"], imports
    problems = check(exports, imports)
    assert any("_Z5extrav" in p and "HttpClose" in p for p in problems), problems
    assert any("libstdc++-6.dll" in p for p in problems), problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    self_test()
    text = subprocess.run([sys.argv[1], "-p", sys.argv[2]], check=True, capture_output=True,
                          text=True).stdout
    exports, imports = parse(text)
    print("exports: %s" % " ".join(exports))
    print("imports: %s" % " ".join(imports))
    problems = check(exports, imports)
    for problem in problems:
        print("FAIL: " + problem)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
