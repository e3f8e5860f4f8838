#!/usr/bin/env bash
# Runs scripts/bench-all over stand-in benches (scripts that record their
# run, write their table's rows and end as told): a bench that crashes must
# not keep the later ones from running, nor be hidden by a later one that
# passes; each is named at the end with a non-zero status. A row that
# states neither its goal with a verdict nor that it is a reference fails
# the run by name, and so do a row that ended in an error (with its
# message) and a bench that printed no rows; rows that missed their goals
# are named at the end, and a bench file that cannot be run is named, not
# passed over in silence.
source "$(dirname "$0")/runner_test_support.sh"

# bench NAME HOW [ROW...]: a bench program that logs its name and the
# drivers it was given, writes ROWs where --benchmark_out names, then exits
# with HOW or, for "segv", dies of that signal.
bench() {
  local end="exit $2"
  [ "$2" = segv ] && end='kill -SEGV $$'
  printf '%s\n' "Benchmark   Time   CPU   Iterations" "${@:3}" > "$WORK/rows_$1"
  stand_in "$WORK/build/bench/bench_$1" "$1 \$SDL_VIDEODRIVER \$SDL_AUDIODRIVER" \
    "for a; do case \$a in --benchmark_out=*) cp '$WORK/rows_$1' \"\${a#*=}\";; esac; done
$end"
}

# A row that holds its figure to its goal.
good="BM_Start/iterations:7   120 ms   1 ms   7 goal: median <= 300 ms: 120 (met)"

mkdir -p "$WORK/build/bench"
bench alpha 0 "$good"
bench beta segv "$good"
bench gamma 3 "$good"
bench omega 0 "$good"   # the last one passes: the status is still a failure
touch "$WORK/build/bench/bench_data.txt"  # not a program

: > "$WORK/log"
run_runner bench-all
status=$?
[ "$status" -ne 0 ] || fail "two benches failed, yet the status is 0"
for n in alpha beta gamma omega; do
  grep -q "^$n dummy dummy$" "$WORK/log" || fail "$n did not run with the dummy drivers: $(cat "$WORK/log")"
done
grep -q "^bench-all: bench_beta crashed (signal 11, SEGV)$" "$WORK/out" || fail "beta's crash is not named: $(cat "$WORK/out")"
grep -q "^bench-all: bench_gamma failed (status 3)$" "$WORK/out" || fail "gamma's failure is not named: $(cat "$WORK/out")"
summary=$(tail -n 1 "$WORK/out")
[ "$summary" = "bench-all: 2 of 4 benches failed: bench_beta bench_gamma" ] || fail "summary: $summary"

# All passing: status 0.
bench beta 0 "$good"
bench gamma 0 "$good"
: > "$WORK/log"
run_runner bench-all || fail "every bench passed, yet the status is $?"
[ "$(wc -l < "$WORK/log")" -eq 4 ] || fail "not every bench ran: $(cat "$WORK/log")"
grep -q "^bench-all: bench_data.txt skipped: not executable$" "$WORK/out" ||
  fail "the file that is no program is not named: $(cat "$WORK/out")"
[ "$(tail -n 1 "$WORK/out")" = "bench-all: all 4 benches ran to their end; skipped, not executable: bench_data.txt" ] ||
  fail "the summary does not name the skipped file: $(tail -n 1 "$WORK/out")"

# Rows: a goal met, a goal missed, a reference; goals missed or met with a
# reference figure beside them, before or after (the reference does not
# hide the goal's verdict); then rows that say none of these.
bench alpha 0 "BM_Met/16   12 ns   12 ns   100 goal: us <= 5.0: 3.1 (met)" \
  "BM_Missed   12 ns   12 ns   100 goal_ms=4.2 goal: CPU <= 4.2 ms: 3.0 (met), held 5.1 (MISSED)" \
  "BM_Yardstick   12 ns   12 ns   100 reference: memcpy" \
  "BM_X   12 ns   12 ns   100 goal: at most 2 % (MISSED) reference floor 1.5 %" \
  "BM_IdleScreen/iterations:1   16 s   0.1 s   1 cpu_pct=3.7 goal: CPU <= 2 % of a core: 3.7 (MISSED); goal: resident <= 150 MB: 80 (met); reference floor, a process waking 200 times a second: 1.50 %" \
  "BM_Floored   12 ns   12 ns   100 reference: the floor 1.5 %; goal: CPU <= 2 %: 3.1 (MISSED)" \
  "BM_Beside   12 ns   12 ns   100 reference floor 1.5 %; goal: CPU <= 2 %: 1.9 (met)"
