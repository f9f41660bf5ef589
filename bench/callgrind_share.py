#!/usr/bin/env python3
"""Splits a callgrind profile of the request path by who spends the instructions.

Usage: python3 callgrind_share.py CALLGRIND_OUT REQUESTS [--ours OBJECT_SUBSTRING] [--top N]

"Ours" is every instruction executed in the library's own object (libVelmoranthHttp.so), plus
what that code calls in the C and C++ runtimes (allocation, copying, conversion); libcurl,
OpenSSL, zlib and the kernel are not ours. Prints, per request: the instructions of each
object, our share, the calls our code makes into the runtimes (allocations among them), and
our costliest functions.
"""

import collections
import re
import sys

RUNTIMES = ("libc.so", "libstdc++", "libm.so", "libgcc_s", "ld-linux", "libpthread")
NAMED_ENTRY = re.compile(r"^\((\d+)\)(?: (.*))?$")


class Profile:
    def __init__(self, path):
        self.names = {}  # fn id -> name
        self.objects = {}  # ob id -> name
        self.fn_object = {}  # fn id -> ob id (where its own cost block is)
        self.self_cost = collections.Counter()  # fn id -> Ir
        self.calls = []  # (caller fn, callee fn, callee ob or None, count, inclusive Ir)
        self.parse(path)

    def ref(self, table, text):
        m = NAMED_ENTRY.match(text)
        if not m:  # no name compression
            key = text
            table.setdefault(key, text)
            return key
        key, name = m.group(1), m.group(2)
        if name is not None:
            table[key] = name
        return key

    def parse(self, path):
        ob = fn = None
        cob = cfn = None
        pending_call = None
        with open(path, errors="replace") as f:
            for line in f:
                line = line.rstrip("\n")
                if not line or line[0] == "#":
                    continue
                if pending_call is not None and (line[0].isdigit() or line[0] in "+-*"):
                    cost = int(line.split()[1]) if len(line.split()) > 1 else 0
                    self.calls.append((fn, cfn, cob, pending_call, cost))
                    pending_call = None
                    continue
                if line[0].isdigit() or line[0] in "+-*":
                    parts = line.split()
                    if len(parts) > 1 and fn is not None:
                        self.self_cost[fn] += int(parts[1])
                    continue
                key, _, value = line.partition("=")
                if key == "ob":
                    ob = self.ref(self.objects, value)
                elif key == "fn":
                    fn = self.ref(self.names, value)
                    self.fn_object.setdefault(fn, ob)
                    cob = None
                elif key == "cob":
                    cob = self.ref(self.objects, value)
                elif key == "cfn" or key == "cfi" or key == "cfl":
                    if key == "cfn":
                        cfn = self.ref(self.names, value)
                elif key == "calls":
                    pending_call = int(value.split()[0])
                elif key in ("fl", "fi", "fe"):
                    pass

    def object_of(self, fn, fallback=None):
        ob = self.fn_object.get(fn, fallback)
        return self.objects.get(ob, "?") if ob is not None else "?"


def short(name):
    return name.rsplit("/", 1)[-1]


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    path, requests = args[0], int(args[1])
    ours_tag, top = "libVelmoranthHttp", 25
    if "--ours" in args:
        ours_tag = args[args.index("--ours") + 1]
    if "--top" in args:
        top = int(args[args.index("--top") + 1])
    p = Profile(path)

    by_object = collections.Counter()
    for fn, cost in p.self_cost.items():
        by_object[short(p.object_of(fn))] += cost
    total = sum(by_object.values())

    def is_ours(fn):
        return ours_tag in p.object_of(fn)

    runtime_calls = collections.Counter()
    runtime_count = collections.Counter()
    transport_calls = collections.Counter()
    transport_count = collections.Counter()
    per_function = collections.Counter()
    for fn, cost in p.self_cost.items():
        if is_ours(fn):
            per_function[fn] += cost
    for caller, callee, cob, count, cost in p.calls:
        if caller is None or not is_ours(caller):
            continue
        callee_object = short(p.object_of(callee, cob))
        name = p.names.get(callee, callee)
        if any(r in callee_object for r in RUNTIMES):
            runtime_calls[name] += cost
            runtime_count[name] += count
            per_function[caller] += cost
        elif ours_tag not in callee_object:
            transport_calls[name] += cost
            transport_count[name] += count
    ours = sum(per_function.values())

    print(f"Instructions per request ({requests} requests): {total / requests:,.0f}")
    for name, cost in by_object.most_common():
        print(f"  {cost / requests:>12,.0f}  {100 * cost / total:5.1f} %  {name}")
    print(f"Ours (our object + the runtime calls it makes): {ours / requests:,.0f} per request, "
          f"{100 * ours / total:.1f} % of the request path")
    allocs = sum(c for n, c in runtime_count.items()
                 if re.search(r"\bmalloc\b|operator new|\bcalloc\b|\brealloc\b", n))
    print(f"Allocations made by our code per request: {allocs / requests:.1f}")
    print("Our calls into the runtimes, per request (calls, instructions):")
    for name, cost in runtime_calls.most_common(top):
        print(f"  {runtime_count[name] / requests:8.1f}  {cost / requests:>10,.0f}  {name[:100]}")
    print("Our calls into the transport (libcurl), per request (calls, instructions):")
    for name, cost in transport_calls.most_common(top):
        print(f"  {transport_count[name] / requests:8.1f}  {cost / requests:>10,.0f}  {name[:100]}")
    print("Our costliest functions, per request (self + runtime calls):")
    for fn, cost in per_function.most_common(top):
        print(f"  {cost / requests:>10,.0f}  {p.names.get(fn, fn)[:110]}")


if __name__ == "__main__":
    main()
