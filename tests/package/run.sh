#!/usr/bin/env bash
# Takes Number and number-demo in each way a user does, and checks what each gives:
# - find_package(number-demo) after `cmake --install` (all of it, and the library's component
#   alone), add_subdirectory, and FetchContent of a source archive: tests/consumer builds and runs
#   (its results checked bit for bit) in a project whose own program is the target `number` and
#   whose own CMake package exports a target linking number::number; no header of number-demo
#   but <number/number.hpp> is reachable from it; a parent's build leaves number-demo out unless
#   asked for it, and a parent's install holds the parent's files alone;
# - the README's own code blocks, taken out of README.md: the FetchContent block with an installed
#   package and, without one, from the sources; the pkg-config commands; the Debian commands;
# - pkg-config with no CMake: a plain compiler command builds the same program, and a consumer's
#   own -std= stays;
# - the manual page renders without a single warning;
# - the Debian packages (cpack --preset deb): their contents, lintian with no error and no
#   override, the same bytes from a second clone of HEAD at another path, and a round trip on this
#   machine: dpkg -i, the installed number-demo without a terminal, the pkg-config and
#   find_package consumers against the installed files, dpkg -r, and nothing left behind. That
#   part needs root or sudo without a password; without them it is skipped, and under CI=true it
#   fails.
#
# Usage: tests/package/run.sh        (configures and builds the release and deb presets)
# Each group runs on after another fails; the last line counts them.
set -euo pipefail
cd "$(dirname "$0")/../.."

needed=(cmake:cmake ninja:ninja-build c++:g++ cpack:cmake git:git tar:tar gzip:gzip
  pkg-config:pkgconf groff:groff-base man:man-db dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev
  lintian:lintian file:file setsid:util-linux cmp:diffutils)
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
debs=(number-demo libnumber-demo-dev)
cleanup() {
  if [ -f "$work/installed" ]; then
    echo "removing ${debs[*]}, which a failed check left installed"
    $as_root dpkg -r "${debs[@]}" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Two builds of one commit must make the same packages: their time stamps are the commit's.
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH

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

# What each install component puts under its prefix.
development_files="include/number/number.hpp
share/cmake/number-demo/number-demo-config.cmake
share/cmake/number-demo/number-demo-config-version.cmake
share/cmake/number-demo/number-demo-targets.cmake
share/pkgconfig/number-demo.pc"
program_files="bin/number-demo
bin/number-demo-keys
share/man/man1/number-demo.1.gz
share/man/man1/number-demo-keys.1.gz"
licence_files="share/doc/number-demo/LICENSE"
# What tests/consumer installs of its own: its program and its CMake package.
consumer_files="bin/number
share/cmake/consumer/consumer_targets.cmake"

# Runs number-demo $1 with no controlling terminal: it must print the five lines and exit with
# 255, the code of "no terminal".
expect_no_terminal_run() {
  local program=$1 status=0
  setsid --wait "$program" </dev/null >"$work/run.out" || status=$?
  [ "$status" -eq 255 ] || fail "$program exited with $status without a terminal, not 255"
  [ "$(cat "$work/run.out")" = "$expected_lines" ] ||
    fail "$program printed: $(cat "$work/run.out")"
}

# Configures, builds and runs tests/consumer in $work/$1, taking number-demo in as $2, with
# further cache settings $3...; then builds each of its private_include_* targets, each of which
# includes one file of number-demo other than the public header, and expects each to fail for
# want of that file.
build_consumer() {
  local name=$1 mode=$2 build=$work/$1 target header
  shift 2
  cmake -S tests/consumer -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DNUMBER_CONSUMER_MODE="$mode" "$@" >"$work/$name.configure.log" ||
    { cat "$work/$name.configure.log" >&2; fail "$name: configure"; }
  cmake --build "$build" >"$work/$name.build.log" ||
    { cat "$work/$name.build.log" >&2; fail "$name: build"; }
  "$build/number" || fail "$name: wrong results"
  local probes=0
  while read -r target; do
    header=$(sed -n 's/^#include <\(.*\)>$/\1/p' "$build/$target.cpp" | grep -v '^number/')
    if cmake --build "$build" --target "$target" >"$work/$name.$target.log" 2>&1; then
      fail "$name: $header is reachable from a consumer of number::number"
    fi
    grep -q "$header: No such file or directory" "$work/$name.$target.log" ||
      { cat "$work/$name.$target.log" >&2; fail "$name: $target failed for another reason"; }
    probes=$((probes + 1))
  done < <(cmake --build "$build" --target help | sed -n 's/^\(private_include_[A-Za-z0-9_]*\):.*/\1/p')
  [ "$probes" -ge 5 ] || fail "$name: only $probes private_include_* targets"
}

# The checks of a parent that took the sources in as a subproject (build in $work/$1): the demo,
# its key library and its tests are not built or defined by default; the parent's install holds
# its own files alone, though its CMake package names number::number; number-demo's development
# files install when the parent asks for their component, and its build tree has the package.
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
  expect_files "$work/$mode-install" "$consumer_files"
  grep -q 'number::number' "$work/$mode-install/share/cmake/consumer/consumer_targets.cmake" ||
    fail "$mode: the parent's package does not name number::number"
  cmake --install "$build" --prefix "$work/$mode-development" \
    --component number_demo_development >/dev/null
  expect_files "$work/$mode-development" "$development_files"
  [ -f "$build/consumer-targets.cmake" ] || fail "$mode: the parent's build-tree export is missing"
  [ -f "$build/number-demo/number-demo-targets.cmake" ] ||
    [ -f "$build/_deps/number-demo-build/number-demo-targets.cmake" ] ||
    fail "$mode: number-demo's build tree has no number-demo-targets.cmake"
}

