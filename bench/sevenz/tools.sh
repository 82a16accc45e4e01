# shellcheck shell=bash
# Sourced by the 7z benchmarks, after they set $root: builds our optimised
# sevenz-extract and names the tools each round runs, in this order: ours
# threaded and --no-threads, `7zz x -mmt1`, `7zz x`, and, when
# SEVENZ_BENCH_BASELINE names an older build of ours, that build both ways.
# run_tools RESULTS LABEL ARCHIVE DEST_PREFIX TREE runs each tool once on
# ARCHIVE into a fresh folder DEST_PREFIX-<tool>, appending its times to
# RESULTS, and stops the benchmark if our output is not TREE.
# shellcheck disable=SC2154 # set by the script that sources this
: "${root:?}"
cmake --preset host-release >/dev/null
cmake --build --preset host-release -j2 --target sevenz-extract >/dev/null
ours="$root/build/host-release/tools/sevenz-extract/sevenz-extract"

names=(ours ours-serial 7zz-mmt1 7zz)
base=${SEVENZ_BENCH_BASELINE:-}
[ -n "$base" ] && names+=(base base-serial)

run_tools() {
  local results=$1 label=$2 a=$3 prefix=$4 tree=$5 name dest cmd
  for name in "${names[@]}"; do
    dest="$prefix-$name"
    rm -rf "$dest"
    mkdir -p "$dest"
    sync
    case $name in
      ours) cmd=("$ours" "$a" "$dest") ;;
      ours-serial) cmd=("$ours" --no-threads "$a" "$dest") ;;
      base) cmd=("$base" "$a" "$dest") ;;
      base-serial) cmd=("$base" --no-threads "$a" "$dest") ;;
      7zz-mmt1) cmd=(7zz x -mmt1 -bd -bso0 -bsp0 -y -o"$dest" "$a") ;;
      7zz) cmd=(7zz x -bd -bso0 -bsp0 -y -o"$dest" "$a") ;;
    esac
    python3 "$root/bench/sevenz/measure.py" "$results" "$label $name" "${cmd[@]}"
    if [[ $name != 7zz* ]] && ! diff -r "$tree" "$dest" >/dev/null; then
      echo "bench: our output differs ($label, $name)" >&2
      exit 1
    fi
  done
}
