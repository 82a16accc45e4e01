#!/usr/bin/env bash
# Extraction benchmark: our sevenz-extract against `7zz x -mmt1` and `7zz x`
# (its default threads) on two ~64 MiB payloads, each packed by
# tools/pack-payload.sh in both layouts: one solid block per kind
# (--one-block) and the default split into size-bounded blocks, which we
# decode on several cores. Payloads: "dlls" (Wine's x86-64 DLLs as installed,
# with their debug sections, plus text data) and "stripped" (DLLs stripped
# like release binaries, plus the same data). Runs alternate, each into a
# fresh folder; prints per archive its size, the median wall time, CPU time
# and peak RSS of each tool, our ratios to both 7zz runs (the median over
# rounds of each round's ratio), and our threaded run against our own
# --no-threads run (flagged when threads gain nothing).
# Usage: bench/sevenz/run.sh [ROUNDS]   (default 7)
# SEVENZ_BENCH_DEST=/dev/shm puts the extracted trees on tmpfs, so the figures
# show decoding rather than the disk's write-back (default: bench/out).
# SEVENZ_BENCH_PAYLOADS="dlls" limits the payloads (default "dlls stripped").
# SEVENZ_BENCH_BASELINE=/path/to/sevenz-extract adds an older build of ours
# ("base", "base-serial") to the alternation, for before/after figures.
# SEVENZ_BENCH_PACKER=/path/to/pack-payload.sh packs with another version of
# the packer (its archives are kept apart by its hash), for before/after
# figures of a layout.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-7}
out="$root/bench/out"
mkdir -p "$out"
payload="$out/sevenz-payload"

wine_dir=""
for d in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows; do
  [ -d "$d" ] && { wine_dir=$d; break; }
done

# Text data up to ~4 MiB into $1/Release/data.
add_data() {
  local total=0 i=0 size sub f
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt $((4 << 20)) ] && break
    sub="$1/Release/data/d$((i % 7))"
    mkdir -p "$sub"
    cp "$f" "$sub/$i-$(basename "$f")"
    total=$((total + size))
    i=$((i + 1))
  done < <(find /usr/share/doc /usr/share/common-licenses -type f \( -name '*.txt' -o -name 'copyright' -o -name '*.html' \) 2>/dev/null | LC_ALL=C sort)
}

# DLLs from folder $2 in name order up to ~60 MiB into $1/Release.
add_dlls() {
  local total=0 size f
  mkdir -p "$1/Release"
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt $((60 << 20)) ] && continue
    cp "$f" "$1/Release/"
    total=$((total + size))
  done < <(find "$2" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) | LC_ALL=C sort)
}

# Payload: DLLs in name order up to ~60 MiB, text data up to ~4 MiB.
if [ ! -d "$payload/Release" ]; then
  [ -n "$wine_dir" ] || { echo "bench: no Wine x86-64 DLL folder found" >&2; exit 1; }
  rm -rf "$payload"
  add_dlls "$payload" "$wine_dir"
  add_data "$payload"
fi

# The same tree with the DLLs stripped, as release binaries ship.
stripped="$out/sevenz-stripped"
payloads=${SEVENZ_BENCH_PAYLOADS:-dlls stripped}
if [[ " $payloads " == *" stripped "* && ! -d "$stripped/Release" ]]; then
  command -v x86_64-w64-mingw32-strip >/dev/null || { echo "bench: x86_64-w64-mingw32-strip not found" >&2; exit 1; }
  all="$out/sevenz-stripped-all"
  rm -rf "$all" "$stripped"
  mkdir -p "$all"
  find "$wine_dir" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) -exec cp {} "$all/" \;
  x86_64-w64-mingw32-strip "$all"/*
  add_dlls "$stripped" "$all"
  rm -rf "$all"
  add_data "$stripped"
fi

# Archives: sevenz-<payload>-<layout>-<packer>.7z, where <packer> names the
# version of tools/pack-payload.sh, so a change to it packs afresh.
pack_script=${SEVENZ_BENCH_PACKER:-$root/tools/pack-payload.sh}
packer=$(sha256sum "$pack_script" | cut -c1-8)
archives=()
for p in $payloads; do
  case $p in
    dlls) tree=$payload ;;
    stripped) tree=$stripped ;;
    *) echo "bench: unknown payload $p" >&2; exit 2 ;;
  esac
  for layout in one split; do
    a="$out/sevenz-$p-$layout-$packer.7z"
    if [ ! -f "$a" ]; then
      if [ $layout = one ]; then
        bash "$pack_script" --one-block "$tree" "$a"
      else
        bash "$pack_script" "$tree" "$a"
      fi
    fi
    archives+=("$p-$layout-$packer")
  done
done
echo "extracting into: ${SEVENZ_BENCH_DEST:-$out}; $(nproc) processors; load $(cut -d' ' -f1-3 /proc/loadavg)"

source "$root/bench/sevenz/tools.sh"

dest_root=${SEVENZ_BENCH_DEST:-$out}
results="$out/sevenz-times.txt"
sizes="$out/sevenz-sizes.txt"
: >"$results"
: >"$sizes"
for a in "${archives[@]}"; do
  echo "$a $(stat -c %s "$out/sevenz-$a.7z")" >>"$sizes"
done
for ((r = 0; r < rounds; r++)); do
  for a in "${archives[@]}"; do
    case $a in dlls-*) tree=$payload ;; *) tree=$stripped ;; esac
    run_tools "$results" "$a" "$out/sevenz-$a.7z" "$dest_root/sevenz-x" "$tree"
  done
done
rm -rf "$dest_root"/sevenz-x-*

python3 - "$results" "$sizes" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    a, name, wall, user, sys_, rss = line.split()
    rows.setdefault(a, {}).setdefault(name, []).append((float(wall), float(user) + float(sys_), int(rss)))
sizes = dict((l.split()[0], int(l.split()[1])) for l in open(sys.argv[2]))

# Ratios pair the runs of one round, which ran minutes apart from other
# rounds' on a machine whose speed drifts; the median is over rounds.
def ratio(runs, refs, i):
    return statistics.median(r[i] / f[i] for r, f in zip(runs, refs))

for a, tools in rows.items():
    med = {n: tuple(statistics.median(v[i] for v in rs) for i in range(3)) for n, rs in tools.items()}
    print(f"\n{a}: {sizes[a]} bytes (median of {len(tools['ours'])} runs)")
    print(f"  {'tool':10} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9}")
    for n, (w, c, m) in med.items():
        print(f"  {n:10} {w:8.3f} {c:8.3f} {m / 1024:9.1f}")
    for ours in [n for n in ('ours', 'ours-serial', 'base', 'base-serial') if n in med]:
        for ref in ('7zz-mmt1', '7zz'):
            r = [ratio(tools[ours], tools[ref], i) for i in range(3)]
            print(f"  {ours} / {ref + ':':9} wall {r[0]:.3f}x  cpu {r[1]:.3f}x  peak memory {r[2]:.2f}x")
    for ours in [n for n in ('ours', 'base') if n in med]:
        r = ratio(tools[ours], tools[ours + '-serial'], 0)
        flag = "  <-- threaded run NOT faster than serial" if r >= 1.0 else ""
        print(f"  threaded / serial ({ours}): wall {r:.3f}x{flag}")
print()
for a, size in sizes.items():
    one = a.replace('-split-', '-one-')
    if '-split-' in a and one in sizes:
        print(f"{a}: size {size / sizes[one]:.4f}x the one-block archive")
PY
