#!/usr/bin/env bash
# Takes Number and number-demo in each way a user does, and checks what each gives:
# - find_package(number-demo) after `cmake --install` (all of it, and the library's component
#   alone), add_subdirectory, and FetchContent of a source archive: tests/consumer builds and runs
#   (its results checked bit for bit) in a project whose own program is the target `number` and
#   whose own CMake package exports a target linking number::number; no header of number-demo
#   but <number/number.hpp> is reachable from it; a parent's build leaves number-demo out unless
#   asked for it, and a parent's install holds the parent's files alone;
# - the library-only build a port makes (NUMBER_DEMO_LIBRARY_ONLY): it builds no program, and its
#   plain install holds the header, the CMake package, number-demo.pc and the licence alone;
# - the README's own code blocks and lines, taken out of README.md: the FetchContent block against
#   a clone of the repository (only GIT_REPOSITORY changed) and with an installed package; the
#   find_package and add_subdirectory lines; the library-only and pkg-config commands; the Debian
#   commands;
# - pkg-config with no CMake: a plain compiler command builds the same program, and a consumer's
#   own -std= stays; a relative install prefix is written absolute;
# - the manual pages render without a single warning, and each title names its file's section;
#   the installed pages and keys.md are the sources' files, and keys.md is where number-demo(1)
#   says it is;
# - a plain `cmake --install` of two checkouts at two paths, of files of two times, gives the
#   same bytes, and no installed .gz holds a name or a time stamp;
# - the Debian source package (debian/), built by dpkg-buildpackage in a fresh clone: the build
#   log (blhc, the tests ran, no warnings as errors, no link-time strip), the packages' contents
#   and fields, lintian --pedantic with every tag shown and none let through, overrides only with
#   a reason, the same bytes from a second clone at another path, and on this machine the
#   README's apt install, the installed files in use, the autopkgtests (each test of
#   debian/tests must PASS), and the README's apt remove, with nothing left behind. The part on this machine needs root or sudo
#   without a password; without them it is skipped, and under CI=true it fails.
#
# Usage: tests/package/run.sh            (configures and builds the release preset)
#        tests/package/run.sh --missing  (names the Debian packages of the tools it lacks, one a
#                                        line, and does nothing else: .ci/run installs them)
# Each group runs on after another fails; the last line counts them.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/package/common.sh
. tests/package/common.sh

needed=(cmake:cmake ninja:ninja-build c++:g++ git:git tar:tar gzip:gzip pkg-config:pkgconf
  groff:groff-base man:man-db dpkg-deb:dpkg dpkg-buildpackage:dpkg-dev dh:debhelper
  lintian:lintian blhc:blhc autopkgtest:autopkgtest python3:python3 file:file setsid:util-linux
  cmp:diffutils)
require_tools "${1:-}" "${needed[@]}"

work=$(mktemp -d)
as_root=""  # sudo where the round trip needs it
debs=(number-demo libnumber-demo-dev)
cleanup() {
  if [ -f "$work/installed" ]; then
    echo "removing ${debs[*]}, which a failed check left installed"
    $as_root dpkg -r "${debs[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Every clone below is made from a repository of the commit under test.
repository=$work/number-demo.git
repository_of_commit_under_test "$repository"

# What the program prints, as the README shows it.
expected_lines=$'2.34\n3.21\n5.55\n-2.34\n10.012'
version=$(sed -n 's/^project(number_demo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)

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
share/man/man1/number-demo-keys.1.gz
share/doc/number-demo/keys.md.gz"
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

# Prints the code block number $3 (from 1) whose info string is $2 in the README's section $1.
readme_block() {
  awk -v section="## $1" -v lang="$2" -v wanted="$3" '
    /^## / { in_section = ($0 == section) }
    in_section && inside && /^```$/ { inside = 0; next }
    in_section && $0 == "```" lang { seen++; inside = (seen == wanted); next }
    inside { print }
  ' README.md
}

# Writes a project of its own in $1: its program your_app is the README's C++ block, and its
# CMakeLists.txt holds the lines $2 after the project's first lines.
readme_project() {
  mkdir -p "$1"
  readme_block 'Using `Number` in another project' cpp 1 >"$1/app.cpp"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.25)' 'project(readme_example LANGUAGES CXX)' \
    'add_executable(your_app app.cpp)' "$2" >"$1/CMakeLists.txt"
}

# Configures and builds the project $1 in $work/$2 with the cache settings $3..., and runs it.
build_readme_project() {
  local project=$1 build=$work/$2
  shift 2
  cmake -S "$project" -B "$build" -G Ninja "$@" >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "the README's project in $build: configure"; }
  cmake --build "$build" >>"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "the README's project in $build: build"; }
  "$build/your_app" || fail "the README's program in $build: wrong result"
}

