#!/usr/bin/env bash
# scripts/enable_backports.sh against temporary roots: it copies the address
# and keyring of the release's own Debian source into a backports source,
# leaves a machine that has the suite alone, and a second run changes
# nothing. The real /etc/apt is never read or written.
set -uo pipefail

script=${1:?usage: backports_test.sh path/to/enable_backports.sh}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
fail() { echo "FAIL [$name]: $*"; failed=$((failed + 1)); }
name=

# A folder's files with their contents' digests, to compare two states.
snapshot() { (cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

written() { echo "$root/etc/apt/sources.list.d/zivorna-backports.sources"; }

# Each case: a name, the files of etc/apt (path|content pairs), the exit
# status expected of the first run, and the lines the new source must hold
# ("-" when no source may be written).
run_case() {
  name=$1
  local want_status=$2 want_lines=$3
  shift 3
  root="$work/$(echo "$name" | tr -c 'a-z0-9' '_')"
  mkdir -p "$root/etc/apt/sources.list.d"
  printf 'VERSION_CODENAME=bookworm\n' >"$root/etc/os-release"
  local pair
  for pair in "$@"; do
    printf '%b' "${pair#*|}" >"$root/etc/apt/${pair%%|*}"
  done

  local status before after failed_before=$failed
  bash "$script" "$root" >"$root.out" 2>&1
  status=$?
  [ "$status" -eq "$want_status" ] || fail "first run exited $status, want $want_status: $(cat "$root.out")"
  if [ "$want_lines" = "-" ]; then
    [ ! -e "$(written)" ] || fail "wrote a source: $(cat "$(written)")"
  else
    if [ ! -f "$(written)" ]; then
      fail "wrote no source"
    else
      grep -v '^#' "$(written)" >"$root.got"
      printf '%b' "$want_lines" | diff -u - "$root.got" >"$root.diff" || fail "source differs: $(cat "$root.diff")"
    fi
  fi

  before=$(snapshot "$root")
  bash "$script" "$root" >"$root.out2" 2>&1
  status=$?
  after=$(snapshot "$root")
  [ "$status" -eq "$want_status" ] || fail "second run exited $status, want $want_status"
  [ "$before" = "$after" ] || fail "second run changed files"
  if [ "$want_status" -eq 0 ]; then
    grep -q 'bookworm-backports is enabled' "$root.out2" || fail "second run did not say the suite is enabled"
  fi
  if [ "$failed" -eq "$failed_before" ]; then passed=$((passed + 1)); fi
}

main_sources='Types: deb
URIs: file:///srv/mirror/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: file:///srv/mirror/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
'
expected_main='Types: deb\nURIs: file:///srv/mirror/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'

run_case "deb822 source of the release" 0 "$expected_main" \
  "sources.list.d/debian.sources|$main_sources"
run_case "one-line source with options" 0 \
  'Types: deb\nURIs: file:///srv/mirror/debian/\nSuites: bookworm-backports\nComponents: main\nSigned-By: /etc/apt/keyrings/archive.gpg\n' \
  "sources.list|# deb file:///srv/mirror/debian bookworm-backports main\ndeb-src file:///srv/mirror/debian bookworm main\ndeb [arch=amd64 signed-by=/etc/apt/keyrings/archive.gpg] file:///srv/mirror/debian/ bookworm main contrib\ndeb file:///srv/mirror/debian-security bookworm-security main\n"
run_case "one-line source without a keyring" 0 \
  'Types: deb\nURIs: file:///srv/mirror/debian\nSuites: bookworm-backports\nComponents: main\n' \
  "sources.list|deb file:///srv/mirror/debian bookworm main\n"
run_case "the Debian archive preferred over another repository of the release" 0 "$expected_main" \
  "sources.list.d/vendor.list|deb [signed-by=/etc/apt/keyrings/vendor.gpg] file:///srv/vendor/apt bookworm main\n" \
  "sources.list.d/debian.sources|$main_sources"
run_case "a disabled backports stanza does not count" 0 "$expected_main" \
  "sources.list.d/debian.sources|$main_sources\nTypes: deb\nURIs: file:///srv/mirror/debian\nSuites: bookworm-backports\nComponents: main\nEnabled: no\n"
run_case "an inline keyring is copied whole" 0 \
  'Types: deb\nURIs: file:///srv/mirror/debian\nSuites: bookworm-backports\nComponents: main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGPL\n -----END PGP PUBLIC KEY BLOCK-----\n' \
  "sources.list.d/debian.sources|Types: deb\nURIs: file:///srv/mirror/debian\nSuites: bookworm\nComponents: main\nSigned-By:\n -----BEGIN PGP PUBLIC KEY BLOCK-----\n .\n mQINBGPL\n -----END PGP PUBLIC KEY BLOCK-----\n"
run_case "backports already enabled by the machine" 0 "-" \
  "sources.list|deb file:///srv/mirror/debian bookworm main\ndeb file:///srv/mirror/debian bookworm-backports main\n"
run_case "no Debian source of the release" 1 "-" \
  "sources.list.d/vendor.list|deb file:///srv/vendor/apt stable main\n"
run_case "no sources at all" 1 "-"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
