#!/usr/bin/env bash
# Runs scripts/fuzz-all over stand-in fuzz targets (scripts that record
# their arguments and fail or pass as told): a target that finds something
# must not keep the later ones from running, and every failed target is
# named at the end with a non-zero status; one that cannot run is named too.
source "$(dirname "$0")/runner_test_support.sh"

# target NAME STATUS: a fuzz program that logs its name and arguments.
target() {
  stand_in "$WORK/build/fuzz/fuzz_$1" "$1 \$*" "exit $2"
}

mkdir -p "$WORK/build/fuzz" "$WORK/src/fuzz/corpus/beta"
target alpha 0
target beta 1
target gamma 0
target delta 77
target replay 0   # the tests' replay program is no fuzz target

: > "$WORK/log"
run_runner fuzz-all "$WORK/src" 7 3
status=$?
[ "$status" -ne 0 ] || fail "two targets failed, yet the status is 0"
for n in alpha beta delta gamma; do
  grep -q "^$n " "$WORK/log" || fail "$n did not run"
done
grep -q "^replay " "$WORK/log" && fail "the replay program ran as a target"
grep -q "^alpha -max_total_time=7 -timeout=3 -artifact_prefix=$WORK/build/crashers/alpha/ $WORK/build/corpus/alpha$" \
  "$WORK/log" || fail "alpha's arguments: $(grep '^alpha' "$WORK/log")"
grep -q "^beta .* $WORK/build/corpus/beta $WORK/src/fuzz/corpus/beta$" "$WORK/log" ||
  fail "beta's seeds were not given: $(grep '^beta' "$WORK/log")"
summary=$(tail -n 2 "$WORK/out" | head -n 1)
[ "$summary" = "fuzz-all: 2 of 4 targets failed: beta delta" ] || fail "summary: $summary"

# All passing: status 0.
target beta 0
target delta 0
: > "$WORK/log"
run_runner fuzz-all "$WORK/src" 7 3 ||
  fail "every target passed, yet the status is $?"
[ "$(wc -l < "$WORK/log")" -eq 4 ] || fail "not every target ran: $(cat "$WORK/log")"

# A target that is not an executable program (a file left without its
# mode, a folder of that name) is skipped, but said at once and counted
# and named at the end.
printf 'not a program\n' > "$WORK/build/fuzz/fuzz_epsilon"
mkdir -p "$WORK/build/fuzz/fuzz_zeta"
: > "$WORK/log"
run_runner fuzz-all "$WORK/src" 7 3 ||
  fail "skipped targets only, yet the status is $?"
[ "$(wc -l < "$WORK/log")" -eq 4 ] || fail "the runnable targets did not all run: $(cat "$WORK/log")"
grep -q "^fuzz-all: epsilon is not an executable program; skipped$" "$WORK/out" || fail "epsilon's skip not said"
grep -q "^fuzz-all: zeta is not an executable program; skipped$" "$WORK/out" || fail "zeta's skip not said"
summary=$(tail -n 1 "$WORK/out")
[ "$summary" = "fuzz-all: 4 targets ran 7 s and found nothing; 2 not executable were skipped: epsilon zeta" ] ||
  fail "summary with skips: $summary"
rm -rf "$WORK/build/fuzz/fuzz_epsilon" "$WORK/build/fuzz/fuzz_zeta"

# No target built at all is a failure, not a clean run.
rm -f "$WORK"/build/fuzz/fuzz_*
run_runner fuzz-all "$WORK/src" 7 3 &&
  fail "no target, yet the status is 0"

finish "fuzz-all runs every target and lists the failed and the skipped ones"