rm -f "$WORK/build/bench/bench_data.txt"
run_runner bench-all || fail "every row states its goal or reference, yet the status is $?: $(cat "$WORK/out")"
grep -qxF "bench-all: rows that missed their goals: bench_alpha BM_Missed bench_alpha BM_X bench_alpha BM_IdleScreen/iterations:1 bench_alpha BM_Floored" "$WORK/out" ||
  fail "the missed goals are not named, or rows that met theirs are: $(cat "$WORK/out")"

bench beta 0 "BM_Timed/8   12 ns   12 ns   100 goal_ms=33" "BM_Plain   12 ns   12 ns   100 items_per_second=3/s" \
  "BM_Metrics   12 ns   12 ns   100 goal: metres" "BM_Fine   12 ns   12 ns   100 reference: the floor" \
  "BM_Half   12 ns   12 ns   100 goal: CPU <= 2 %: 1.9 (met); goal: frames; reference: the floor"
run_runner bench-all && fail "rows without a verdict, yet the status is 0"
for row in BM_Timed/8 BM_Plain BM_Metrics BM_Half; do
  grep -q "^bench-all: bench_beta: $row states no goal with its verdict (met or MISSED), nor that it is a reference$" \
    "$WORK/out" || fail "$row is not named: $(cat "$WORK/out")"
done
grep -q "BM_Fine states" "$WORK/out" && fail "a reference row is named"
[ "$(tail -n 1 "$WORK/out")" = "bench-all: 4 rows state neither a goal with its verdict nor \"reference\": bench_beta BM_Timed/8 bench_beta BM_Plain bench_beta BM_Metrics bench_beta BM_Half" ] ||
  fail "summary: $(tail -n 1 "$WORK/out")"

# One bench alone, each way a bench can end: only a bench that ends well and
# whose every row holds a figure passes; the others fail, named with their
# cause (an error row's message is the program's end, which the bench saw).
# NAME|HOW|STATUS|LINE|ROWS (rows split on ';')
while IFS='|' read -r name how want line rows; do
  rm -f "$WORK"/build/bench/bench_*
  IFS=';' read -r -a row_list <<< "$rows"
  bench one "$how" "${row_list[@]}"
  run_runner bench-all
  status=$?
  if [ "$want" = 0 ]; then
    [ "$status" -eq 0 ] || fail "$name: the status is $status: $(cat "$WORK/out")"
  else
    [ "$status" -ne 0 ] || fail "$name: the status is 0: $(cat "$WORK/out")"
  fi
  grep -qxF "$line" "$WORK/out" || fail "$name: no line '$line' in: $(cat "$WORK/out")"
done <<EOF
good|0|0|bench-all: all 1 benches ran to their end|$good
crash|segv|1|bench-all: bench_one crashed (signal 11, SEGV)|$good
exit 1|1|1|bench-all: bench_one failed (status 1)|$good
error row|0|1|bench-all: bench_one: BM_Idle/iterations:1 ended in an error: the program ended before its first frame: it exited with status 1|$good;BM_Idle/iterations:1  ERROR OCCURRED: 'the program ended before its first frame: it exited with status 1'
error row alone|0|1|bench-all: 1 rows ended in an error: bench_one BM_Face/16|BM_Face/16   ERROR OCCURRED: 'no face'
no rows|0|1|bench-all: bench_one printed no rows|
no rows summary|0|1|bench-all: 1 of 1 benches failed: bench_one|
EOF

# What a bench leaves behind. A bench that starts a process holding its
# output (as the program and the idle floor a bench runs do) and writes
# into its TMPDIR, then ends as told; "hang" runs until it is ended, "deaf"
# too, taking no notice of SIGTERM. The run must return even with its
# output read through a pipe, and leave neither the process nor the folder.
# ended PID: whether PID has ended (killed, it may stay a zombie until init
# collects it), waiting up to a minute for it.
ended() {
  local state
  for _ in $(seq 600); do
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)
    { [ -z "$state" ] || [ "$state" = Z ]; } && return 0
    sleep 0.1
  done
  return 1
}
# left_ended WHAT: the process a stand-in bench left (its pid in left_pid)
# was started and has ended.
left_ended() {
  local left
  left=$(cat "$WORK/left_pid" 2>/dev/null)
  if [ -z "$left" ]; then
    fail "$1 did not start its process"
  elif ! ended "$left"; then
    fail "$1 left its process running"
    kill "$left"
  fi
}
# NAME|HOW|DEADLINE|LINE
while IFS='|' read -r name how deadline line; do
  rm -f "$WORK"/build/bench/bench_* "$WORK/left_pid" "$WORK/left_tmp" "$WORK/bench_pid"
  case $how in
    hang) end='wait' ;;
    deaf) end="trap '' TERM; while :; do sleep 0.1; done" ;;
    segv) end='kill -SEGV $$' ;;
    *) end="exit $how" ;;
  esac
  printf '%s\n' "Benchmark   Time   CPU   Iterations" "$good" > "$WORK/rows_left"
  stand_in "$WORK/build/bench/bench_left" "left" \
    "sleep 300 &