group_find_package() {
  cmake --install build/release --prefix "$work/prefix" >/dev/null
  expect_files "$work/prefix" "$development_files
$program_files
$licence_files"
  build_consumer package package -DCMAKE_PREFIX_PATH="$work/prefix"
  cmake --install "$work/package" --prefix "$work/package-install" >/dev/null
  expect_files "$work/package-install" "$consumer_files"
  # Each component alone: the library without the program, and the program without the library.
  cmake --install build/release --prefix "$work/development" --component number_demo_development \
    >/dev/null
  expect_files "$work/development" "$development_files"
  cmake --install build/release --prefix "$work/program" --component number_demo_program >/dev/null
  expect_files "$work/program" "$program_files"
  expect_no_terminal_run "$work/program/bin/number-demo"
  build_consumer development-package package -DCMAKE_PREFIX_PATH="$work/development"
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

# Prints the code block number $2 (from 1) whose info string is $1 in the README's section
# "Using `Number` in another project".
readme_block() {
  awk -v lang="$1" -v wanted="$2" '
    /^## / { in_section = ($0 == "## Using `Number` in another project") }
    in_section && inside && /^```$/ { inside = 0; next }
    in_section && $0 == "```" lang { seen++; inside = (seen == wanted); next }
    inside { print }
  ' README.md
}

# The README's FetchContent block in a project of its own, built and run twice: once with the
# library's component installed, which it must take (nothing is fetched, and no network is
# tried: FETCHCONTENT_FULLY_DISCONNECTED), once with no package, from these sources
# (FETCHCONTENT_SOURCE_DIR_NUMBER-DEMO stands for the clone the block's GIT_REPOSITORY names).
group_readme_fetchcontent() {
  local project=$work/readme-project block
  block=$(readme_block cmake 1)
  grep -q 'FetchContent_Declare' <<<"$block" || fail "the README's first cmake block: $block"
  mkdir -p "$project"
  readme_block cpp 1 >"$project/app.cpp"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(readme_example LANGUAGES CXX)' \
    'add_executable(your_app app.cpp)' "$block" >"$project/CMakeLists.txt"
  [ -d "$work/development" ] ||
    cmake --install build/release --prefix "$work/development" \
      --component number_demo_development >/dev/null

  cmake -S "$project" -B "$work/readme-installed" -G Ninja -DCMAKE_PREFIX_PATH="$work/development" \
    -DFETCHCONTENT_FULLY_DISCONNECTED=ON >"$work/readme-installed.log" 2>&1 ||
    { cat "$work/readme-installed.log" >&2; fail "the README's block, installed: configure"; }
  grep -qx "number-demo_DIR:PATH=$work/development/share/cmake/number-demo" \
    "$work/readme-installed/CMakeCache.txt" || fail "the README's block did not take the package"
  [ ! -e "$work/readme-installed/_deps/number-demo-src" ] || fail "the README's block fetched"
  cmake --build "$work/readme-installed" >/dev/null || fail "the README's block, installed: build"
  "$work/readme-installed/your_app" || fail "the README's program, installed: wrong result"

  cmake -S "$project" -B "$work/readme-sources" -G Ninja "-DFETCHCONTENT_SOURCE_DIR_NUMBER-DEMO=$PWD" \
    >"$work/readme-sources.log" 2>&1 ||
    { cat "$work/readme-sources.log" >&2; fail "the README's block, from sources: configure"; }
  [ -d "$work/readme-sources/_deps/number-demo-build" ] ||
    fail "the README's block did not build number-demo from the sources"
  cmake --build "$work/readme-sources" >/dev/null || fail "the README's block, sources: build"
  "$work/readme-sources/your_app" || fail "the README's program, from sources: wrong result"
}

# The README's pkg-config commands, with its prefix /opt/number-demo moved into the scratch
# folder, run where build/ is this project's build folder; the program they build must run.
group_readme_pkg_config() {
  local here=$work/readme-pkg-config block
  block=$(readme_block sh 1)
  grep -q 'pkg-config' <<<"$block" || fail "the README's first sh block: $block"
  mkdir -p "$here"
  ln -s "$PWD/build" "$here/build"
  readme_block cpp 1 >"$here/app.cpp"
  (cd "$here" && env -u PKG_CONFIG_PATH bash -euo pipefail -c "${block//\/opt\/number-demo/$work/opt}") ||
    fail "the README's pkg-config commands"
  "$here/app" || fail "the README's pkg-config program: wrong result"
}

# Builds tests/consumer/main.cpp with the compiler alone, C++20 and `pkg-config --cflags
# number-demo`, and runs it; and checks that the flags leave a consumer's own standard alone.
build_pkg_config_consumer() {
  local cflags cplusplus
  cflags=$(pkg-config --cflags number-demo)
  [[ " $cflags " != *" -std="* ]] || fail "pkg-config --cflags number-demo names a standard: $cflags"
  # shellcheck disable=SC2086
  c++ -std=c++20 $cflags tests/consumer/main.cpp -o "$work/pkg-config-consumer"
  "$work/pkg-config-consumer" || fail "the pkg-config consumer's results are wrong"
  # shellcheck disable=SC2086
  cplusplus=$(c++ -std=c++23 $cflags -dM -E tests/consumer/main.cpp |
    sed -n 's/^#define __cplusplus \([0-9]*\)L$/\1/p')
  [ "$cplusplus" -gt 202002 ] || fail "c++ -std=c++23 \$(pkg-config ...) compiles as $cplusplus"
}

group_pkg_config() {
  [ -d "$work/prefix" ] || cmake --install build/release --prefix "$work/prefix" >/dev/null
  export PKG_CONFIG_PATH=$work/prefix/share/pkgconfig
  local pc_version
  pc_version=$(pkg-config --modversion number-demo)
  [ "$pc_version" = "$version" ] || fail "number-demo.pc says version $pc_version, not $version"
  [ "$(pkg-config --variable=prefix number-demo)" = "$work/prefix" ] ||
    fail "number-demo.pc's prefix is $(pkg-config --variable=prefix number-demo), not $work/prefix"
  build_pkg_config_consumer
}

group_man_page() {
  local warnings page
  for name in number-demo number-demo-keys; do
    warnings=$(groff -man -ww -z "docs/$name.1" 2>&1)
    [ -z "$warnings" ] || fail "groff -ww $name.1: $warnings"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=all -E UTF-8 -l "docs/$name.1" 2>&1 \
      >"$work/$name.txt")
    [ -z "$warnings" ] || fail "man --warnings $name.1: $warnings"
  done
  for section in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' KEYS ENVIRONMENT FILES EXAMPLES; do
    grep -qx "$section" "$work/number-demo.txt" || fail "the manual page has no section $section"
  done
  # The installed pages are the same pages, compressed.
  [ -d "$work/prefix" ] || cmake --install build/release --prefix "$work/prefix" >/dev/null
  for name in number-demo number-demo-keys; do
    page=$work/prefix/share/man/man1/$name.1.gz
    gzip -dc "$page" | cmp - "docs/$name.1" || fail "$page is not docs/$name.1"
  done
}

