#!/usr/bin/env bash
# The reproducibility check with stand-ins for npm and cmake on PATH, whose
# quenlet.exe holds whatever a case makes it depend on: the build's folder,
# its umask or its time zone. Such a build must fail the check whichever two
# builds it compares; a clean tree just built is one of them, a tree with
# changes or another configuration is not.
set -euo pipefail
script=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quenlet-repro-test.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$scratch/bin"
cat >"$scratch/bin/npm" <<'STAND_IN'
#!/usr/bin/env bash
# "npm ci" installs nothing; "npm run build" writes the page.
if [ "$1" = run ]; then mkdir -p ../build/ui && echo page >../build/ui/index.html; fi
STAND_IN
cat >"$scratch/bin/cmake" <<'STAND_IN'
#!/usr/bin/env bash
# "--preset windows" writes the cache, "--build" the installer.
mkdir -p build/windows
case $1 in
  --preset)
    printf 'QUENLET_UI_DIST:PATH=%s/build/ui\nQUENLET_PAYLOAD_ARCHIVE:FILEPATH=%s\n' \
      "$PWD" "${STAND_IN_PAYLOAD:-}" >build/windows/CMakeCache.txt ;;
  --build)
    case ${STAND_IN_DEPENDS_ON:-nothing} in
      nothing) echo installer ;;
      folder) pwd ;;
      umask) umask ;;
      zone) date +%Z ;;
    esac >build/windows/quenlet.exe ;;
esac
STAND_IN
chmod +x "$scratch/bin/npm" "$scratch/bin/cmake"
export PATH="$scratch/bin:$PATH"

# One case: a fresh repository holding the script, built as the case's
# caller would (its umask, zone and configuration), then checked.
#   check NAME WANT_STATUS WANT_LINE [--tree-built] with the case's settings
#   in STAND_IN_DEPENDS_ON, CALLER_UMASK, CALLER_TZ, DIRTY, STAND_IN_PAYLOAD.
check() {
  local name=$1 want_status=$2 want_line=$3
  shift 3
  local repo="$scratch/$name/repo"
  mkdir -p "$repo/scripts" "$repo/ui"
  cp "$script" "$repo/scripts/check-reproducible.sh"
  cp "$(dirname "$script")/npm-env.sh" "$repo/scripts/"
  echo '{}' >"$repo/ui/package.json"
  echo /build/ >"$repo/.gitignore"
  git -C "$repo" init -q
  git -C "$repo" add -A
  git -C "$repo" -c user.name=t -c user.email=t@t commit -q -m fixture
  local status=0 out
  out=$(
    cd "$repo"
    umask "${CALLER_UMASK:-022}"
    export TZ=${CALLER_TZ:-Europe/Berlin}
    (cd ui && npm run build) && cmake --preset windows && cmake --build --preset windows
    [ -z "${DIRTY:-}" ] || echo change >>ui/package.json
    unset STAND_IN_PAYLOAD
    TMPDIR="$scratch/$name" bash scripts/check-reproducible.sh "$@" 2>&1
  ) || status=$?
  [ "$status" = "$want_status" ] || fail "$name: exit $status, not $want_status:"$'\n'"$out"
  grep -qF -- "$want_line" <<<"$out" || fail "$name: no line \"$want_line\":"$'\n'"$out"
}

own="compared with this tree's own build"
second="this tree's build is not used"
check same 0 "$own" --tree-built
STAND_IN_DEPENDS_ON=folder check folder 1 "$own" --tree-built
STAND_IN_DEPENDS_ON=umask check umask 1 "$own" --tree-built
STAND_IN_DEPENDS_ON=umask CALLER_UMASK=077 check umask-077 1 "$own" --tree-built
STAND_IN_DEPENDS_ON=zone check zone 1 "$own" --tree-built
STAND_IN_DEPENDS_ON=zone CALLER_TZ=Asia/Tokyo check zone-tokyo 1 "$own" --tree-built
STAND_IN_DEPENDS_ON=zone CALLER_TZ=UTC check zone-utc 1 "$own" --tree-built
# The tree's build cannot stand for HEAD: two fresh clones, which still
# differ in folder, umask and time zone.
DIRTY=1 check dirty 0 "$second (changes not committed)" --tree-built
DIRTY=1 STAND_IN_DEPENDS_ON=folder check dirty-folder 1 "$second" --tree-built
STAND_IN_PAYLOAD=/elsewhere/release.7z check configured 0 "$second (build/windows is configured" --tree-built
STAND_IN_DEPENDS_ON=umask check not-built 1 "$second (not built by the caller just now)"
STAND_IN_DEPENDS_ON=zone check not-built-zone 1 "$second"
echo "reproducibility check: every case as expected"
