#!/usr/bin/env bash
# The lookup server under hostile clients: zivorna-server in its default
# configuration on 127.0.0.1 (a port chosen by the system), for SECONDS, while two loads run together:
#   - good clients: wrk, 64 connections, the page and picture mix of
#     load.sh (200 common characters), each answer checked against the
#     server's own answer fetched before the run (status 200, an ETag seen
#     then, the body's length and its first and last 16 bytes);
#   - a swarm of hostile clients (bench/server/chaos_clients.py), each kind
#     continuously: slowloris heads one byte at a time, random bytes, heads
#     over the size limits, resets in the middle of an answer, pipelined
#     floods never read, half-closed sockets, and connections opened up to
#     the server's descriptor limit (less CHAOS_FD_RESERVE, default 512, the
#     room the other clients connect through) and held.
# The server's descriptor limit is the machine's hard limit, capped at
# CHAOS_FD_LIMIT (default 32768) so that the held connections can reach it.
# Prints one figure per line and exits 1 when a target is missed:
#   good-client errors above 0 (wrk's socket errors, answers other than 200,
#   bodies that are not the expected page or picture), the server dead or
#   not answering at the end, resident memory at the end more than 20% over
#   memory after the warm-up (a fifth of the run, 10 to 60 s, with every
#   load running), or the good clients' p99 at 50 ms or more.
#
#   bench/server/chaos.sh BUILD_DIR SECONDS
#
# Needs wrk, curl, iconv and python3 (scripts/setup.sh installs them).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: chaos.sh BUILD_DIR SECONDS}
seconds=${2:?usage: chaos.sh BUILD_DIR SECONDS}
server_bin=$build/server/zivorna-server
here=$(cd "$(dirname "$0")" && pwd)
connections=${CHAOS_CONNECTIONS:-64}
fd_cap=${CHAOS_FD_LIMIT:-32768}
fd_reserve=${CHAOS_FD_RESERVE:-512}
warmup=$(( seconds / 5 ))
(( warmup < 10 )) && warmup=10
(( warmup > 60 )) && warmup=60
(( warmup < seconds )) || { echo "chaos.sh: SECONDS must be over $warmup" >&2; exit 2; }

for tool in wrk curl iconv od python3; do
  command -v "$tool" >/dev/null || { echo "chaos.sh: $tool not found (scripts/setup.sh installs it)" >&2; exit 2; }
done
[ -x "$server_bin" ] || { echo "chaos.sh: $server_bin not built (cmake --build $build --target zivorna-server)" >&2; exit 2; }

tmp=$(mktemp -d /tmp/zv-chaos.XXXXXX)
server_pid=
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  [ -n "${KEEP_TMP:-}" ] && echo "kept $tmp" || rm -rf "$tmp"
}
trap cleanup EXIT

# The descriptor limit: both this script's children (the holder needs as
# many) and the server, which raises its soft limit to the hard one.
hard=$(ulimit -Hn)
if [ "$hard" = unlimited ] || [ "$hard" -gt "$fd_cap" ]; then
  ulimit -Hn "$fd_cap"
fi
ulimit -n "$(ulimit -Hn)"

