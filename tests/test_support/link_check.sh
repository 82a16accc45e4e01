#!/usr/bin/env bash
# Runs the test-support suite with a Unix symbolic link to a folder, which
# Wine shows as a reparse point and no Windows program here can make: a
# folder `holder` whose `link` points at `outside`, which holds keep.txt.
set -euo pipefail
wine_run=$1 exe=$2 scratch=$3

rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/outside" "$scratch/holder"
echo keep >"$scratch/outside/keep.txt"
ln -s "$scratch/outside" "$scratch/holder/link"

export QUENLET_LINK_SCRATCH="Z:${scratch//\//\\}"
"$wine_run" "$exe" --gtest_color=no "${@:4}"
