#!/usr/bin/env python3
"""Inclusive cost per session of each named function: the difference of two callgrind runs.

Usage: python3 callgrind_delta.py FEW_OUT MANY_OUT SESSIONS_BETWEEN [--top N]

Both runs do the same work, MANY_OUT SESSIONS_BETWEEN sessions more than FEW_OUT, so the
difference of a function's inclusive cost divided by that count is what one session spends in
it, without the one-off costs. Functions without a symbol (addresses in stripped libraries)
are left out; recursive cycles can make a caller look cheaper than its callee.
"""

import re
import subprocess
import sys

LINE = re.compile(r"\s*([\d,]+)\s+\([^)]*\)\s+(.*)$")


def inclusive(path):
    out = subprocess.run(
        ["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
        capture_output=True, text=True, check=True).stdout
    costs = {}
    for line in out.splitlines():
        m = LINE.match(line)
        if m and "???:0x" not in m.group(2):
            name = re.sub(r"\[/[^\]]*/([^/\]]+)\]", r"[\1]", m.group(2))
            costs[name] = costs.get(name, 0) + int(m.group(1).replace(",", ""))
    return costs


def main():
    args = sys.argv[1:]
    top = 40
    if "--top" in args:
        i = args.index("--top")
        top = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 3:
        sys.exit(__doc__)
    few, many, between = inclusive(args[0]), inclusive(args[1]), int(args[2])
    rows = sorted(((many.get(k, 0) - few.get(k, 0)) / between, k) for k in set(few) | set(many))
    for cost, name in reversed(rows[-top:]):
        print(f"{cost:12,.0f}  {name[:140]}")


if __name__ == "__main__":
    main()