install_development() {
  [ -d "$work/development" ] ||
    cmake --install build/release --prefix "$work/development" \
      --component number_demo_development >/dev/null
}

# The README's FetchContent block in a project of its own, built and run twice: once with the
# library's component installed, which it must take (nothing is fetched, and no network is
# tried: FETCHCONTENT_FULLY_DISCONNECTED); once with no package, fetched from a clone of the
# repository: the block's GIT_REPOSITORY line, and only that line, names the clone.
group_readme_fetchcontent() {
  local block pasted
  block=$(readme_block 'Using `Number` in another project' cmake 1)
  grep -q 'FetchContent_Declare' <<<"$block" || fail "the README's first cmake block: $block"
  pasted=$(sed "s|^\( *\)GIT_REPOSITORY .*|\1GIT_REPOSITORY file://$repository|" <<<"$block")
  [ "$(diff <(printf '%s\n' "$block") <(printf '%s\n' "$pasted") | grep -c '^>')" -eq 1 ] ||
    fail "the README's FetchContent block has no one GIT_REPOSITORY line"
  readme_project "$work/readme-fetchcontent" "$pasted"
  install_development

  build_readme_project "$work/readme-fetchcontent" readme-installed \
    -DCMAKE_PREFIX_PATH="$work/development" -DFETCHCONTENT_FULLY_DISCONNECTED=ON
  grep -qx "number-demo_DIR:PATH=$work/development/share/cmake/number-demo" \
    "$work/readme-installed/CMakeCache.txt" || fail "the README's block did not take the package"
  [ ! -e "$work/readme-installed/_deps/number-demo-src" ] || fail "the README's block fetched"

  build_readme_project "$work/readme-fetchcontent" readme-fetched
  [ -f "$work/readme-fetched/_deps/number-demo-src/number/include/number/number.hpp" ] ||
    fail "the README's block did not fetch the sources"
}

# The README's find_package and add_subdirectory lines, each in a project of its own as the only
# way in, with the target_link_libraries line of its FetchContent block: the first against the
# installed component, the second with a clone of the repository in number-demo/.
group_readme_lines() {
  local link line
  link=$(readme_block 'Using `Number` in another project' cmake 1 | grep 'target_link_libraries')
  line=$(grep -o '`find_package(number-demo[^`]*`' README.md | tr -d '`') ||
    fail "the README has no find_package(number-demo ...) line"
  [ "$line" = 'find_package(number-demo 1.0 CONFIG REQUIRED)' ] || fail "the README says $line"
  readme_project "$work/readme-find-package" "$line"$'\n'"$link"
  install_development
  build_readme_project "$work/readme-find-package" readme-find-package-build \
    -DCMAKE_PREFIX_PATH="$work/development"

  line=$(grep -o '`add_subdirectory([^`]*`' README.md | tr -d '`') ||
    fail "the README has no add_subdirectory line"
  readme_project "$work/readme-subdirectory" "$line"$'\n'"$link"
  git clone --quiet "$repository" "$work/readme-subdirectory/number-demo"
  build_readme_project "$work/readme-subdirectory" readme-subdirectory-build
}

