#!/usr/bin/env bash
# Runs ./make.sh against a stubbed package manager: fake apt-get, dpkg-query,
# id, sudo and make first on PATH record what they were asked, in order, so
# the test sees that exactly the missing packages are installed (through sudo
# when not root) before the make target runs.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0

# stub NAME BODY: a command in $WORK/bin that logs its name and arguments,
# then runs BODY; quiet_stub does not log (dpkg-query and id are asked on
# every run, and only what changes the system is compared).
mkdir -p "$WORK/bin"
quiet_stub() {
  printf '#!/usr/bin/env bash\n%s\n' "$2" > "$WORK/bin/$1"
  chmod +x "$WORK/bin/$1"
}
stub() { quiet_stub "$1" "echo \"$1 \$*\" >> \"\$LOG\"
$2"; }
# dpkg-query reports every package installed except those in $MISSING.
quiet_stub dpkg-query 'p="${!#}"; for m in $MISSING; do [ "$m" = "$p" ] && exit 1; done; printf "install ok installed"'
quiet_stub id 'echo "$FAKE_UID"'
stub sudo 'exec "$@"'
stub apt-get '[ "${DEBIAN_FRONTEND:-}" = noninteractive ] || echo "apt-get: interactive front end" >> "$LOG"'
stub make ''

# check NAME EXPECTED_STATUS EXPECTED_LOG PATH ARGS...
check() {
  local name=$1 want_status=$2 want_log=$3 path=$4
  shift 4
  : > "$WORK/log"
  LOG="$WORK/log" PATH="$path" bash "$ROOT/make.sh" "$@" > "$WORK/out" 2>&1
  local status=$?
  local got
  got=$(cat "$WORK/log")
  if [ "$status" != "$want_status" ] || [ "$got" != "$want_log" ]; then
    echo "FAIL $name: status $status (want $want_status)"
    echo "--- log:"; echo "$got"; echo "--- want:"; echo "$want_log"; echo "--- output:"; cat "$WORK/out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

export MISSING FAKE_UID
STUBBED="$WORK/bin:$PATH"

MISSING="make libgtest-dev" FAKE_UID=0
check "root installs the missing packages, make included, then tests" 0 \
"apt-get update -qq
apt-get install -y -qq --no-install-recommends make libgtest-dev
make test" "$STUBBED" test

MISSING="libsdl2-dev fonts-ipafont-mincho libgtest-dev" FAKE_UID=1000
check "a user installs through sudo what playing needs, then plays" 0 \
"sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
apt-get update -qq
sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends libsdl2-dev fonts-ipafont-mincho
apt-get install -y -qq --no-install-recommends libsdl2-dev fonts-ipafont-mincho
make play" "$STUBBED" play

MISSING="" FAKE_UID=1000
check "nothing missing: no package manager, straight to make" 0 "make test JOBS=2" "$STUBBED" test JOBS=2

# Without sudo (a PATH holding only the stubs and the few tools the script
# uses) a user is told what is missing and nothing runs.
mkdir -p "$WORK/nosudo"
for t in dpkg-query id apt-get make; do ln -s "$WORK/bin/$t" "$WORK/nosudo/$t"; done
for t in bash env grep dirname cat; do ln -s "$(command -v $t)" "$WORK/nosudo/$t"; done
MISSING="cmake" FAKE_UID=1000
check "a user without sudo is refused" 1 "" "$WORK/nosudo" test
grep -q "missing: cmake" "$WORK/out" || { echo "FAIL the refusal names the package"; failures=$((failures + 1)); }

MISSING="" FAKE_UID=0
check "an unknown target runs nothing" 2 "" "$STUBBED" install

exit $((failures > 0))
