#!/usr/bin/env python3
"""Checks the shared library's boundary: its dynamic symbol table defines the ten functions
of the public header and nothing else of ours, and takes nothing of libcurl's multi interface
(libcurl only makes connections; the library speaks HTTP on them itself).

Usage: check_exports.py NM LIBRARY
"""

import subprocess
import sys

EXPECTED = {
    "HttpInit", "HttpClose", "HttpSetUserAgent", "HttpGet", "HttpPost", "HttpSetCookies",
    "HttpGetCookies", "HttpClearCookies", "HttpGetLocation", "HttpGetLastError",
}


def main():
    nm, library = sys.argv[1], sys.argv[2]
    out = subprocess.run([nm, "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    defined = {}
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 3:
            continue
        kind, name = fields[1], fields[2].split("@")[0]
        if kind == "A":
            continue  # version-node names, not symbols of code or data
        defined[name] = kind
    functions = {n for n, k in defined.items() if k in ("T", "t", "i", "W")}
    missing = EXPECTED - functions
    extra = sorted(set(defined) - EXPECTED)
    if missing:
        print("missing exports: " + ", ".join(sorted(missing)))
    if extra:
        print("exported beyond the ten functions: " + ", ".join(extra))
    imported = subprocess.run([nm, "-D", "--undefined-only", library], check=True,
                              capture_output=True, text=True).stdout
    multi = sorted({line.split()[-1].split("@")[0] for line in imported.splitlines()
                    if line.split() and line.split()[-1].startswith("curl_multi_")})
    if multi:
        print("imports libcurl's multi interface: " + ", ".join(multi))
    if missing or extra or multi:
        return 1
    print("exports: the ten functions and nothing else; no libcurl multi interface imported")
    return 0


if __name__ == "__main__":
    sys.exit(main())