# A port's build of the library alone: configured with NUMBER_DEMO_LIBRARY_ONLY and nothing else,
# built and installed with plain commands; no program or document is built, the install holds
# the library's files and the licence alone, and a consumer builds against it.
group_library_only() {
  local build=$work/library-only built
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNUMBER_DEMO_LIBRARY_ONLY=ON \
    >"$build.log" 2>&1 || { cat "$build.log" >&2; fail "the library-only build: configure"; }
  cmake --build "$build" >>"$build.log" 2>&1 ||
    { cat "$build.log" >&2; fail "the library-only build: build"; }
  built=$(find "$build" -type f \( -name number-demo -o -name number-demo-keys -o -name '*.gz' \
    -o -name '*.a' -o -name '*_test' \) -print)
  [ -z "$built" ] || fail "the library-only build made $built"
  cmake --install "$build" --prefix "$work/library-only-prefix" >/dev/null
  expect_files "$work/library-only-prefix" "$development_files
$licence_files"
  cmp LICENSE "$work/library-only-prefix/$licence_files" || fail "the installed licence"
  build_consumer library-only-package package -DCMAKE_PREFIX_PATH="$work/library-only-prefix"
}

# The README's library-only and pkg-config commands, run in a clone of the repository with its
# prefix /opt/number-demo moved into the scratch folder; the program they build must run, and
# the prefix must hold the library's files and the licence alone.
group_readme_library() {
  local here=$work/readme-library block
  block=$(readme_block 'Installing the library alone' sh 1)
  grep -q 'NUMBER_DEMO_LIBRARY_ONLY=ON' <<<"$block" || fail "the README's library commands: $block"
  git clone --quiet "$repository" "$here"
  readme_block 'Using `Number` in another project' cpp 1 >"$here/app.cpp"
  (cd "$here" && env -u PKG_CONFIG_PATH bash -euo pipefail -c "${block//\/opt\/number-demo/$work/opt}") \
    >"$work/readme-library.log" 2>&1 ||
    { cat "$work/readme-library.log" >&2; fail "the README's library commands"; }
  "$here/app" || fail "the README's pkg-config program: wrong result"
  expect_files "$work/opt" "$development_files
$licence_files"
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
  # A relative --prefix is the folder the install ran in: number-demo.pc names it absolute, for
  # a consumer that runs pkg-config from anywhere.
  (cd "$work" && cmake --install "$OLDPWD/build/release" --prefix relative/prefix \
    --component number_demo_development >/dev/null)
  export PKG_CONFIG_PATH=$work/relative/prefix/share/pkgconfig
  [ "$(pkg-config --variable=prefix number-demo)" = "$work/relative/prefix" ] ||
    fail "installed with --prefix relative/prefix in $work, number-demo.pc's prefix is" \
      "$(pkg-config --variable=prefix number-demo)"
  build_pkg_config_consumer
}

group_man_page() {
  local warnings page section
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
  # Each page's title names the section of its file's name, the one it installs under (man1):
  # a title naming another section sends its reader to the wrong chapter of the manual.
  for page in docs/*.[1-9]; do
    section=$(sed -n 's/^\.TH [^ ]* \([^ ]*\) .*/\1/p' "$page")
    [ "$section" = "${page##*.}" ] || fail "$page's title names section '$section', not ${page##*.}"
  done
  # The installed pages and keys.md are the same files, compressed.
  [ -d "$work/prefix" ] || cmake --install build/release --prefix "$work/prefix" >/dev/null
  for name in number-demo number-demo-keys; do
    page=$work/prefix/share/man/man1/$name.1.gz
    gzip -dc "$page" | cmp - "docs/$name.1" || fail "$page is not docs/$name.1"
  done
  # number-demo(1) sends its reader to keys.md by its path in /usr, where the Debian package
  # installs it; under another prefix it is at the same place below that prefix.
  local keys
  keys=$(keys_path) || fail "number-demo(1) names no installed keys.md"
  [ -f "$work/prefix/${keys#/usr/}" ] ||
    fail "number-demo(1) names $keys, but the install has no ${keys#/usr/}"
  expect_keys_document "$work/prefix/${keys#/usr/}"
}

