#!/usr/bin/env bash
# Install benchmark: the whole perform_install pipeline against the archive
# reader alone (extract_payload), both in one Windows program under Wine with
# the ~64 MiB benchmark payload of bench/sevenz embedded. Runs alternate, each
# into a fresh folder; prints the medians and the median of the rounds'
# ratios install / extract.
# Usage: bench/install/run.sh [ROUNDS] [one|split]   (default 7 split)
# "one" packs the payload as one solid block per kind, "split" in the default
# size-bounded blocks decoded on several cores: run both to see the gain.
# The runs write under ${TMPDIR:-/tmp}. An install makes its uninstall script
# and its shortcut durable (written, flushed, renamed); under Wine the flush
# is an fsync, which on ext4 also waits for any payload file that the file
# system chose to send to the disk early (one truncated to zero, see
# DiskSink::open_file), and on tmpfs costs nothing: TMPDIR=/dev/shm shows
# the rest of the pipeline alone. QUENLET_BENCH_STEPS=1 "$run" "$exe"
# install DEST prints when an install made each run of its changes on disk.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rounds=${1:-7}
layout=${2:-split}
case $layout in
  one) pack_layout=(--one-block) ;;
  split) pack_layout=() ;;
  *) echo "usage: bench/install/run.sh [ROUNDS] [one|split]" >&2; exit 2 ;;
esac
out="$root/bench/out"
# Named by the version of tools/pack-payload.sh, so a change to it packs afresh.
archive="$out/install-payload-$layout-$(sha256sum "$root/tools/pack-payload.sh" | cut -c1-8).7z"
if [ ! -f "$archive" ]; then
  # bench/sevenz builds the ~64 MiB tree (and measures the reader on the host
  # once); the installer also needs its main executable in it.
  [ -d "$out/sevenz-payload/Release" ] || bash "$root/bench/sevenz/run.sh" 1
  tree="$out/install-payload"
  rm -rf "$tree"
  cp -r "$out/sevenz-payload" "$tree"
  main=$(find "$tree/Release" -maxdepth 1 -name '*.exe' | LC_ALL=C sort | head -n1)
  [ -n "$main" ] || main=$(find "$tree/Release" -maxdepth 1 -name '*.dll' | LC_ALL=C sort | head -n1)
  mv "$main" "$tree/Release/velmar.exe"
  bash "$root/tools/pack-payload.sh" "${pack_layout[@]}" "$tree" "$archive"
fi
echo "payload: $(stat -c %s "$archive") bytes packed ($layout layout); load $(cut -d' ' -f1-3 /proc/loadavg)"

build="$root/build/bench-windows-$layout"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DQUENLET_BENCH_PAYLOAD_ARCHIVE="$archive" >/dev/null
cmake --build "$build" -j2 --target quenlet-bench-install >/dev/null
exe=$(find "$build" -name quenlet-bench-install.exe | head -n1)

# Reuse the Windows build's Wine prefix when there is one.
[ -d "$root/build/windows/wineprefix" ] && export WINEPREFIX="$root/build/windows/wineprefix"
run="$root/cmake/wine-run.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/quenlet-bench-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

results="$out/install-times.txt"
: >"$results"
for ((r = 0; r < rounds; r++)); do
  for mode in extract install; do
    dest="$work/$mode-$r"
    mkdir -p "$dest"
    sync
    seconds=$("$run" "$exe" "$mode" "Z:$(tr / '\\' <<<"$dest")")
    echo "$mode $seconds" >>"$results"
    rm -rf "$dest"
  done
done
"$run" reg delete 'HKCU\Software\QuenletBench' /f >/dev/null 2>&1 || true

python3 - "$results" <<'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    name, seconds = line.split()
    rows.setdefault(name, []).append(float(seconds))
med = {n: statistics.median(v) for n, v in rows.items()}
print(f"{'run':8} {'median s':>9} {'min s':>7} {'max s':>7}   ({len(rows['install'])} alternating runs each)")
for n in ('extract', 'install'):
    print(f"{n:8} {med[n]:9.3f} {min(rows[n]):7.3f} {max(rows[n]):7.3f}")
# Each round's pair shares that minute's machine speed; the median of the
# rounds' ratios leaves the drift between minutes out.
ratio = statistics.median(i / e for e, i in zip(rows['extract'], rows['install']))
print(f"install / extract: {ratio:.3f}x, median of the rounds' ratios (target at most 1.05x)")
PY
