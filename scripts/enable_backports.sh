#!/usr/bin/env bash
# Enables Debian's backports suite for this release when no apt source has it
# yet, so that packages found only there (the Wubi 98 table) can be installed.
#
#   enable_backports.sh [ROOT]
#
# ROOT (default /) is the file-system root whose etc/apt and etc/os-release
# are read and written; tests pass a temporary folder. The new source reuses
# the mirror address and the keyring (Signed-By) of the machine's own Debian
# source for the release, found in etc/apt/sources.list and
# etc/apt/sources.list.d/*.list (one-line form) or *.sources (deb822 form).
# It is written to etc/apt/sources.list.d/zivorna-backports.sources.
#
# Exit status: 0 when the suite is enabled (now or before; a run that finds it
# enabled changes nothing), 1 when no Debian source for the release is
# configured to copy from (nothing is written).
set -euo pipefail

root=${1:-/}
root=${root%/}
apt_dir="$root/etc/apt"
target="$apt_dir/sources.list.d/zivorna-backports.sources"

codename=
if [ -r "$root/etc/os-release" ]; then
  codename=$(. "$root/etc/os-release" && echo "${VERSION_CODENAME:-}")
fi
codename=${codename:-bookworm}
suite="$codename-backports"

files=()
[ -f "$apt_dir/sources.list" ] && files+=("$apt_dir/sources.list")
for f in "$apt_dir"/sources.list.d/*.list "$apt_dir"/sources.list.d/*.sources; do
  [ -f "$f" ] && files+=("$f")
done

# Reads every enabled binary ("deb") entry of the files and prints one record
# per entry and suite, fields separated by the unit separator (0x1F):
#   suite, URI, components, Signed-By (its lines joined by 0x1E).
# One-line entries: deb [opt=value ...] URI SUITE COMPONENTS...
# deb822 stanzas: Types, URIs, Suites, Components, Signed-By, Enabled; a
# Signed-By may hold an inline key on continuation lines, kept whole.
list_entries() {
  local f
  for f in "$@"; do
    case "$f" in
      *.sources) awk -v US=$'\x1f' -v RS_=$'\x1e' '
          function flush(   n, i, u, s, uris, suites) {
            if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
              n = split(uri_list, uris, " ")
              split(suite_list, suites, " ")
              for (u = 1; u <= n; u++)
                for (s in suites) print suites[s] US uris[u] US comps US signed
            }
            types = uri_list = suite_list = comps = signed = enabled = ""; field = ""
          }
          /^[ \t]*#/ { next }
          /^[ \t]*$/ { flush(); next }
          /^[ \t]/ {
            if (field == "signed-by") { line = $0; sub(/^[ \t]+/, "", line); signed = signed RS_ line }
            next
          }
          {
            name = tolower($0); sub(/:.*/, "", name)
            value = $0; sub(/^[^:]*:[ \t]*/, "", value); sub(/[ \t]+$/, "", value)
            field = name
            if (name == "types") types = value
            else if (name == "uris") uri_list = value
            else if (name == "suites") suite_list = value
            else if (name == "components") comps = value
            else if (name == "signed-by") signed = value
            else if (name == "enabled") enabled = value
          }
          END { flush() }' "$f" ;;
      *) awk -v US=$'\x1f' '
          /^[ \t]*deb[ \t]/ {
            line = $0; sub(/#.*/, "", line)
            signed = ""
            if (match(line, /\[[^]]*\]/)) {
              n = split(substr(line, RSTART + 1, RLENGTH - 2), opts, /[ \t]+/)
              for (i = 1; i <= n; i++)
                if (tolower(opts[i]) ~ /^signed-by=/) { signed = opts[i]; sub(/^[^=]*=/, "", signed) }
              line = substr(line, 1, RSTART - 1) " " substr(line, RSTART + RLENGTH)
            }
            n = split(line, w, /[ \t]+/)
            k = 0
            for (i = 1; i <= n; i++) if (w[i] != "") words[++k] = w[i]
            if (k < 3) next
            comps = ""
            for (i = 4; i <= k; i++) comps = comps (comps == "" ? "" : " ") words[i]
            print words[3] US words[2] US comps US signed
          }' "$f" ;;
    esac
  done
}

entries=$(list_entries "${files[@]+"${files[@]}"}")

if printf '%s\n' "$entries" | awk -F $'\x1f' -v s="$suite" '$1 == s { found = 1 } END { exit !found }'; then
  echo "setup: $suite is enabled"
  exit 0
fi

# The release's own entry; one whose address ends in /debian (the archive's
# usual path) is preferred over other repositories that name the release.
chosen=$(printf '%s\n' "$entries" | awk -F $'\x1f' -v s="$codename" '
  $1 == s && first == "" { first = $0 }
  $1 == s && best == "" && $2 ~ /\/debian\/?$/ { best = $0 }
  END { print (best != "" ? best : first) }')
if [ -z "$chosen" ]; then
  echo "setup: no Debian source for $codename is configured; cannot enable $suite" >&2
  exit 1
fi
IFS=$'\x1f' read -r _ uri _ signed <<<"$chosen"

mkdir -p "$(dirname "$target")"
{
  echo "# Written by scripts/setup.sh: Debian's backports suite, for packages"
  echo "# found only there (the Wubi 98 table). Same mirror and keyring as the"
  echo "# release's own source."
  echo "Types: deb"
  echo "URIs: $uri"
  echo "Suites: $suite"
  echo "Components: main"
  if [ -n "$signed" ]; then
    # A key block starts on the next line: no space after the colon then.
    case "$signed" in
      $'\x1e'*) printf 'Signed-By:%s\n' "${signed//$'\x1e'/$'\n' }" ;;
      *) printf 'Signed-By: %s\n' "${signed//$'\x1e'/$'\n' }" ;;
    esac
  fi
} >"$target.tmp"
mv "$target.tmp" "$target"
echo "setup: enabled $suite from $uri"
