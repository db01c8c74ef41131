#!/bin/bash
# Resident memory of the lookup server after the pictures of all 6,763 GB2312
# characters have been requested once, in GBK row order, over one keep-alive
# connection (curl). Prints the count of pictures served and VmRSS before and
# after.
#
#   bash bench/server/picture_memory.sh build/release/server/zivorna-server [server options]
#
# Run it for two builds back to back to compare them.
set -euo pipefail
server=$1
shift
out=$(mktemp)
urls=$(mktemp)
trap 'rm -f "$out" "$urls"; kill "$pid" 2>/dev/null || true' EXIT
"$server" --listen 127.0.0.1:0 "$@" >"$out" &
pid=$!
until grep -q serving "$out"; do sleep 0.05; done
base=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$out")
rss() { awk '/^VmRSS/ {print $2 " kB"}' "/proc/$pid/status"; }
echo "started: $(rss)"
# GB2312's hanzi: lead bytes B0-F7, trail bytes A1-FE (row D7 ends at F9;
# the five empty places answer 404 and are not counted).
for lead in $(seq 176 247); do
  for trail in $(seq 161 254); do
    printf 'url = "%s/wubis/%%%02X%%%02X.jpg"\noutput = "/dev/null"\n' "$base" "$lead" "$trail"
  done
done >"$urls"
served=$(curl -s -K "$urls" -w '%{http_code}\n' | grep -c '^200$' || true)
echo "pictures served: $served"
echo "after the pictures: $(rss)"
