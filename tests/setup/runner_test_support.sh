# Sourced by the tests of the make targets' runner scripts (bench-all,
# fuzz-all): a scratch WORK folder with a build/ inside, stand-in programs
# that log to $WORK/log, the runner run from that build folder, and the
# failure count that decides the test's status.
set -uo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }

# stand_in PATH LINE END: an executable PATH that appends LINE (expanded
# when it runs) to $WORK/log, then runs END.
stand_in() {
  printf '#!/usr/bin/env bash\necho "%s" >> "%s/log"\n%s\n' "$2" "$WORK" "$3" > "$1"
  chmod +x "$1"
}

# run_runner NAME ARGS...: scripts/NAME run in $WORK/build, its output in
# $WORK/out; the runner's status is returned.
run_runner() {
  (cd "$WORK/build" && bash "$ROOT/scripts/$1" "${@:2}") > "$WORK/out" 2>&1
}

# finish TEXT: says TEXT when nothing failed and ends with the status.
finish() {
  [ "$failures" -eq 0 ] && echo "ok   $1"
  exit $((failures > 0))
}
