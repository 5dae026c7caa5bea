#!/usr/bin/env bash
# Takes number and number-demo in each way a user does, and checks what each gives:
# - find_package after `cmake --install`, add_subdirectory, and FetchContent of a source archive:
#   tests/consumer builds and runs (its results checked bit for bit) in a project whose own
#   program is the target `number`; a parent's build leaves number-demo out unless asked for it,
#   and a parent's install holds the parent's program alone;
# - pkg-config with no CMake: a plain compiler command builds the same program;
# - the manual page renders without a single warning;
# - the Debian package (cpack --preset release): its contents, lintian with no error, and a round
#   trip on this machine: dpkg -i, the installed number-demo without a terminal, the pkg-config
#   and find_package consumers against the installed files, dpkg -r, and nothing left behind.
#   That part needs root or sudo without a password; without them it is skipped, and under CI=true
#   it fails.
#
# Usage: tests/package/run.sh        (configures and builds the release preset when needed)
# Each group runs on after another fails; the last line counts them.
set -euo pipefail
cd "$(dirname "$0")/../.."

needed=(cmake:cmake ninja:ninja-build c++:g++ cpack:cmake git:git tar:tar gzip:gzip
  pkg-config:pkgconf groff:groff-base man:man-db dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev
  lintian:lintian file:file setsid:util-linux)
