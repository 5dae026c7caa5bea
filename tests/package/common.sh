# shellcheck shell=bash
# What tests/package/run.sh and tests/package/buildd.sh share, sourced by each: the check of the
# tools a script needs, its way of failing, and the commit under test.

# Checks that each tool of "TOOL:PACKAGE" "$@" (after the first word) is on PATH. With the first
# word --missing, names the Debian packages of the tools that are not, one a line, and exits 0;
# otherwise exits 2 naming them, if any is missing.
require_tools() {
  local mode=$1 entry missing=()
  shift
  for entry in "$@"; do
    command -v "${entry%%:*}" >/dev/null || missing+=("${entry#*:}")
  done
  if [ "$mode" = --missing ]; then
    [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
    exit 0
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "$0 needs: ${missing[*]}; on Debian: apt-get install ${missing[*]}" >&2
    exit 2
  fi
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Makes a bare repository at $1 whose branch main is the commit under test: HEAD, or, when
# tracked files have changes, a commit of the tree as it is (git stash create, which changes
# neither the tree nor a branch), as the published repository's main is.
repository_of_commit_under_test() {
  local snapshot
  snapshot=$(GIT_AUTHOR_NAME=ci GIT_AUTHOR_EMAIL=ci@invalid GIT_COMMITTER_NAME=ci \
    GIT_COMMITTER_EMAIL=ci@invalid git stash create)
  snapshot=${snapshot:-$(git rev-parse HEAD)}
  git -c init.defaultBranch=main init --quiet --bare "$1"
  git push --quiet "$1" "$snapshot:refs/heads/main"
}

# Sets as_root to what runs a command as root here: nothing for root, sudo where it asks for no
# password. Without either, returns 1, or under CI=true, where $1 must run, fails.
find_root() {
  as_root=""
  [ "$(id -u)" -ne 0 ] || return 0
  if command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    as_root=sudo
  elif [ "${CI:-}" = true ]; then
    fail "$1 needs root or sudo without a password"
  else
    return 1
  fi
}

# The checks of a script: each run by run_check, counted, and closed by checks_summary. The
# heading of each names the script by $checks_name.
passed=0
failed=0
skipped=0

# Runs "$@" as the check $1: in a subshell that stops at its first failing command, so that a
# failed check does not stop the next one.
run_check() {
  local name=$1 status=0
  shift
  echo "== $checks_name: $name"
  set +e
  (
    set -e
    "$@"
  )
  status=$?
  set -e
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "== $checks_name: $name FAILED" >&2
  fi
}

# Counts the check $1 as skipped, for the reason $2.
skip_check() {
  echo "== $checks_name: $1 SKIPPED: $2"
  skipped=$((skipped + 1))
}

# The closing line, which counts the checks; fails when one failed.
checks_summary() {
  echo "$checks_name: $passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}
