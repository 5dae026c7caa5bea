#!/usr/bin/env bash
# Prints the size in bytes of number-demo and of the smallest program that writes through
# std::cout (bench/size_reference.cpp), built and linked the same way, and their ratio. Exits 1
# when number-demo is more than 1.05 times the reference.
#
# Usage: scripts/binary_size.sh [PROGRAM [REFERENCE]]
# The defaults are the `bench` preset's builds (cmake --preset bench && cmake --build --preset
# bench): both linked statically, with the release preset's link flags.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-build/bench/demo/number-demo}
reference=${2:-build/bench/bench/size_reference}
program_size=$(stat -c %s "$program")
reference_size=$(stat -c %s "$reference")
printf '%-40s %10s bytes\n' "$program" "$program_size" "$reference" "$reference_size"
awk -v p="$program_size" -v r="$reference_size" 'BEGIN {
  printf "ratio program/reference: %.3f\n", p / r
  exit (p <= 1.05 * r) ? 0 : 1
}'