missing=()
for entry in "${needed[@]}"; do
  command -v "${entry%%:*}" >/dev/null || missing+=("${entry#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "tests/package/run.sh needs: ${missing[*]}; on Debian: apt-get install ${missing[*]}" >&2
  exit 2
fi

work=$(mktemp -d)
as_root=""  # sudo where the round trip needs it
cleanup() {
  if [ -f "$work/installed" ]; then
    echo "removing number-demo, which a failed check left installed"
    $as_root dpkg -r number-demo >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# What the program prints, as the README shows it.
expected_lines=$'2.34\n3.21\n5.55\n-2.34\n10.012'
version=$(sed -n 's/^project(number_demo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Compares the sorted list of regular files under $1 (relative, one a line) with $2.
expect_files() {
  local tree=$1 expected=$2 actual
  actual=$(cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  if [ "$actual" != "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ]; then
    diff <(printf '%s\n' "$expected" | LC_ALL=C sort) <(printf '%s\n' "$actual") >&2 || true
    fail "$tree holds other files than expected (< expected, > found)"
  fi
}

# Runs number-demo $1 with no controlling terminal: it must print the five lines and exit with
# 255, the code of "no terminal".
expect_no_terminal_run() {
  local program=$1 status=0
  setsid --wait "$program" </dev/null >"$work/run.out" || status=$?
  [ "$status" -eq 255 ] || fail "$program exited with $status without a terminal, not 255"
  [ "$(cat "$work/run.out")" = "$expected_lines" ] ||
    fail "$program printed: $(cat "$work/run.out")"
}

# Configures, builds and runs tests/consumer in $work/$1, taking number in as $2, with further
# cache settings $3...
build_consumer() {
  local name=$1 mode=$2 build=$work/$1
  shift 2
  cmake -S tests/consumer -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DNUMBER_CONSUMER_MODE="$mode" "$@" >"$work/$name.configure.log" ||
    { cat "$work/$name.configure.log" >&2; fail "$name: configure"; }
  cmake --build "$build" >"$work/$name.build.log" ||
    { cat "$work/$name.build.log" >&2; fail "$name: build"; }
  "$build/number" || fail "$name: wrong results"
}

# The checks of a parent that took the sources in as a subproject (build in $work/$1): the demo,
# its key library and its tests are not built or defined by default; the parent's install holds
# its own program alone.
expect_parent_unburdened() {
  local mode=$1 build=$work/$1 built targets
  built=$(find "$build" -type f \( -name number-demo -o -name 'libnumber_demo_*' \) -print)
  [ -z "$built" ] || fail "$mode: the parent's build made $built"
  targets=$(cmake --build "$build" --target help)
  for test_target in number_test key_decoder_test number_demo_test; do
    if grep -q "^$test_target:" <<<"$targets"; then
      fail "$mode: the parent's build defines the test $test_target"
    fi
  done
  cmake --install "$build" --prefix "$work/$mode-install" >/dev/null
  expect_files "$work/$mode-install" "bin/number"
}

group_find_package() {
  cmake --install build/release --prefix "$work/prefix" >/dev/null
  expect_files "$work/prefix" "bin/number-demo
include/number/number.hpp
share/cmake/number/numberConfig.cmake
share/cmake/number/numberConfigVersion.cmake
share/cmake/number/numberTargets.cmake
share/doc/number-demo/LICENSE
share/man/man1/number-demo.1.gz
share/pkgconfig/number.pc"
  build_consumer package package -DCMAKE_PREFIX_PATH="$work/prefix"
  cmake --install "$work/package" --prefix "$work/package-install" >/dev/null
  expect_files "$work/package-install" "bin/number"
}

group_add_subdirectory() {
  build_consumer subdirectory subdirectory -DNUMBER_DEMO_SOURCE="$PWD"
  expect_parent_unburdened subdirectory
  # The program is still there for a parent that asks for it.
  cmake --build "$work/subdirectory" --target number-demo >/dev/null
  expect_no_terminal_run "$work/subdirectory/number-demo/demo/number-demo"
}

group_fetchcontent() {
  # The sources as a release archive holds them: the tracked files, as they are in the tree.
  git ls-files -z --cached --others --exclude-standard |
    tar --null -T - --ignore-failed-read --transform 's|^|number-demo/|' -czf "$work/source.tar.gz"
  build_consumer fetchcontent fetchcontent -DNUMBER_DEMO_SOURCE="$work/source.tar.gz"
  expect_parent_unburdened fetchcontent
}

# Builds tests/consumer/main.cpp with the compiler alone and `pkg-config --cflags number`, which
# must carry C++20, and runs it.
build_pkg_config_consumer() {
  local cflags
  cflags=$(pkg-config --cflags number)
  [[ " $cflags " == *" -std=c++20 "* ]] ||
    fail "pkg-config --cflags number lacks -std=c++20: $cflags"
  # shellcheck disable=SC2086
  c++ $cflags tests/consumer/main.cpp -o "$work/pkg-config-consumer"
  "$work/pkg-config-consumer" || fail "the pkg-config consumer's results are wrong"
}

group_pkg_config() {
  [ -d "$work/prefix" ] || cmake --install build/release --prefix "$work/prefix" >/dev/null
  export PKG_CONFIG_PATH=$work/prefix/share/pkgconfig
  local pc_version
  pc_version=$(pkg-config --modversion number)
  [ "$pc_version" = "$version" ] || fail "number.pc says version $pc_version, the project $version"
  [ "$(pkg-config --variable=prefix number)" = "$work/prefix" ] ||
    fail "number.pc's prefix is $(pkg-config --variable=prefix number), not $work/prefix"
  build_pkg_config_consumer
}

group_man_page() {
  local warnings page
  warnings=$(groff -man -ww -z docs/number-demo.1 2>&1)
  [ -z "$warnings" ] || fail "groff -ww: $warnings"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -E UTF-8 -l docs/number-demo.1 2>&1 \
    >"$work/man.txt")
  [ -z "$warnings" ] || fail "man --warnings: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' KEYS ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$section" "$work/man.txt" || fail "the manual page has no section $section"
  done
  # The installed page is the same page, compressed.
  [ -d "$work/prefix" ] || cmake --install build/release --prefix "$work/prefix" >/dev/null
  page=$work/prefix/share/man/man1/number-demo.1.gz
  gzip -dc "$page" | cmp - docs/number-demo.1 || fail "$page is not docs/number-demo.1"
}

deb_files="usr/bin/number-demo
usr/include/number/number.hpp
usr/share/cmake/number/numberConfig.cmake
usr/share/cmake/number/numberConfigVersion.cmake
usr/share/cmake/number/numberTargets.cmake
usr/share/doc/number-demo/changelog.Debian.gz
usr/share/doc/number-demo/copyright
usr/share/lintian/overrides/number-demo
usr/share/man/man1/number-demo.1.gz
usr/share/pkgconfig/number.pc"

group_deb_package() {
  rm -f build/release/number-demo_*.deb
  cpack --preset release >"$work/cpack.log" || { cat "$work/cpack.log" >&2; fail "cpack"; }
  local debs=(build/release/number-demo_*.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "cpack made no single package: ${debs[*]}"
  fi
  deb=${debs[0]}
  dpkg-deb -c "$deb"
  [ "$(dpkg-deb -f "$deb" Package)" = number-demo ] || fail "package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "package version"
  mkdir "$work/deb"
  dpkg-deb -x "$deb" "$work/deb"
  expect_files "$work/deb" "$deb_files"
  cmp "$work/deb/usr/share/doc/number-demo/copyright" LICENSE || fail "copyright is not LICENSE"
  grep -qx 'prefix=/usr' "$work/deb/usr/share/pkgconfig/number.pc" || fail "number.pc's prefix"
  # The release build is static, so dpkg-shlibdeps finds no library to depend on.
  file "$work/deb/usr/bin/number-demo" | grep -q 'statically linked' || fail "not static"
  [ -z "$(dpkg-deb -f "$deb" Depends)" ] || fail "Depends: $(dpkg-deb -f "$deb" Depends)"
  echo "lintian:"
  lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2) ||
    fail "lintian found errors"
}

group_deb_round_trip() {
  local deb status
  deb=$(ls build/release/number-demo_*.deb)
  status=$(dpkg-query -W -f='${Status}' number-demo 2>/dev/null || true)
  case $status in
    "" | *" not-installed" | *" config-files") ;;
    *) fail "number-demo is installed already ($status); remove it first: dpkg -r number-demo" ;;
  esac
  # Each path of the package that does not exist yet must be gone again after dpkg -r.
  (cd "$work/deb" && find . -mindepth 1 | sed 's|^\.||') | while read -r path; do
    [ -e "$path" ] || echo "$path"
  done >"$work/new-paths"
  $as_root dpkg -i "$deb" >/dev/null
  : >"$work/installed"
  [ "$(dpkg-query -W -f='${Status}' number-demo)" = "install ok installed" ] ||
    fail "dpkg -i left number-demo $(dpkg-query -W -f='${Status}' number-demo)"

  expect_no_terminal_run /usr/bin/number-demo
  [ "$(man -w number-demo)" = /usr/share/man/man1/number-demo.1.gz ] ||
    fail "man -w number-demo: $(man -w number-demo)"
  (
    unset PKG_CONFIG_PATH
    [ "$(pkg-config --variable=prefix number)" = /usr ] || fail "pkg-config finds another number"
    build_pkg_config_consumer
  )
  build_consumer installed-package package
  grep -qx 'number_DIR:PATH=/usr/share/cmake/number' "$work/installed-package/CMakeCache.txt" ||
    fail "find_package found another number: $(grep number_DIR "$work"/installed-package/CM*)"

  $as_root dpkg -r number-demo >/dev/null
  rm "$work/installed"
  status=$(dpkg-query -W -f='${Status}' number-demo 2>/dev/null || true)
  [ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] ||
    fail "after dpkg -r, number-demo is $status"
  if [ -s "$work/new-paths" ]; then
    while read -r path; do
      [ ! -e "$path" ] || fail "dpkg -r left $path behind"
    done <"$work/new-paths"
  fi
  echo "$(wc -l <"$work/new-paths") paths installed and removed"
}

echo "== tests/package: configure and build the release preset"
cmake --preset release >/dev/null
cmake --build --preset release

round_trip=yes
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    as_root=sudo
  elif [ "${CI:-}" = true ]; then
    fail "the Debian package round trip needs root or sudo without a password"
  else
    round_trip=""
  fi
fi

passed=0
failed=0
skipped=0
run_group() {
  local name=$1 status=0
  echo "== tests/package: $name"
  set +e
  (
    set -e
    "group_$name"
  )
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== tests/package: $name FAILED" >&2
  fi
}

run_group find_package
run_group add_subdirectory
run_group fetchcontent
run_group pkg_config
run_group man_page
run_group deb_package
if [ -z "$round_trip" ]; then
  echo "== tests/package: deb_round_trip SKIPPED: dpkg -i needs root or sudo without a password"
  skipped=1
elif [ -d "$work/deb" ]; then
  run_group deb_round_trip
else
  echo "== tests/package: deb_round_trip FAILED: there is no package to install" >&2
  failed=$((failed + 1))
fi

echo "tests/package: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
