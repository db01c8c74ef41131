#!/usr/bin/env bash
# Checks the source tree's include graph: every folder includes only itself
# and the folders below it, no files include each other (directly or through
# a loop), and the HTTP server neither paints nor reads upstream data.
# Usage: include_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"

# What each folder may include besides itself, lowest layer first.
declare -A allowed=(
  [text]=""
  [platform]="text"
  [web]="text platform"
  [lookup]="text platform web"
  [wubi]="text"
  [pictures]="text platform wubi"
  [content]="text platform wubi pictures"
  [databuild]="text platform wubi pictures content"
  [server]="text platform content"
  [app]="text platform web lookup server"
)

failures=0
fail() { echo "include_layers: $*"; failures=$((failures + 1)); }

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for folder in "${!allowed[@]}"; do
  for file in "$folder"/*.h "$folder"/*.cpp; do
    [ -f "$file" ] || continue
    echo "$file $file" >>"$edges"  # every file is a node, included or not
    while read -r target; do
      [ -n "$target" ] || continue
      to=${target%%/*}
      [ -n "${allowed[$to]+set}" ] || continue  # tests/…, third-party
      echo "$target $file" >>"$edges"
      if [ "$to" != "$folder" ] && [[ " ${allowed[$folder]} " != *" $to "* ]]; then
        fail "$file includes $target: $folder may include only ${allowed[$folder]:-itself}"
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
done

# tsort names the files of any loop on standard error.
if ! tsort "$edges" >/dev/null 2>"$edges.err"; then
  fail "include loop: $(tr '\n' ' ' <"$edges.err")"
fi
rm -f "$edges.err"

if grep -lE '#include <(QPainter|QImage)' server/*.h server/*.cpp; then
  fail "server/ paints: drawing belongs in pictures/"
fi
if grep -lE '^int main' server/*.cpp | grep -v '^server/server_main.cpp$'; then
  fail "server/ holds a generator's main: generators belong in databuild/"
fi

if [ "$failures" -gt 0 ]; then
  echo "include_layers: $failures problem(s)"
  exit 1
fi
echo "include_layers: every include goes down the layers, and none loops"