# The installed path of keys.md that number-demo(1) names.
keys_path() {
  grep -o '/usr/[^ ]*/keys\.md[^ ]*' docs/number-demo.1 | head -n 1 | grep .
}

# Checks that $1 is docs/keys.md, compressed when its name ends in .gz.
expect_keys_document() {
  case $1 in
    *.gz) gzip -dc "$1" | cmp - docs/keys.md || fail "$1 is not docs/keys.md" ;;
    *) cmp "$1" docs/keys.md || fail "$1 is not docs/keys.md" ;;
  esac
}

# Checks that the gzip file $1 has neither a file name nor a time stamp in its header (RFC 1952:
# FLG, the fourth byte, has no FNAME bit, 8; MTIME, the next four, is 0), as gzip -9n writes it.
expect_plain_gzip_header() {
  local header id1 id2 method flags mtime0 mtime1 mtime2 mtime3
  header=$(od -An -tu1 -N8 "$1" | tr -s ' ' | sed 's/^ //')
  read -r id1 id2 method flags mtime0 mtime1 mtime2 mtime3 <<<"$header"
  [ "$id1 $id2 $method" = "31 139 8" ] || fail "$1 is no gzip file: $header"
  [ $((flags & 8)) -eq 0 ] || fail "$1's gzip header carries a file name (FLG $flags)"
  [ "$mtime0$mtime1$mtime2$mtime3" = 0000 ] ||
    fail "$1's gzip header carries a time stamp ($mtime0 $mtime1 $mtime2 $mtime3)"
}

# A plain `cmake --install` of two checkouts of one commit, at two paths and with files of two
# different times, made with no package tool to normalise anything, gives the same bytes: every
# compressed document's header holds no name or time, and the two installs (both to /usr, in a
# DESTDIR each) are the same trees, file for file.
group_install_reproducible() {
  local first=$work/checkout/number-demo second=$work/elsewhere/at/another/path/number-demo dir
  local file
  git clone --quiet "$repository" "$first"
  git clone --quiet "$repository" "$second"
  # A checkout made at another time: every file a day and more older.
  find "$second" -path "$second/.git" -prune -o -exec touch -h -d '2001-02-03 04:05:06' {} +
  for dir in "$first" "$second"; do
    (
      cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DNUMBER_DEMO_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr &&
        cmake --build "$dir/build" && DESTDIR=$dir/installed cmake --install "$dir/build"
    ) >"$dir.log" 2>&1 || { cat "$dir.log" >&2; fail "the build and install in $dir"; }
  done
  while read -r file; do
    expect_plain_gzip_header "$file"
  done < <(find "$first/installed" -type f -name '*.gz')
  [ -n "$(find "$first/installed" -type f -name '*.gz')" ] || fail "no compressed document installed"
  diff -r "$first/installed" "$second/installed" >&2 ||
    fail "two checkouts of one commit install different files (above)"
}

# The Debian packages: their version is the changelog's, which must be the project's.
deb_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
arch=$(dpkg --print-architecture)
program_deb=number-demo_${deb_version}_$arch.deb
development_deb=libnumber-demo-dev_${deb_version}_all.deb
dbgsym_deb=number-demo-dbgsym_${deb_version}_$arch.deb
changes=number-demo_${deb_version}_$arch.changes
# What two builds of one commit must make byte for byte: the source package and every .deb (the
# .buildinfo and the .changes, which lists its checksum, record the build's own environment).
reproducible_files="number-demo_$deb_version.dsc number-demo_$deb_version.tar.xz $program_deb
$development_deb $dbgsym_deb"
packages=$work/debian/packages  # where the first build's files go, beside its clone

# The README's Debian command that starts with $1.
readme_deb_line() {
  local line
  line=$(readme_block 'Debian packages' sh 1 | grep "^$1") ||
    fail "the README's Debian commands have no $1 line"
  printf '%s\n' "$line"
}

