#!/usr/bin/env bash
# ./make.sh TARGET: the README's commands on a machine that has only bash.
# Installs what TARGET needs with apt-get (make included), then runs
# `make TARGET`. Targets: play, test, tsan, bench, fuzz.
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -eq 0 ] || [ "$1" = -h ] || [ "$1" = --help ]; then
  echo "usage: ./make.sh play|test|tsan|bench|fuzz [VAR=value...]" >&2
  exit 2
fi
case "$1" in
  play | test | tsan | bench | fuzz) bash scripts/setup "$1" ;;
  *) echo "make.sh: unknown target '$1'" >&2; exit 2 ;;
esac
exec make "$@"