echo \$! > '$WORK/left_pid'
echo \$\$ > '$WORK/bench_pid'
echo \"\${TMPDIR-}\" > '$WORK/left_tmp'
[ -n \"\${TMPDIR-}\" ] && echo run > \"\$TMPDIR/brume_bench_run\"
for a; do case \$a in --benchmark_out=*) cp '$WORK/rows_left' \"\${a#*=}\";; esac; done
$end"
  bench later 0 "$good"
  : > "$WORK/log"
  # A minute's guard: a leftover holding the pipe keeps cat waiting.
  (cd "$WORK/build" && timeout -k 5 60 bash -c 'bash "$1" "${@:2}" | cat' _ "$ROOT/scripts/bench-all" "$deadline") \
    > "$WORK/out" 2>&1
  [ $? -eq 124 ] && fail "$name: make bench | cat did not return within a minute: $(cat "$WORK/out")"
  grep -qxF "$line" "$WORK/out" || fail "$name: no line '$line' in: $(cat "$WORK/out")"
  grep -q "^later dummy dummy$" "$WORK/log" || fail "$name: the bench after it did not run: $(cat "$WORK/out")"
  left_ended "$name: the bench"
  bench_pid=$(cat "$WORK/bench_pid" 2>/dev/null)
  if [ -n "$bench_pid" ] && ! ended "$bench_pid"; then
    fail "$name: the bench still runs"
    kill -KILL "$bench_pid"
  fi
  tmp=$(cat "$WORK/left_tmp" 2>/dev/null)
  { [ -n "$tmp" ] && [ "$tmp" != /tmp ]; } || fail "$name: the bench had no scratch folder of its own: '$tmp'"
  [ -n "$tmp" ] && [ -e "$tmp/brume_bench_run" ] && fail "$name: the bench's scratch folder is left: $tmp"
done <<EOF
crash|segv|60|bench-all: bench_left crashed (signal 11, SEGV)
ends well|0|60|bench-all: all 2 benches ran to their end
hang|hang|2|bench-all: bench_left hung: ended after its deadline of 2 s
hang, summary|hang|2|bench-all: 1 of 2 benches failed: bench_left
deaf to SIGTERM|deaf|2|bench-all: bench_left hung: ended after its deadline of 2 s
EOF

# A deadline that is no whole number of seconds is refused, naming it.
rm -f "$WORK"/build/bench/bench_*
bench later 0 "$good"
run_runner bench-all soon && fail "a deadline 'soon', yet the status is 0"
grep -qxF "bench-all: the deadline must be a whole number of seconds, not 'soon'" "$WORK/out" ||
  fail "the bad deadline is not named: $(cat "$WORK/out")"

# Ended itself while a bench runs, bench-all ends the bench and what it
# started with it.
rm -f "$WORK"/build/bench/bench_* "$WORK/left_pid"
stand_in "$WORK/build/bench/bench_slow" "slow" "sleep 300 &
echo \$! > '$WORK/left_pid'
wait"
(cd "$WORK/build" && exec bash "$ROOT/scripts/bench-all") > "$WORK/out" 2>&1 &
runner=$!
for _ in $(seq 600); do [ -s "$WORK/left_pid" ] && break; sleep 0.1; done
kill -TERM "$runner"
wait "$runner"
[ $? -eq 143 ] || fail "bench-all did not end on SIGTERM with 143: $(cat "$WORK/out")"
grep -qxF "bench-all: ended by SIGTERM" "$WORK/out" || fail "the end by SIGTERM is not named: $(cat "$WORK/out")"
left_ended "the slow bench, with bench-all ended by SIGTERM,"

# No bench built at all is a failure, not a clean run.
rm -f "$WORK"/build/bench/bench_*
run_runner bench-all && fail "no bench, yet the status is 0"

finish "bench-all runs every bench and names the ones that failed"
