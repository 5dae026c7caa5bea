#!/usr/bin/env bash
# Builds the Debian source package the way the distribution's build machines do, and checks what
# that gives, for each architecture named (amd64 and i386 by default):
# - the source package of the commit under test (dpkg-source), built by sbuild in its unshare
#   mode, with no network during the build, in a chroot made fresh for the run by mmdebstrap from
#   the distribution's own packages (the buildd variant: the essential packages and
#   build-essential), in which sbuild installs what Build-Depends names and nothing else;
# - natively, in a chroot of the architecture itself, as the distribution's build machines build
#   i386: its programs run on this kernel, so the tests run as they run there, and not under an
#   emulator or not at all, as in a cross build. As there, an i386 build on a 64-bit kernel runs
#   with the 32-bit personality (setarch linux32), so that uname, and CMake, see i686 and not
#   x86_64. The amd64 build also builds the architecture-independent package, as the
#   distribution's amd64 build machines do;
# - the build's tests ran and all passed, none was left out (ctest's "did not run"), and each
#   architecture ran as many as the first one; debian/rules itself fails a build whose tests are on
#   and whose code-generation check is not configured;
# - piuparts installs, removes and purges the packages built (each .deb of the build's .changes),
#   in a minimal chroot of the same architecture (mmdebstrap's minbase variant), and finds nothing
#   left behind or broken.
# The chroots come from the Debian archive that this machine's apt is configured with (its
# bookworm suites, as `apt-get indextargets` lists them), and nothing is kept from one run to the
# next. sbuild's unshare mode maps the chroot's users to a range of subordinate ids of the user
# running it (/etc/subuid, /etc/subgid); run as root without such a range, it is given one in a
# mount namespace of its own, and the machine's files are left as they are. piuparts needs root
# (or sudo without a password); without it it is skipped, and under CI=true it fails.
#
# Usage: tests/package/buildd.sh [ARCH...]  (each step's time is printed as it ends)
#        tests/package/buildd.sh --missing  (names the Debian packages of the tools it lacks, one
#                                           a line, and does nothing else: .ci/run installs them)
# Each architecture's build and piuparts run on after another fails; the last line counts them.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=tests/package/common.sh
. tests/package/common.sh

suite=bookworm
needed=(git:git dpkg-source:dpkg-dev mmdebstrap:mmdebstrap arch-test:arch-test sbuild:sbuild
  piuparts:piuparts newuidmap:uidmap unshare:util-linux setarch:util-linux)
