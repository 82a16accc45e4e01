#!/usr/bin/env bash
# Many-entry benchmark: how our extraction's memory and time grow with the
# number of entries, against `7zz x -mmt1` and `7zz x`. For each count N it
# packs N small files (a few hundred bytes each, 1000 to a folder) with 7zz,
# non-solid (one folder per file, where per-entry costs show most) and solid
# (one folder), then runs ours (threaded and --no-threads) and both 7zz runs
# alternately, each into a fresh folder. Prints per archive the median wall
# time and peak RSS of each tool, our ratios to 7zz (median over rounds of
# each round's ratio), and the peak each entry adds between the counts.
# Usage: bench/sevenz/entries.sh [ROUNDS] [COUNT...]   (default 3 rounds;
# counts 1000 10000 100000)
# SEVENZ_BENCH_DEST as for run.sh (default bench/out; /dev/shm is faster).
# SEVENZ_BENCH_BASELINE=/path/to/sevenz-extract adds an older build of ours
# ("base", "base-serial") to the alternation, for before/after figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-3}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)
out="$root/bench/out"
mkdir -p "$out"

# N files under $1/Release, 1000 to a folder; contents differ a little so the
# solid archive is not one repeated string.
make_tree() {
  python3 - "$1" "$2" <<'PY'
import os, sys
root, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    d = os.path.join(root, "Release", "data", f"d{i // 1000:04d}")
    if i % 1000 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"file-{i:06d}.txt"), "w") as f:
        f.write(f"entry {i} of {n}\n" + "some text that repeats across the files\n" * (1 + i % 7))
PY
}

archives=()
for n in "${counts[@]}"; do
  tree="$out/entries-$n"
  if [ ! -d "$tree/Release" ]; then
    rm -rf "$tree"
    make_tree "$tree" "$n"
  fi
  for layout in nonsolid solid; do
    a="$out/entries-$n-$layout.7z"
    if [ ! -f "$a" ]; then
      solid=on
      [ $layout = nonsolid ] && solid=off
      (cd "$tree" && 7zz a -t7z -bd -bso0 -bsp0 -mmt=2 "-ms=$solid" "$a.tmp.7z" Release)
      mv "$a.tmp.7z" "$a"
    fi
    archives+=("$n-$layout")
  done
done
echo "extracting into: ${SEVENZ_BENCH_DEST:-$out}; $(nproc) processors; load $(cut -d' ' -f1-3 /proc/loadavg)"

source "$root/bench/sevenz/tools.sh"

dest_root=${SEVENZ_BENCH_DEST:-$out}
results="$out/entries-times.txt"
: >"$results"
for ((r = 0; r < rounds; r++)); do
  for a in "${archives[@]}"; do
    run_tools "$results" "$a" "$out/entries-$a.7z" "$dest_root/entries-x" "$out/entries-${a%%-*}"
  done
done
rm -rf "$dest_root"/entries-x-*

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    a, name, wall, user, sys_, rss = line.split()
    rows.setdefault(a, {}).setdefault(name, []).append((float(wall), int(rss)))

def ratio(runs, refs, i):
    return statistics.median(r[i] / f[i] for r, f in zip(runs, refs))

peaks = {}
print(f"\n{'archive':18} {'tool':12} {'wall s':>8} {'peak MiB':>9}   ours/7zz-mmt1: wall  peak")
for a, tools in rows.items():
    for n, rs in tools.items():
        wall = statistics.median(v[0] for v in rs)
        peak = statistics.median(v[1] for v in rs)
        peaks[(a, n)] = peak
        line = f"{a:18} {n:12} {wall:8.3f} {peak / 1024:9.1f}"
        if n.startswith("ours") or n.startswith("base"):
            ref = tools["7zz-mmt1"]
            line += f"   {ratio(rs, ref, 0):19.2f}x {ratio(rs, ref, 1):5.2f}x"
        print(line)
# Peak added per entry from each count to the next, per tool and layout.
print()
for layout in ("nonsolid", "solid"):
    counts = sorted({int(a.split("-")[0]) for a in rows if a.endswith(layout)})
    for lo, hi in zip(counts, counts[1:]):
        parts = []
        for n in [t for t in ("ours", "ours-serial", "base", "base-serial", "7zz-mmt1", "7zz")
                  if (f"{hi}-{layout}", t) in peaks]:
            d = (peaks[(f"{hi}-{layout}", n)] - peaks[(f"{lo}-{layout}", n)]) * 1024 / (hi - lo)
            parts.append(f"{n} {d:6.0f}")
        print(f"{layout:8} {lo:>7} -> {hi:<7} bytes per entry: " + ", ".join(parts))
PY
