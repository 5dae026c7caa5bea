#!/usr/bin/env bash
# Builds and tests the project for other architectures with Debian's cross compilers and the
# toolchain files in cmake/: for each one named (Debian's names: i386 arm64 armhf s390x ppc64el
# riscv64; all six when none is named), GoogleTest from Debian's sources (package googletest,
# /usr/src/googletest) built for the target, then the project configured as the default preset
# configures it (warnings are errors), built, and its whole ctest run. i386 programs run on this
# kernel as they are; the others under qemu's user mode, as CMAKE_CROSSCOMPILING_EMULATOR, through
# which the tests start every program of the target. Each architecture's build goes to
# build/cross/ARCH, its log to build/cross/ARCH.log, and a line of times (seconds) is printed:
#   ARCH: googletest N s, configure and build N s, ctest N s
#
#   tests/cross/run.sh [ARCH...]     build and test; exits 1 if any architecture fails
#   tests/cross/run.sh --missing [ARCH...]   names the Debian packages it lacks, one a line
#
# JOBS (default: the number of processors) is the build's and ctest's parallel level.
set -euo pipefail
cd "$(dirname "$0")/../.."

triplet_of() {
  case "$1" in
    i386) echo i686-linux-gnu ;;
    arm64) echo aarch64-linux-gnu ;;
    armhf) echo arm-linux-gnueabihf ;;
    s390x) echo s390x-linux-gnu ;;
    ppc64el) echo powerpc64le-linux-gnu ;;
    riscv64) echo riscv64-linux-gnu ;;
    *) echo "unknown architecture: $1 (i386 arm64 armhf s390x ppc64el riscv64)" >&2; return 1 ;;
  esac
}

list_missing=false
if [ "${1:-}" = --missing ]; then
  list_missing=true
  shift
fi
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(i386 arm64 armhf s390x ppc64el riscv64)

missing=()
need() { command -v "$1" >/dev/null || missing+=("$2"); }
need cmake cmake
need ninja ninja-build
need python3 python3
[ -f /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
for architecture in "${architectures[@]}"; do
  triplet=$(triplet_of "$architecture")
  need "$triplet-g++" "g++-$triplet"
  if [ "$architecture" = i386 ]; then
    [ -e /lib/ld-linux.so.2 ] || missing+=(libc6-i386)
  else
    need qemu-aarch64 qemu-user
  fi
done
if $list_missing; then
  [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}" | sort -u
  exit 0
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "tests/cross/run.sh needs: ${missing[*]}; on Debian: apt-get install ${missing[*]}" >&2
  exit 1
fi

jobs=${JOBS:-$(nproc)}
failed=()
for architecture in "${architectures[@]}"; do
  triplet=$(triplet_of "$architecture")
  toolchain=$PWD/cmake/$triplet.cmake
  build=build/cross/$architecture
  log=build/cross/$architecture.log
  mkdir -p "$build"
  : >"$log"
  start=$(date +%s)
  status=0
  {
    cmake -S /usr/src/googletest -B "$build/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$PWD/$build/googletest/installed" &&
      cmake --build "$build/googletest" -j "$jobs" &&
      cmake --install "$build/googletest"
  } >>"$log" 2>&1 || status=$?
  built_googletest=$(date +%s)
  if [ "$status" -eq 0 ]; then
    {
      cmake -S . -B "$build/project" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DGTest_DIR="$PWD/$build/googletest/installed/lib/cmake/GTest" &&
        cmake --build "$build/project" -j "$jobs"
    } >>"$log" 2>&1 || status=$?
  fi
  built=$(date +%s)
  # Under qemu's user mode, a test of stops and continues now and then meets the emulator's own
  # timing of the signals it passes on: such a test is run once more before it counts as failed,
  # and each one that needed it is named below. i386 runs natively, and once, as at home.
  retry=()
  [ "$architecture" = i386 ] || retry=(--repeat until-pass:2)
  if [ "$status" -eq 0 ]; then
    ctest --test-dir "$build/project" -j "$jobs" --timeout 120 --output-on-failure -V \
      --no-tests=error "${retry[@]}" >>"$log" 2>&1 || status=$?
  fi
  tested=$(date +%s)
  echo "$architecture: googletest $((built_googletest - start)) s, configure and build" \
    "$((built - built_googletest)) s, ctest $((tested - built)) s"
  # ctest's closing lines; the tests skipped, and the cases a test left out, with the reasons.
  grep -E '^[0-9]+% tests passed|^Total Test time' "$log" | sed 's/^/  /' || true
  grep -E '^[0-9]+: (not sent|not made|.*Skipped$|\[  SKIPPED \])' "$log" | sed 's/^[0-9]*: /  /' |
    sort -u || true
  echo "  skipped: $(grep -cE '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped' "$log") tests"
  grep -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .*\*\*\*(Failed|Timeout)' "$log" |
    sed -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+).*/  a run failed under the emulator: \1/' || true
  if [ "$status" -ne 0 ]; then
    # The output of each failed test (its lines carry its number), or the log's end.
    failed_tests=$(sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*\([0-9][0-9]*\) - .*/\1/p' "$log")
    if [ -n "$failed_tests" ]; then
      for number in $failed_tests; do
        grep -E "^$number: " "$log" | tail -n 60
      done
    else
      tail -n 80 "$log"
    fi
    echo "$architecture: FAILED (status $status), the whole log is $log"
    failed+=("$architecture")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}"
  exit 1
fi