program_deb=build/deb/number-demo_$version-1_amd64.deb
development_deb=build/deb/libnumber-demo-dev_$version-1_all.deb

# The README's Debian commands: the line that builds the packages, and the dpkg lines, with sudo
# where it is needed here.
readme_deb_line() {
  local line
  line=$(readme_block sh 2 | grep "$1") || fail "the README's Debian commands have no $1 line"
  line=${line#sudo }
  printf '%s\n' "$as_root $line"
}

# Checks the contents and fields of the package $1, named $2, against its files $3 (under /usr)
# and its doc folder.
expect_deb() {
  local deb=$1 name=$2 files=$3 tree=$work/deb/$2
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb: package name"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "$deb: package version"
  [ "$(dpkg-deb -f "$deb" Source)" = number-demo ] || fail "$deb: source package"
  mkdir -p "$tree"
  dpkg-deb -x "$deb" "$tree"
  expect_files "$tree" "$(printf '%s\n' "$files" "share/doc/$name/changelog.Debian.gz" \
    "share/doc/$name/copyright" | sed 's|^|usr/|')"
  cmp "$tree/usr/share/doc/$name/copyright" LICENSE || fail "$name: copyright is not LICENSE"
}

group_deb_package() {
  local build_line
  rm -f build/deb/*.deb
  # The README's command: configure, build and package the deb preset.
  build_line=$(readme_block sh 2 | grep -m1 'cpack --preset deb') ||
    fail "the README's Debian commands do not run cpack --preset deb"
  bash -euo pipefail -c "$build_line" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "$build_line"; }
  local made
  made=$(find build/deb -maxdepth 1 -name '*.deb' -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
  [ "$made" = "$(basename "$development_deb") $(basename "$program_deb") " ] ||
    fail "cpack made: $made"
  # The README installs the files cpack made.
  readme_deb_line 'dpkg -i' | grep -qF "$development_deb" || fail "the README installs another file"
  readme_deb_line 'dpkg -i' | grep -qF "$program_deb" || fail "the README installs another file"

  expect_deb "$program_deb" number-demo "$program_files"
  expect_deb "$development_deb" libnumber-demo-dev "$development_files"
  grep -qx 'prefix=/usr' "$work/deb/libnumber-demo-dev/usr/share/pkgconfig/number-demo.pc" ||
    fail "number-demo.pc's prefix"
  [ "$(dpkg-deb -f "$development_deb" Architecture)" = all ] || fail "the -dev package's architecture"
  [ -z "$(dpkg-deb -f "$development_deb" Depends)" ] ||
    fail "the -dev package depends on $(dpkg-deb -f "$development_deb" Depends)"
  # The packaged program is linked dynamically, as Debian's policy asks, and stripped; its
  # dependencies come from dpkg-shlibdeps.
  file "$work/deb/number-demo/usr/bin/number-demo" | grep -q 'dynamically linked.*, stripped' ||
    fail "the packaged program: $(file "$work/deb/number-demo/usr/bin/number-demo")"
  dpkg-deb -f "$program_deb" Depends | grep -q 'libc6' ||
    fail "number-demo's Depends: $(dpkg-deb -f "$program_deb" Depends)"
  echo "lintian:"
  lintian --fail-on error "$program_deb" "$development_deb" \
    2> >(grep -v 'running with root privileges' >&2) || fail "lintian found errors"
}

# The packages built again from a clone of HEAD at another path must be the same bytes. When the
# tree has changes that are not committed, the packages of build/deb are not HEAD's: then a first
# clone is built as well.
group_deb_reproducible() {
  local first=build/deb clone
  build_clone() {
    git clone --quiet --no-hardlinks "$PWD" "$1"
    (cd "$1" && cmake --preset deb >/dev/null && cmake --build --preset deb >/dev/null &&
      cpack --preset deb >/dev/null) || fail "the packages of the clone in $1"
  }
  if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "the tree has uncommitted changes: building HEAD in a first clone too"
    build_clone "$work/first-clone"
    first=$work/first-clone/build/deb
  fi
  clone=$work/a/second/clone/at/another/path
  build_clone "$clone"
  for deb in "$program_deb" "$development_deb"; do
    cmp "$first/$(basename "$deb")" "$clone/build/deb/$(basename "$deb")" ||
      fail "$(basename "$deb") differs between two builds of HEAD (diffoscope shows where)"
  done
  echo "both packages are the same bytes from $first and from $clone/build/deb"
}

group_deb_round_trip() {
  local status package
  for package in "${debs[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case $status in
      "" | *" not-installed" | *" config-files") ;;
      *) fail "$package is installed already ($status); remove it first: dpkg -r $package" ;;
    esac
  done
  # Each path of the packages that does not exist yet must be gone again after dpkg -r.
  for package in "${debs[@]}"; do
    (cd "$work/deb/$package" && find . -mindepth 1 | sed 's|^\.||')
  done | LC_ALL=C sort -u | while read -r path; do
    [ -e "$path" ] || echo "$path"
  done >"$work/new-paths"
  # The README's dpkg -i line.
  bash -euo pipefail -c "$(readme_deb_line 'dpkg -i')" >/dev/null
  : >"$work/installed"
  for package in "${debs[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$package")" = "install ok installed" ] ||
      fail "dpkg -i left $package $(dpkg-query -W -f='${Status}' "$package")"
  done

  expect_no_terminal_run /usr/bin/number-demo
  [ "$(man -w number-demo)" = /usr/share/man/man1/number-demo.1.gz ] ||
    fail "man -w number-demo: $(man -w number-demo)"
  (
    unset PKG_CONFIG_PATH
    [ "$(pkg-config --variable=prefix number-demo)" = /usr ] ||
      fail "pkg-config finds another number-demo"
    build_pkg_config_consumer
  )
  build_consumer installed-package package
  grep -qx 'number-demo_DIR:PATH=/usr/share/cmake/number-demo' \
    "$work/installed-package/CMakeCache.txt" ||
    fail "find_package found another number-demo: $(grep number-demo_DIR "$work"/installed-package/CM*)"

  # The README's dpkg -r line.
  bash -euo pipefail -c "$(readme_deb_line 'dpkg -r')" >/dev/null
  rm "$work/installed"
  for package in "${debs[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ -z "$status" ] || [ "$status" = "unknown ok not-installed" ] ||
      fail "after dpkg -r, $package is $status"
  done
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
run_group readme_fetchcontent
run_group readme_pkg_config
run_group pkg_config
run_group man_page
run_group deb_package
run_group deb_reproducible
if [ -z "$round_trip" ]; then
  echo "== tests/package: deb_round_trip SKIPPED: dpkg -i needs root or sudo without a password"
  skipped=1
elif [ -d "$work/deb/number-demo" ] && [ -d "$work/deb/libnumber-demo-dev" ]; then
  run_group deb_round_trip
else
  echo "== tests/package: deb_round_trip FAILED: there are no packages to install" >&2
  failed=$((failed + 1))
fi

echo "tests/package: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
