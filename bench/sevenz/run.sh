#!/usr/bin/env bash
# Extraction benchmark: our sevenz-extract against `7zz x -mmt1`, `7zz x` and
# `7z x` on a ~64 MiB payload (Wine's x86-64 DLLs plus text data) packed by
# tools/pack-payload.sh. Runs alternate, each into a fresh folder; prints the
# median wall time, CPU time and peak RSS of each and our ratios to 7zz -mmt1.
# Usage: bench/sevenz/run.sh [ROUNDS]   (default 7)
# SEVENZ_BENCH_DEST=/dev/shm puts the extracted trees on tmpfs, so the figures
# show decoding rather than the disk's write-back (default: bench/out).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-7}
out="$root/bench/out"
mkdir -p "$out"
payload="$out/sevenz-payload"
archive="$out/sevenz-payload.7z"

# Payload: DLLs in name order up to ~60 MiB, text data up to ~4 MiB.
if [ ! -f "$archive" ]; then
  rm -rf "$payload"
  mkdir -p "$payload/Release/data"
  wine_dir=""
  for d in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows /usr/lib/wine/x86_64-windows; do
    [ -d "$d" ] && { wine_dir=$d; break; }
  done
  [ -n "$wine_dir" ] || { echo "bench: no Wine x86-64 DLL folder found" >&2; exit 1; }
  total=0
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt $((60 << 20)) ] && continue
    cp "$f" "$payload/Release/"
    total=$((total + size))
  done < <(find "$wine_dir" -maxdepth 1 -type f \( -name '*.dll' -o -name '*.exe' \) | LC_ALL=C sort)
  total=0
  i=0
  while IFS= read -r f; do
    size=$(stat -c %s "$f")
    [ $((total + size)) -gt $((4 << 20)) ] && break
    sub="$payload/Release/data/d$((i % 7))"
    mkdir -p "$sub"
    cp "$f" "$sub/$i-$(basename "$f")"
    total=$((total + size))
    i=$((i + 1))
  done < <(find /usr/share/doc /usr/share/common-licenses -type f \( -name '*.txt' -o -name 'copyright' -o -name '*.html' \) 2>/dev/null | LC_ALL=C sort)
  bash "$root/tools/pack-payload.sh" "$payload" "$archive"
fi
echo "payload: $(du -sb "$payload" | cut -f1) bytes unpacked, $(stat -c %s "$archive") bytes packed"
echo "extracting into: ${SEVENZ_BENCH_DEST:-$out}"

cmake --preset host-release >/dev/null
cmake --build --preset host-release -j2 --target sevenz-extract >/dev/null
ours="$root/build/host-release/tools/sevenz-extract/sevenz-extract"

names=(ours 7zz-mmt1 7zz 7z)
command_of() {
  local name=$1 dest=$2
  case $name in
    ours) cmd=("$ours" "$archive" "$dest") ;;
    7zz-mmt1) cmd=(7zz x -mmt1 -bd -bso0 -bsp0 -y -o"$dest" "$archive") ;;
    7zz) cmd=(7zz x -bd -bso0 -bsp0 -y -o"$dest" "$archive") ;;
    7z) cmd=(7z x -bd -bso0 -bsp0 -y -o"$dest" "$archive") ;;
  esac
}

dest_root=${SEVENZ_BENCH_DEST:-$out}
results="$out/sevenz-times.txt"
: >"$results"
for ((r = 0; r < rounds; r++)); do
  for name in "${names[@]}"; do
    dest="$dest_root/sevenz-x-$name"
    rm -rf "$dest"
    mkdir -p "$dest"
    sync
    command_of "$name" "$dest"
    /usr/bin/time -f "$name %e %U %S %M" -a -o "$results" "${cmd[@]}"
  done
  diff -r "$payload" "$dest_root/sevenz-x-ours" >/dev/null || { echo "bench: our output differs" >&2; exit 1; }
done
rm -rf "$dest_root"/sevenz-x-*

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, wall, user, sys_, rss = line.split()
    rows.setdefault(name, []).append((float(wall), float(user) + float(sys_), int(rss)))
med = {n: tuple(statistics.median(v[i] for v in rs) for i in range(3)) for n, rs in rows.items()}
print(f"{'tool':10} {'wall s':>8} {'cpu s':>8} {'peak MiB':>9}   (median of {len(rows['ours'])} runs)")
for n, (w, c, m) in med.items():
    print(f"{n:10} {w:8.3f} {c:8.3f} {m / 1024:9.1f}")
w0, c0, m0 = med['7zz-mmt1']
w, c, m = med['ours']
print(f"ours / 7zz-mmt1: wall {w / w0:.2f}x  cpu {c / c0:.2f}x  peak memory {m / m0:.2f}x")
PY