require_tools "${1:-}" "${needed[@]}"
architectures=("$@")
[ ${#architectures[@]} -gt 0 ] || architectures=(amd64 i386)

# The Debian archive's suites of $suite that apt here takes packages from, as sources.list lines.
# shellcheck disable=SC2016  # apt-get expands the $(...) fields
mapfile -t sources < <(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(COMPONENT)' \
  'Origin: Debian' 'Created-By: Packages' |
  awk -v suite="$suite" '$2 == suite || $2 == suite "-updates" || $2 == suite "-security" {
    print "deb " $1 " " $2 " " $3 }' | LC_ALL=C sort -u)
main_archive=$(printf '%s\n' "${sources[@]}" | awk -v suite="$suite" '$3 == suite { print $2; exit }')
[ -n "$main_archive" ] ||
  fail "apt here takes no Debian $suite packages (apt-get indextargets; apt-get update first?)"

piuparts_run=yes
find_root piuparts || piuparts_run=""

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The source package of the commit under test is made in a clone of it.
repository_of_commit_under_test "$work/number-demo.git"
git clone --quiet "$work/number-demo.git" "$work/source/number-demo"
(cd "$work/source" && dpkg-source --build number-demo >"$work/source.log") ||
  { cat "$work/source.log" >&2; fail "dpkg-source --build"; }
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
dsc=$work/source/number-demo_$version.dsc
[ -f "$dsc" ] || fail "dpkg-source made no $dsc"

# Runs "$@" with its output in the file $2, and prints how long it took, as "$1: N s".
timed() {
  local label=$1 output=$2 start status=0
  shift 2
  start=$EPOCHREALTIME
  "$@" >"$output" 2>&1 || status=$?
  awk -v label="$label" -v start="$start" -v end="$EPOCHREALTIME" \
    'BEGIN { printf "%s: %.1f s\n", label, end - start }'
  return "$status"
}

# Makes the chroot tarball $3 of the variant $2 for the architecture $1.
make_chroot() {
  timed "$1: the $2 chroot (mmdebstrap)" "$3.log" \
    mmdebstrap --variant="$2" --architectures="$1" "$suite" "$3" "${sources[@]}" ||
    { tail -n 40 "$3.log" >&2; fail "mmdebstrap --variant=$2 for $1"; }
}

# sbuild for the architecture $1, with the personality of that architecture, and given root's
# own range of subordinate ids when it runs as root without one.
run_sbuild() {
  local personality=()
  [ "$1" != i386 ] || personality=(setarch linux32)
  shift
  if [ "$(id -u)" -ne 0 ] || { grep -q '^root:' /etc/subuid && grep -q '^root:' /etc/subgid; } \
    2>/dev/null; then
    "${personality[@]}" sbuild "$@"
    return
  fi
  [ -f /etc/subuid ] && [ -f /etc/subgid ] ||
    fail "no /etc/subuid or /etc/subgid to give root a range in (usermod --add-subuids)"
  echo 'root:100000:65536' >"$work/subids"
  # shellcheck disable=SC2016  # the inner shell expands its own arguments
  unshare --mount --propagation private -- sh -c \
    'mount --bind "$1" /etc/subuid && mount --bind "$1" /etc/subgid && shift && exec "$@"' \
    sh "$work/subids" "${personality[@]}" sbuild "$@"
}

tests_run=""  # how many tests the first architecture's build ran

# How many tests the build log $1 shows run and passed, when all that ran passed.
tests_passed() {
  sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$1" 2>/dev/null || true
}

# Builds the packages for $1 in $work/$1, and checks the build's tests.
build() {
  local arch=$1 out=$work/$1 log status=0 ran all_packages=--no-arch-all
  mkdir -p "$out"
  make_chroot "$arch" buildd "$work/$arch-buildd.tar"
  [ "$arch" != amd64 ] || all_packages=--arch-all
  timed "$arch: the package build (sbuild)" "$out/sbuild.out" run_sbuild "$arch" --chroot-mode=unshare \
    --chroot="$work/$arch-buildd.tar" --dist="$suite" --arch="$arch" --arch-any "$all_packages" \
    --no-source --no-run-lintian --no-run-piuparts --no-run-autopkgtest --build-dir="$out" \
    "$dsc" || status=$?
  rm -f "$work/$arch-buildd.tar"
  log=$out/number-demo_${version}_$arch.build
  if [ "$status" -ne 0 ] || ! grep -qx 'Status: successful' "$log"; then
    # The tests that failed, when it came that far; otherwise the build log's end.
    [ -f "$log" ] || log=$out/sbuild.out
    grep -B 2 -A 30 '^The following tests FAILED:' "$log" >&2 || tail -n 60 "$log" >&2
    fail "sbuild for $arch: status $status"
  fi
  ran=$(tests_passed "$log")
  [ -n "$ran" ] || fail "the $arch build ran no tests, or not all passed"
  ! grep -A 20 '^The following tests did not run:' "$log" ||
    fail "the $arch build left the tests above out"
  echo "$arch: $ran tests passed"
  [ -z "$tests_run" ] || [ "$ran" -eq "$tests_run" ] ||
    fail "the $arch build ran $ran tests, the ${architectures[0]} build $tests_run"
}

# piuparts on each package the build for $1 made; its base chroot is a gzip tarball, the one
# compression it unpacks.
check_piuparts() {
  local arch=$1 changes=$work/$1/number-demo_${version}_$1.changes extra debs=()
  [ -f "$changes" ] || fail "no $arch packages to check (the build failed)"
  mapfile -t debs < <(awk '/^Files:/ { files = 1; next } /^[^ ]/ { files = 0 }
    files && $NF ~ /\.deb$/ { print dir "/" $NF }' dir="$work/$arch" "$changes")
  [ ${#debs[@]} -gt 0 ] || fail "$changes lists no .deb"
  make_chroot "$arch" minbase "$work/$arch-base.tar.gz"
  local extras=()
  for extra in "${sources[@]}"; do
    [ "$(awk '{ print $3 }' <<<"$extra")" = "$suite" ] || extras+=(--extra-repo="$extra")
  done
  local status=0
  timed "$arch: piuparts" "$work/$arch-piuparts.log" $as_root piuparts \
    --basetgz="$work/$arch-base.tar.gz" --distribution="$suite" --arch="$arch" \
    --mirror="$main_archive main" "${extras[@]}" --no-upgrade-test --install-remove-install \
    --pedantic-purge-test \
    --tmpdir="$work" "${debs[@]}" || status=$?
  rm -f "$work/$arch-base.tar.gz"
  [ "$status" -eq 0 ] ||
    { tail -n 60 "$work/$arch-piuparts.log" >&2; fail "piuparts on $arch: status $status"; }
  grep 'PASS: ' "$work/$arch-piuparts.log"
}

checks_name=tests/package/buildd.sh

for arch in "${architectures[@]}"; do
  run_check "$arch build" build "$arch"
  # The count of the first build's tests, for the next ones to match.
  [ -n "$tests_run" ] || tests_run=$(tests_passed "$work/$arch/number-demo_${version}_$arch.build")
  if [ -n "$piuparts_run" ]; then
    run_check "$arch piuparts" check_piuparts "$arch"
  else
    skip_check "$arch piuparts" "it needs root or sudo without a password"
  fi
done

checks_summary
