#!/usr/bin/env bash
# Runs every check after building everything (scripts/build.sh, which also
# compiles the optimised host build, where the benchmark programs live and
# -O3 finds warnings the sanitizer builds do not, and the fuzz targets): the
# Windows suites under Wine, then the page tests beside the host suites
# (sanitizers). The fuzz targets over their corpora and the reproducibility
# check, whose fresh build of the installer is the one compile left, run
# beside them at the lowest priority; their output goes to build/test-logs
# and is shown when they fail. Ends with each stage's wall and processor
# time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/build.sh

source scripts/npm-env.sh

logs=$root/build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
touch "$logs/started"
status=0

# stage NAME COMMAND...: runs it, noting its wall time, the processor time
# of what it waited for (not of daemons such as wineserver) and its outcome
# in the summary.
stage() {
  local name=$1 start=$SECONDS result=passed cpu
  shift
  echo "== $name"
  cpu=$(mktemp "$logs/cpu.XXXXXX")
  # In a subshell of its own, so that no other stage's process that this
  # shell reaps meanwhile is counted.
  (TIMEFORMAT='%U %S' && time "$@" 2>&3 3>&-) 3>&2 2>"$cpu" || result=FAILED
  printf '  %-22s %5d s  %5.0f s cpu  %s\n' "$name" $((SECONDS - start)) \
    "$(awk '{ s += $1 + $2 } END { print s + 0 }' "$cpu")" "$result" >>"$logs/summary"
  rm -f "$cpu"
  [ "$result" = passed ]
}

page_tests() {
  [ ! -f ui/package.json ] || (cd ui && npm test --silent)
}
# background NAME COMMAND...: a stage whose output goes to its log.
background() {
  local name=$1
  shift
  stage "$name" "$@" >"$logs/$name.log" 2>&1 || echo "$name" >>"$logs/failed"
}

# In a session of their own, so that an interrupted run ends them too.
export logs
setsid bash -c "$(declare -f stage background)
  renice -n 19 -p \$\$ >/dev/null
  background 'fuzz targets' ctest --preset fuzz
  background reproducibility bash scripts/check-reproducible.sh --tree-built" &
compiling=$!
trap 'kill -- -"$compiling" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM

stage "Windows suites" ctest --preset windows || status=1
# Then the page tests beside the host suites: both keep to folders of their
# own, and the page tests' one run under Wine uses the default prefix only
# once the Windows suites are done with it. The page tests' output follows
# the host suites'.
stage "page tests" page_tests >"$logs/page tests.log" 2>&1 &
pages=$!
stage "host suites" ctest --preset host || status=1
wait "$pages" || status=1
cat "$logs/page tests.log"

echo "== waiting for the background stages (build/test-logs)"
wait "$compiling" || status=1
if [ -f "$logs/failed" ]; then
  status=1
  while IFS= read -r name; do
    echo "== $name FAILED; its log:"
    cat "$logs/$name.log"
  done <"$logs/failed"
fi
# Checks write only in the tree's folders and /tmp: nothing of what the
# tools they drive (npm, Wine, the browser) keep in the home folder may have
# changed since the checks began.
home_writes=$(find "$HOME/.npm" "$HOME/.wine" "$HOME/.cache" "$HOME/.config" "$HOME/.local" \
  "$HOME/.pki" -newer "$logs/started" 2>/dev/null || true)
if [ -n "$home_writes" ]; then
  status=1
  echo "== the checks wrote into the home folder:"
  echo "$home_writes"
fi
echo "== stage times"
cat "$logs/summary"
exit $status
