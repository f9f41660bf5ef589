#!/usr/bin/env python3
"""Turns the rows the benchmarks wrote into a table (Markdown) and a chart (PNG, gnuplot).

Usage: python3 report.py RESULTS.tsv OUT_DIR [--machine TEXT]

Rows are tab-separated: id, what, ours, peer, figure (median), p25, p75, target, note. The
figure is the median ratio of the rounds: ours against the peer (higher is better), or for the
cookie rows the cost per request against 10 cookies (lower is better); I rows hold a size.
Writes OUT_DIR/results.md and OUT_DIR/performance.png; prints the table.
"""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# Left panel of the chart: ratios against a peer (A, B, D, E against the same-job peer, as
# id-plain against the plain one, A and B as id-httplib against cpp-httplib); right panel:
# cookie cost ratios. G and H are context.
RATIO_ROWS = ["A", "A-plain", "A-httplib", "B", "B-plain", "B-httplib", "C64", "C1M", "D",
              "D-plain", "E", "E-plain", "F", "F-HTTPS-RSA", "F-HTTPS-P256", "K", "H", "H-curl"]
COOKIE_ROWS = ["G100", "G1000", "G1000-curl"]
ORDER = ["A", "A-plain", "A-httplib", "B", "B-plain", "B-httplib", "C64", "C1M", "D", "D-plain",
         "E", "E-plain", "F", "F-HTTPS-RSA", "F-HTTPS-P256", "G100", "G1000", "G1000-curl", "H",
         "H-curl", "H-floor", "I-growth", "I-session", "J", "K"]


def read_rows(path):
    rows = {}
    with open(path) as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 9:
                continue
            rid, what, ours, peer, median, p25, p75, target, note = fields[:9]
            rows[rid] = dict(id=rid, what=what, ours=ours, peer=peer, median=float(median),
                             p25=float(p25), p75=float(p75), target=target, note=note)
    return rows


def met(row):
    target = row["target"].split()
    if len(target) != 2:
        return ""
    op, value = target[0], float(target[1])
    ok = row["median"] >= value if op == ">=" else row["median"] <= value
    return "yes" if ok else "**no**"


def figure(row):
    if row["id"].startswith("I-"):
        return f"{row['median']:.2f}", ""
    return f"{row['median']:.3f}", f"{row['p25']:.3f}–{row['p75']:.3f}"


def table(rows):
    lines = ["| | Scenario | VelmoranthHttp | Peer | Median | Spread (p25–p75) | Target | Met |",
             "|---|---|---|---|---|---|---|---|"]
    for rid in ORDER + sorted(set(rows) - set(ORDER)):
        if rid not in rows:
            continue
        r = rows[rid]
        median, spread = figure(r)
        what = r["what"] + (f" ({r['note']})" if r["note"] else "")
        lines.append(f"| {rid} | {what} | {r['ours']} | {r['peer']} | {median} | {spread} | "
                     f"{r['target'].replace('>=', '≥').replace('<=', '≤')} | {met(r)} |")
    return "\n".join(lines) + "\n"


def room(rows):
    """The socket floor against plain libcurl, printed beside the figures: where it is close to
    1, every ratio against a libcurl peer is squeezed towards 1 too."""
    r = rows.get("H-floor")
    if not r:
        return ""
    return (f"\nSocket floor at {r['median']:.2f}x plain libcurl ({r['p25']:.2f}–{r['p75']:.2f}) "
            f"in this run: the room every ratio against libcurl has.\n")


def target_value(row):
    parts = row["target"].split()
    return parts[1] if len(parts) == 2 else "NaN"


def chart(rows, out_dir, subtitle):
    if not any(r in rows for r in RATIO_ROWS) or not any(r in rows for r in COOKIE_ROWS):
        return None  # a partial run (--only) has no chart
    data = {}
    for name, ids in (("ratios", RATIO_ROWS), ("cookies", COOKIE_ROWS)):
        path = os.path.join(out_dir, f"chart-{name}.dat")
        with open(path, "w") as f:
            for rid in ids:
                if rid in rows:
                    r = rows[rid]
                    f.write(f'"{rid}" {r["median"]} {r["p25"]} {r["p75"]} {target_value(r)}\n')
        data[name] = path
    png = os.path.join(out_dir, "performance.png")
    subprocess.run(["gnuplot", "-e",
                    f"ratios='{data['ratios']}'; cookies='{data['cookies']}'; out='{png}'; "
                    f"subtitle='{subtitle}'",
                    os.path.join(HERE, "chart.gp")], check=True)
    return png


def main():
    args = sys.argv[1:]
    if len(args) < 2:
        sys.exit(__doc__)
    results, out_dir = args[0], args[1]
    machine = args[args.index("--machine") + 1] if "--machine" in args else ""
    rows = read_rows(results)
    os.makedirs(out_dir, exist_ok=True)
    text = table(rows) + room(rows)
    if machine:
        text += f"\n{machine}\n"
    with open(os.path.join(out_dir, "results.md"), "w") as f:
        f.write(text)
    print(text)
    j = rows.get("J")
    subtitle = f"J: from Python, {j['median']:.1f}x requests.Session" if j else ""
    i = rows.get("I-growth")
    if i:
        subtitle += f";  I: {i['median']:.2f} MiB growth over 99 000 requests"
    png = chart(rows, out_dir, subtitle.strip("; "))
    print("chart:", png or "none (it needs scenarios A to F and G)")


if __name__ == "__main__":
    main()