# Builds the source package in a fresh clone in $1/number-demo, as the README says, with the
# tests on whatever DEB_BUILD_OPTIONS says outside; the files land in $1, the log in $1/build.log.
build_source_package() {
  local dir=$1 line
  line=$(readme_deb_line dpkg-buildpackage)
  mkdir -p "$dir"
  git clone --quiet "$repository" "$dir/number-demo"
  (cd "$dir/number-demo" && env -u SOURCE_DATE_EPOCH DEB_BUILD_OPTIONS="parallel=$(nproc)" \
    bash -euo pipefail -c "$line") >"$dir/build.log" 2>&1 ||
    { tail -n 60 "$dir/build.log" >&2; fail "$line in $dir/number-demo (log: $dir/build.log)"; }
}

# Checks the contents of the package $1 (in $packages), named $2, against its files $3 under
# /usr beside its documents, and its fields $4... (Field=value).
expect_deb() {
  local deb=$packages/$1 name=$2 files=$3 tree=$work/deb/$2 field
  shift 3
  mkdir -p "$tree"
  dpkg-deb -x "$deb" "$tree"
  expect_files "$tree" "$(printf '%s\n' "$files" "share/doc/$name/changelog.gz" \
    "share/doc/$name/copyright" | sed 's|^|usr/|')"
  cmp "$tree/usr/share/doc/$name/copyright" debian/copyright ||
    fail "$name: copyright is not debian/copyright"
  for field in "Package=$name" "Version=$deb_version" "$@"; do
    [ "$(dpkg-deb -f "$deb" "${field%%=*}")" = "${field#*=}" ] ||
      fail "$name: ${field%%=*} is '$(dpkg-deb -f "$deb" "${field%%=*}")', not '${field#*=}'"
  done
}