# The same requests as load.sh: pages and pictures of 200 common characters.
chars="的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何"
: > "$tmp/paths"
for ((i = 0; i < ${#chars}; i++)); do
  hex=$(printf '%s' "${chars:i:1}" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
  printf '/wubi/%%%s%%%s.htm\n/wubis/%%%s%%%s.jpg\n' "${hex:0:2}" "${hex:2:2}" "${hex:0:2}" "${hex:2:2}" >> "$tmp/paths"
done

# Default options but the port, which the system chooses so that runs on one
# machine never clash.
"$server_bin" --listen 127.0.0.1:0 > "$tmp/server.out" 2> "$tmp/server.err" &
server_pid=$!
until grep -q 'serving on' "$tmp/server.out" 2>/dev/null; do
  kill -0 "$server_pid" 2>/dev/null || { cat "$tmp/server.err" >&2; exit 1; }
  sleep 0.01
done
url=$(grep -o 'http://127.0.0.1:[0-9]*' "$tmp/server.out" | head -n 1)
port=${url##*:}
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$server_pid/status"; }
rss_start=$(rss_kib)
server_fds=$(awk '/^Max open files/ {print $4}' "/proc/$server_pid/limits")

# What every good answer must be.
python3 "$here/chaos_clients.py" expect 127.0.0.1 "$port" "$tmp/paths" "$tmp/expected.lua"
{
  cat "$tmp/expected.lua"
  echo "local paths = {"
  sed 's/.*/  "&",/' "$tmp/paths"
  cat <<'EOF'
}
local threads = {}
function setup(thread) table.insert(threads, thread) end
function init(args) n = 0; bad_status = 0; bad_body = 0 end
function request()
  n = n + 1
  return wrk.format("GET", paths[(n % #paths) + 1])
end
function response(status, headers, body)
  if status ~= 200 then bad_status = bad_status + 1; return end
  local e = expected[headers["ETag"] or ""]
  if e == nil or #body ~= e[1] or body:sub(1, 16) ~= e[2] or body:sub(-16) ~= e[3] then
    bad_body = bad_body + 1
  end
end
function done(summary, latency, requests)
  local s, b = 0, 0
  for _, t in ipairs(threads) do s = s + t:get("bad_status"); b = b + t:get("bad_body") end
  io.write("bad-status: " .. s .. "\nbad-body: " .. b .. "\n")
end
EOF
} > "$tmp/good.lua"

# The good clients connect first, then the swarm and the held connections
# join; all run until the end.
wrk -t2 -c"$connections" -d"${seconds}s" --timeout 10s --latency -s "$tmp/good.lua" "$url" \
  > "$tmp/wrk.out" 2>&1 &
wrk_pid=$!
pids+=("$wrk_pid")
sleep 0.5
python3 "$here/chaos_clients.py" swarm "$port" "$seconds" > "$tmp/swarm.out" 2>&1 &
pids+=($!)
python3 "$here/chaos_clients.py" hold "$port" $(( server_fds - fd_reserve )) "$seconds" \
  > "$tmp/hold.out" 2>&1 &
pids+=($!)

sleep "$warmup"
rss_warm=$(rss_kib 2>/dev/null || echo 0)
wait "$wrk_pid" || true
rss_end=$(rss_kib 2>/dev/null || echo 0)
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
pids=()

alive=dead
if kill -0 "$server_pid" 2>/dev/null &&
   [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "$url/")" = 200 ]; then
  alive=alive
fi

requests=$(awk '/requests in/ {print $1}' "$tmp/wrk.out")
socket_errors=$(awk '/Socket errors/ {for (i = 4; i <= NF; i += 2) n += $i} END {print n + 0}' "$tmp/wrk.out")
bad_status=$(awk '/^bad-status:/ {print $2}' "$tmp/wrk.out")
bad_body=$(awk '/^bad-body:/ {print $2}' "$tmp/wrk.out")
errors=$(( socket_errors + ${bad_status:-0} + ${bad_body:-0} ))
p99=$(awk '$1 == "99%" {v = $2 + 0; if ($2 ~ /us$/) v /= 1000; else if ($2 ~ /[0-9]s$/) v *= 1000; print v}' "$tmp/wrk.out")

echo "good-client requests: ${requests:-0}"
echo "good-client errors: $errors"
echo "good-client p99 ms: ${p99:-none}"
grep -h '^hostile' "$tmp/swarm.out" "$tmp/hold.out" || true
echo "server descriptor limit: $server_fds"
echo "server resident memory at start KiB: $rss_start"
echo "server resident memory after warm-up (${warmup}s) KiB: $rss_warm"
echo "server resident memory at the end KiB: $rss_end"
echo "server $alive"

failed=()
[ -n "$requests" ] || failed+=("wrk reported nothing: $(tail -n 3 "$tmp/wrk.out" | tr '\n' ' ')")
(( errors == 0 )) || failed+=("good-client errors (socket $socket_errors, status ${bad_status:-?}, body ${bad_body:-?})")
[ "$alive" = alive ] || failed+=("server died")
(( rss_warm > 0 && rss_end * 5 <= rss_warm * 6 )) || failed+=("memory grew more than 20% after the warm-up")
awk -v p="${p99:-1e9}" 'BEGIN {exit !(p < 50)}' || failed+=("p99 at or over 50 ms")
grep -q '^hostile' "$tmp/swarm.out" || failed+=("the swarm reported nothing: $(tail -n 3 "$tmp/swarm.out" | tr '\n' ' ')")
if (( ${#failed[@]} )); then
  printf 'chaos: FAILED: %s\n' "${failed[@]}" >&2
  exit 1
fi
