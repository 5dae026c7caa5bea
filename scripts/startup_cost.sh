#!/usr/bin/env bash
# Counts the instructions of one whole run of number-demo, and of the C program that prints the
# same five lines, with valgrind's callgrind, and prints both and their ratio. Exits 1 when the
# program needs more instructions than the C program.
#
# Usage: scripts/startup_cost.sh [PROGRAM [REFERENCE]]
# The defaults are the `bench` preset's builds (cmake --preset bench && cmake --build --preset
# bench): the program linked statically, the C reference linked dynamically as C programs are.
#
# Each runs in a new session (setsid), so it has no controlling terminal and /dev/tty cannot be
# opened: the key read returns -1 at once and the run is start, five lines, exit with 255. Standard
# input and output are files, never a terminal. The count covers every instruction from the
# first one of the dynamic loader (or of a static program's entry) to exit.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/bench/demo/number-demo}
reference=${2:-build/bench/bench/startup_reference}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs $2 under callgrind, checks that it exits with $3, and prints its instruction count; its
# standard output is left in $work/$1.out.
count_instructions() {
  local name=$1 binary=$2 expected_status=$3 status=0
  setsid --wait valgrind --tool=callgrind --callgrind-out-file="$work/$name.callgrind" \
    "$binary" <"$work/empty" >"$work/$name.out" 2>"$work/$name.log" || status=$?
  if [ "$status" -ne "$expected_status" ]; then
    echo "$binary exited with $status, not $expected_status; valgrind said:" >&2
    cat "$work/$name.log" >&2
    exit 2
  fi
  # The out file's "summary:" line holds the total of the events, here instructions read (Ir).
  awk '$1 == "summary:" { print $2 }' "$work/$name.callgrind"
}

: >"$work/empty"
program_count=$(count_instructions program "$program" 255)
reference_count=$(count_instructions reference "$reference" 0)
if ! cmp -s "$work/program.out" "$work/reference.out"; then
  echo "the two programs printed different lines:" >&2
  diff "$work/program.out" "$work/reference.out" >&2 || true
  exit 2
fi

printf '%-40s %12s instructions\n' "$program" "$program_count" "$reference" "$reference_count"
awk -v p="$program_count" -v r="$reference_count" 'BEGIN {
  printf "ratio program/reference: %.3f\n", p / r
  exit (p <= r) ? 0 : 1
}'