group_deb_build() {
  local made log=$packages/build.log program
  [ "$deb_version" = "$version" ] ||
    fail "debian/changelog names version $deb_version, CMakeLists.txt $version"
  build_source_package "$packages"
  made=$(find "$packages" -maxdepth 1 -type f ! -name build.log -printf '%f\n' | LC_ALL=C sort)
  # shellcheck disable=SC2086
  [ "$made" = "$(printf '%s\n' $reproducible_files "number-demo_${deb_version}_$arch.buildinfo" \
    "$changes" | LC_ALL=C sort)" ] || fail "dpkg-buildpackage made: $made"

  # The build log: the distribution's flags with hardening (blhc, bindnow included), no
  # compiler warning under them, the tests run, no warning made an error, nothing stripped at
  # link time.
  blhc --bindnow "$log" || fail "blhc found build flags missing in $log"
  ! grep -E '^[^ :]+:[0-9]+:[0-9]+: warning: ' "$log" ||
    fail "the package build's flags give the warnings above"
  grep -Eq '^100% tests passed, 0 tests failed out of [0-9]+' "$log" ||
    fail "the package build ran no tests, or not all passed"
  ! grep -E -- '(^| )-Werror( |$)|COMPILE_WARNING_AS_ERROR[^ ]*=ON' "$log" ||
    fail "the package build makes warnings errors"
  ! grep -E -- '/c\+\+ .* (-s|-Wl,-s|-Wl,--strip-all|-Wl,--strip-debug)( |$)' "$log" ||
    fail "the package build strips at link time"

  expect_deb "$program_deb" number-demo "$program_files
share/lintian/overrides/number-demo" Architecture="$arch" Multi-Arch=foreign Source=
  expect_deb "$development_deb" libnumber-demo-dev "$development_files" Architecture=all \
    Multi-Arch=foreign Depends= Source=number-demo
  grep -qx 'prefix=/usr' "$work/deb/libnumber-demo-dev/usr/share/pkgconfig/number-demo.pc" ||
    fail "number-demo.pc's prefix"
  dpkg-deb -f "$packages/$program_deb" Depends | grep -q 'libc6' ||
    fail "number-demo's Depends: $(dpkg-deb -f "$packages/$program_deb" Depends)"
  # The programs are stripped by dh_strip, which keeps their symbols in the -dbgsym package,
  # one file per program under its build ID.
  mkdir -p "$work/deb/dbgsym"
  dpkg-deb -x "$packages/$dbgsym_deb" "$work/deb/dbgsym"
  for program in number-demo number-demo-keys; do
    file "$work/deb/number-demo/usr/bin/$program" | grep -q 'dynamically linked.*, stripped$' ||
      fail "the packaged $program: $(file "$work/deb/number-demo/usr/bin/$program")"
    local id
    id=$(readelf -n "$work/deb/number-demo/usr/bin/$program" | sed -n 's/.*Build ID: //p')
    [ -f "$work/deb/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] ||
      fail "number-demo-dbgsym has no symbols of $program (build ID $id)"
  done
}

# lintian on the .changes, which takes in the .dsc, the .buildinfo and every .deb: with every
# tag shown (pedantic and info included), none may be found; an override needs a comment.
group_deb_lintian() {
  local found overrides
  [ -f "$packages/$changes" ] || fail "no $changes to check"
  for overrides in debian/*lintian-overrides debian/source/lintian-overrides; do
    [ -f "$overrides" ] || continue
    awk '/^#/ { reason = 1; next } /^$/ { reason = 0; next }
         !reason { print FILENAME ": no reason above: " $0; bad = 1 } END { exit bad }' \
      "$overrides" || fail "an override without a reason written beside it"
  done
  found=$(lintian --pedantic --display-info --display-experimental --fail-on none \
    "$packages/$changes" 2>&1 | grep -v 'running with root privileges' || true)
  [ -z "$found" ] || fail "lintian --pedantic -I -E found:"$'\n'"$found"
}

# The packages built again from a second clone at another path must be the same bytes.
group_deb_reproducible() {
  local second=$work/a/second/clone/at/another/path file
  build_source_package "$second"
  for file in $reproducible_files; do
    cmp "$packages/$file" "$second/$file" ||
      fail "$file differs between two builds of one commit (diffoscope shows where)"
  done
  echo "the same bytes from two clones: $(tr '\n' ' ' <<<"$reproducible_files")"
}

expect_not_installed() {
  local package status
  for package in "${debs[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    case $status in
      "" | *" not-installed") ;;
      *) fail "$package is $status$1" ;;
    esac
  done
}

# Runs the README's apt line that starts with $1, with sudo where it is needed here and without
# a question, in the first build's clone, where the README's ../ paths lead to its packages.
run_readme_apt_line() {
  local line
  line=$(readme_deb_line "sudo apt $1")
  line=${line#sudo }
  (cd "$packages/number-demo" && $as_root env DEBIAN_FRONTEND=noninteractive \
    bash -euo pipefail -c "$line -y -o DPkg::Lock::Timeout=600") >"$work/apt-$1.log" 2>&1 ||
    { cat "$work/apt-$1.log" >&2; fail "$line"; }
}

# The tests of debian/tests, one a line, sorted: each script there, and each name in a Tests:
# field of its control file (which may name several, and go on over lines).
autopkgtest_names() {
  {
    find debian/tests -maxdepth 1 -type f ! -name control -printf '%f\n'
    awk 'tolower($1) == "tests:" { $1 = ""; listing = 1; print; next }
         /^[^ \t#]/ { listing = 0 }
         listing && /^[ \t]/ { print }' debian/tests/control | tr ', \t' '\n\n\n'
  } | grep . | LC_ALL=C sort -u
}

# Checks that the autopkgtest summary $1 has each test of debian/tests as PASS, and nothing else.
expect_autopkgtests_passed() {
  local expected passed
  expected=$(autopkgtest_names)
  [ -n "$expected" ] || fail "debian/tests/control names no test"
  passed=$(awk '$2 == "PASS" { print $1 }' "$1" | LC_ALL=C sort)
  [ "$passed" = "$expected" ] ||
    fail "autopkgtest passed: $(tr '\n' ' ' <<<"$passed"); debian/tests/control: $(tr '\n' ' ' <<<"$expected")"
  [ "$(wc -l <"$1")" -eq "$(wc -l <<<"$expected")" ] || fail "autopkgtest's summary: $(cat "$1")"
}

# The README's apt install, the installed files in use, the autopkgtests on the installed
# packages, and the README's apt remove, after which nothing of the packages is left.
group_deb_round_trip() {
  local package status
  [ -d "$work/deb/number-demo" ] && [ -d "$work/deb/libnumber-demo-dev" ] ||
    fail "the packages' contents were not checked (deb_build failed)"
  expect_not_installed "; remove it first: apt remove ${debs[*]}"
  for deb in "$program_deb" "$development_deb"; do
    readme_deb_line 'sudo apt install' | grep -qF "../$deb" || fail "the README installs another file"
  done
  # Each path of the packages that does not exist yet must be gone again after apt remove.
  for package in "${debs[@]}"; do
    (cd "$work/deb/$package" && find . -mindepth 1 | sed 's|^\.||')
  done | LC_ALL=C sort -u | while read -r path; do
    [ -e "$path" ] || echo "$path"
  done >"$work/new-paths"
  : >"$work/installed"
  run_readme_apt_line install
  for package in "${debs[@]}"; do
    [ "$(dpkg-query -W -f='${Status}' "$package")" = "install ok installed" ] ||
      fail "apt install left $package $(dpkg-query -W -f='${Status}' "$package")"
  done

  expect_no_terminal_run /usr/bin/number-demo
  [ "$(man -w number-demo)" = /usr/share/man/man1/number-demo.1.gz ] ||
    fail "man -w number-demo: $(man -w number-demo)"
  # Where the installed manual page sends its reader for the table of keys.
  local keys
  keys=$(man number-demo 2>/dev/null | grep -o '/usr/[^ ]*/keys\.md[^ ]*' | sed 's/\.$//' |
    head -n 1) || true
  [ -n "$keys" ] || fail "the installed number-demo(1) names no keys.md"
  [ -f "$keys" ] || fail "the installed number-demo(1) names $keys, which the package lacks"
  expect_keys_document "$keys"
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

  # The autopkgtests, on this machine (the null server: a virtual machine or container needs
  # images and rights CI does not have), against the packages just built and installed. Its
  # status is 0 when every test that debian/tests/control names ran and passed, so a test that
  # control lost is not missed by it: each test of debian/tests (a script there, or a name in
  # control) must be in the summary as PASS, and the summary must name no other.
  status=0
  $as_root autopkgtest --summary-file="$work/autopkgtest.summary" "$packages/$changes" -- null \
    >"$work/autopkgtest.log" 2>&1 || status=$?
  cat "$work/autopkgtest.summary"
  [ "$status" -eq 0 ] || { tail -n 60 "$work/autopkgtest.log" >&2; fail "autopkgtest: status $status"; }
  expect_autopkgtests_passed "$work/autopkgtest.summary"

  run_readme_apt_line remove
  rm "$work/installed"
  expect_not_installed " after apt remove"
  if [ -s "$work/new-paths" ]; then
    while read -r path; do
      [ ! -e "$path" ] || fail "apt remove left $path behind"
    done <"$work/new-paths"
  fi
  echo "$(wc -l <"$work/new-paths") paths installed and removed"
}

echo "== tests/package: configure and build the release preset"
cmake --preset release >/dev/null
cmake --build --preset release

round_trip=yes
find_root "the Debian package round trip" || round_trip=""

checks_name=tests/package
run_group() {
  run_check "$1" "group_$1"
}

run_group find_package
run_group add_subdirectory
run_group fetchcontent
run_group library_only
run_group readme_fetchcontent
run_group readme_lines
run_group readme_library
run_group pkg_config
run_group man_page
run_group install_reproducible
run_group deb_build
if [ -f "$packages/$changes" ]; then
  run_group deb_lintian
  run_group deb_reproducible
  if [ -z "$round_trip" ]; then
    skip_check deb_round_trip "apt install needs root or sudo without a password"
  else
    run_group deb_round_trip
  fi
else
  echo "== tests/package: deb_lintian, deb_reproducible, deb_round_trip FAILED: no packages" >&2
  failed=$((failed + 3))
fi

checks_summary
