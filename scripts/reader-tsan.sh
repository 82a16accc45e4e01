#!/usr/bin/env bash
# The 7z reader under ThreadSanitizer: its host suites, then damaged archives
# extracted with threads, each compared with the run without threads.
# Usage: scripts/reader-tsan.sh [RUNS [runs-only]]   (default 300 damaged
# runs; runs-only skips the suites)
# Builds into build/tsan (g++, -fsanitize=thread); works in a temporary folder.
# Archives: a solid LZMA2 folder and a BCJ2 one over 1 MiB (decode threads),
# and a split layout of several folders, from the same generated tree. Each
# run flips one byte of a pack stream (a fixed series of offsets) and must
# give the serial run's result: the same text, or success, and the same tree.
# Exit 1 on any sanitizer report or difference.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-300}
suites=(codec_sevenz_portable_test codec_sevenz_test)
[ "${2:-}" = runs-only ] && suites=()
build="$root/build/tsan"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j2 --target codec_sevenz_test codec_sevenz_portable_test sevenz-extract

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
status=0
for suite in "${suites[@]}"; do
  echo "== $suite"
  (cd "$build/tests/codec_sevenz" && "./$suite") >"$build/$suite.log" 2>&1 || {
    status=1
    grep -E "FAILED|ThreadSanitizer" "$build/$suite.log" | head -20
  }
  grep -E "^\[  (PASSED|FAILED)" "$build/$suite.log" || true
done

work=$(mktemp -d /tmp/reader-tsan.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 - "$build/tools/sevenz-extract/sevenz-extract" "$work" "$runs" <<'PY' || status=1
import filecmp, os, random, shutil, subprocess, sys

tool, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
tree = os.path.join(work, "tree", "Release")
rng = random.Random(7)
words = "alpha bravo charlie delta echo foxtrot golf hotel india juliet".split()
def text(size):
    out, total = [], 0
    while total < size:
        out.append(rng.choice(words) + str(rng.randrange(1000)) + (" " if rng.randrange(32) else "\n"))
        total += len(out[-1])
    return "".join(out)[:size].encode()
os.makedirs(os.path.join(tree, "sub"), exist_ok=True)
for i, size in enumerate([700_000, 1_300_000, 5_000, 400_000]):
    open(os.path.join(tree, f"t{i}.txt"), "wb").write(text(size))
code = open("/bin/ls", "rb").read() + open("/bin/cp", "rb").read()
open(os.path.join(tree, "sub", "tool.exe"), "wb").write((code * 8)[:1_500_000])
layouts = {
    "solid": ["-m0=LZMA2:d1m"],
    "bcj2": ["-m0=BCJ2", "-m1=LZMA2:d1m", "-m2=LZMA:d64k:lc0:lp2", "-m3=LZMA:d64k:lc0:lp2",
             "-mb0s0:1", "-mb0s1:2", "-mb0s2:3"],
    "split": ["-m0=LZMA2:d1m", "-ms=600k"],
}
archives = {}
for name, switches in layouts.items():
    path = os.path.join(work, name + ".7z")
    subprocess.run(["7zz", "a", "-bd", "-bso0", "-mhc=off", *switches, path, "Release"],
                   cwd=os.path.dirname(tree), check=True)
    archives[name] = open(path, "rb").read()

def extract(data, threads, dest):
    path = os.path.join(work, "bad.7z")
    open(path, "wb").write(data)
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    args = [tool] + ([] if threads else ["--no-threads"]) + [path, dest]
    r = subprocess.run(args, capture_output=True, text=True)
    return r.returncode, r.stderr

def same_tree(a, b):
    c = filecmp.dircmp(a, b)
    if c.left_only or c.right_only or c.diff_files or c.funny_files:
        return False
    return all(same_tree(os.path.join(a, d), os.path.join(b, d)) for d in c.common_dirs)

failures = damaged = 0
for k in range(runs):
    name = list(archives)[k % len(archives)]
    data = bytearray(archives[name])
    # Past the signature header, before the plain header at the end.
    at = 32 + rng.randrange(len(data) - 32 - 400)
    data[at] ^= 1 << rng.randrange(8)
    serial = extract(bytes(data), False, os.path.join(work, "serial"))
    threaded = extract(bytes(data), True, os.path.join(work, "threaded"))
    damaged += serial[0] != 0
    if "ThreadSanitizer" in threaded[1] or threaded[0] not in (0, 1):
        print(f"run {k} ({name}, byte {at}): sanitizer or crash\n{threaded[1][:4000]}")
        failures += 1
    elif serial != threaded or not same_tree(os.path.join(work, "serial"), os.path.join(work, "threaded")):
        print(f"run {k} ({name}, byte {at}): paths differ: {serial} / {threaded}")
        failures += 1
print(f"threaded damaged runs: {runs} ({damaged} failed as damaged), {failures} faults")
sys.exit(1 if failures else 0)
PY
exit $status
