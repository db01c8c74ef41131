#!/usr/bin/env bash
# HTTP load: zivorna-server against nginx serving the same pages and pictures
# as static files, both on 127.0.0.1, measured with wrk (a Lua script
# alternating pages and pictures of 200 common characters), in three runs
# per server:
#   1. 64 connections: requests per second and p99, the throughput ratio;
#   2. 256 connections: the same, and whether any request failed;
#   3. 64 connections while HELD other connections are held open, idle or
#      with half a request sent (bench/server/hold_connections.cpp): p99 of
#      the normal requests, and zivorna-server's resident memory meanwhile;
#   4. one client asking one request every 10 ms (a normal user) while
#      HELD connections are held: the p99 of its requests.
# Also reports zivorna-server's start-up time and resident memory.
#
#   bench/server/load.sh [BUILD_DIR] [SECONDS] [HELD] [ROUNDS]
#
# BUILD_DIR defaults to build/release, SECONDS (per run) to 10, HELD to 5000,
# ROUNDS to 3: each run is made ROUNDS times per server, alternating between
# the servers, and the medians are reported.
# The script raises its file-descriptor limit for the held connections. Needs
# nginx (nginx-light), wrk and a C++ compiler, all in scripts/setup.sh.
set -euo pipefail
# Characters, not bytes, in the string operations below.
export LC_ALL=C.UTF-8

build=${1:-build/release}
seconds=${2:-10}
held=${3:-5000}
rounds=${4:-3}
server_bin=$build/server/zivorna-server
connections=64
many_connections=256
threads=2
here=$(cd "$(dirname "$0")" && pwd)

# Each held connection is a descriptor in the holder and one in the server
# (both inherit this limit); nginx raises its own below.
want_fds=$(( held + 1024 ))
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt "$want_fds" ]; then
  ulimit -n "$want_fds" 2>/dev/null || ulimit -n "$(ulimit -Hn)"
fi
if [ "$(ulimit -n)" != unlimited ] && [ "$(ulimit -n)" -lt "$want_fds" ]; then
  echo "load.sh: cannot raise the file-descriptor limit to $want_fds (hard limit $(ulimit -Hn))" >&2
  exit 1
fi

for tool in nginx wrk curl iconv od c++; do
  command -v "$tool" >/dev/null || { echo "load.sh: $tool not found (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -x "$server_bin" ] || { echo "load.sh: $server_bin not built (cmake --build $build --target zivorna-server)" >&2; exit 1; }

tmp=$(mktemp -d /tmp/zv-load.XXXXXX)
# nginx's workers drop root's rights; they must be able to read the files.
chmod 755 "$tmp"
server_pid=
nginx_pid=
holder_pid=
cleanup() {
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null && wait "$holder_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  [ -n "${KEEP_TMP:-}" ] && echo "kept $tmp" || rm -rf "$tmp"
}
trap cleanup EXIT

# Common characters.
chars="的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应路期叫死常提感金何"

# Request paths: the characters' GBK bytes, percent-encoded.
paths=()
for ((i = 0; i < ${#chars}; i++)); do
  c=${chars:i:1}
  hex=$(printf '%s' "$c" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n' | tr a-f A-F)
  enc="%${hex:0:2}%${hex:2:2}"
  paths+=("/wubi/$enc.htm" "/wubis/$enc.jpg")
done
{
  echo "local paths = {"
  for p in "${paths[@]}"; do echo "  \"$p\","; done
  echo "}"
  echo "local n = 0"
  echo "request = function()"
  echo "  n = n + 1"
  echo "  return wrk.format(\"GET\", paths[(n % #paths) + 1])"
  echo "end"
} > "$tmp/mix.lua"
# A normal user: the same requests, one at a time, 10 ms apart.
{ cat "$tmp/mix.lua"; echo "delay = function() return 10 end"; } > "$tmp/light.lua"

c++ -std=c++17 -O2 -o "$tmp/hold_connections" "$here/hold_connections.cpp"

# --- zivorna-server: start-up time and memory ---
start_ns=$(date +%s%N)
"$server_bin" --listen 127.0.0.1:0 > "$tmp/server.out" 2>"$tmp/server.err" &
server_pid=$!
until grep -q 'serving on' "$tmp/server.out" 2>/dev/null; do
  kill -0 "$server_pid" 2>/dev/null || { cat "$tmp/server.err" >&2; exit 1; }
  sleep 0.005
done
startup_ms=$(( ($(date +%s%N) - start_ns) / 1000000 ))
server_url=$(grep -o 'http://127.0.0.1:[0-9]*' "$tmp/server.out")
# Resident memory: total, anonymous (the server's own), file-backed (mapped
# libraries and the font file, shared and reclaimable).
rss() { awk '/^(VmRSS|RssAnon|RssFile):/ {printf "%s %d MiB  ", $1, $2 / 1024} END {print ""}' /proc/$server_pid/status; }
rss_start=$(rss)

# --- nginx on the same pages and pictures, exported as static files ---
"$server_bin" --export "$tmp/static" --chars "$chars" > /dev/null 2>"$tmp/export.err"
mkdir -p "$tmp/nginx"
nginx_port=
for attempt in 1 2 3 4 5; do
  port=$(( 20000 + RANDOM % 40000 ))
  cat > "$tmp/nginx.conf" <<EOF
worker_processes auto;
worker_rlimit_nofile $(( held + 4096 ));
daemon off;
pid $tmp/nginx/nginx.pid;
error_log $tmp/nginx/error.log warn;
events { worker_connections $(( held + 2048 )); }
http {
  access_log off;
  types { text/html htm; image/jpeg jpg; }
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 1000000;
  client_body_temp_path $tmp/nginx/body;
  proxy_temp_path $tmp/nginx/proxy;
  fastcgi_temp_path $tmp/nginx/fastcgi;
  uwsgi_temp_path $tmp/nginx/uwsgi;
  scgi_temp_path $tmp/nginx/scgi;
  server {
    listen 127.0.0.1:$port;
    root $tmp/static;
  }
}
EOF
  nginx -c "$tmp/nginx.conf" -p "$tmp/nginx" 2>>"$tmp/nginx/start.err" &
  nginx_pid=$!
  for _ in $(seq 50); do
    if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then nginx_port=$port; break; fi
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$nginx_port" ] && break
  kill "$nginx_pid" 2>/dev/null || true  # it may have died already
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
done
[ -n "$nginx_port" ] || { echo "load.sh: nginx did not start" >&2; cat "$tmp/nginx/start.err" >&2; exit 1; }
nginx_url=http://127.0.0.1:$nginx_port

# Both serve the same bytes.
for p in "${paths[0]}" "${paths[1]}"; do
  if ! cmp -s <(curl -s "$server_url$p") <(curl -s "$nginx_url$p"); then
    echo "load.sh: $p differs between the servers" >&2
  fi
done

# One wrk run; its report goes to $tmp/LABEL.ROUND.wrk.
run_wrk() {  # url label round [connections]
  local c=${4:-$connections}
  wrk -t$threads -c"$c" -d1s -s "$tmp/mix.lua" "$1" > /dev/null  # warm-up
  wrk -t$threads -c"$c" -d${seconds}s --latency -s "$tmp/mix.lua" "$1" > "$tmp/$2.$3.wrk"
}
# The same run while `held` other connections are held open; the holder's
# report goes to $tmp/LABEL.ROUND.hold.
run_wrk_held() {  # url label round [connections script]
  local c=${4:-$connections} script=${5:-mix}
  rm -f "$tmp/hold.in"
  mkfifo "$tmp/hold.in"
  "$tmp/hold_connections" "${1##*:}" "$held" < "$tmp/hold.in" > "$tmp/$2.$3.hold" 2>&1 &
  holder_pid=$!
  exec 4>"$tmp/hold.in"
  until grep -q '^held' "$tmp/$2.$3.hold" 2>/dev/null; do
    kill -0 "$holder_pid" 2>/dev/null || { cat "$tmp/$2.$3.hold" >&2; exit 1; }
    sleep 0.05
  done
  wrk -t$(( c < threads ? c : threads )) -c"$c" -d${seconds}s --latency -s "$tmp/$script.lua" "$1" > "$tmp/$2.$3.wrk"
  [ "$2" = server-held ] && rss "$3" > "$tmp/rss-held.$3"
  exec 4>&-
  wait "$holder_pid"
  holder_pid=
}
# Both servers, ROUNDS times, in alternating order: load from other work on
# the machine then weighs on both alike.
run_phase() {  # runner label [connections [script]]
  local r
  for ((r = 1; r <= rounds; r++)); do
    if (( r % 2 )); then
      "$1" "$server_url" "server-$2" $r ${3:-} ${4:-}
      "$1" "$nginx_url" "nginx-$2" $r ${3:-} ${4:-}
    else
      "$1" "$nginx_url" "nginx-$2" $r ${3:-} ${4:-}
      "$1" "$server_url" "server-$2" $r ${3:-} ${4:-}
    fi
  done
}
run_phase run_wrk base
rss_after=$(rss)
run_phase run_wrk many $many_connections
run_phase run_wrk_held held
run_phase run_wrk_held light 1 light

# Figures of one wrk report: requests/s, p99 in ms, failed requests.
rps() { awk '/Requests\/sec/ {print $2}' "$1"; }
p99() {
  awk '$1 == "99%" {v = $2 + 0; if ($2 ~ /us$/) v /= 1000; else if ($2 ~ /[0-9]s$/) v *= 1000; print v}' "$1"
}
errors() {
  awk '/Non-2xx/ {n += $NF} /Socket errors/ {for (i = 4; i <= NF; i += 2) n += $i} END {print n + 0}' "$1"
}
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
each() {  # figure label: the figure of every round, one a line
  local f
  for f in "$tmp/$2".*.wrk; do "$1" "$f"; done
}
table() {  # label
  local s_rps n_rps
  s_rps=$(each rps "server-$1" | median); n_rps=$(each rps "nginx-$1" | median)
  printf '%-16s %14s %12s %8s\n' "medians of $rounds" "requests/s" "p99 (ms)" "errors"
  printf '%-16s %14.0f %12.2f %8s\n' "zivorna-server" "$s_rps" "$(each p99 "server-$1" | median)" \
    "$(each errors "server-$1" | awk '{n += $1} END {print n + 0}')"
  printf '%-16s %14.0f %12.2f %8s\n' "nginx" "$n_rps" "$(each p99 "nginx-$1" | median)" \
    "$(each errors "nginx-$1" | awk '{n += $1} END {print n + 0}')"
  awk -v s="$s_rps" -v n="$n_rps" 'BEGIN {printf "throughput ratio zivorna-server / nginx: %.2f\n", s / n}'
  echo "per round, throughput ratio: $(paste <(each rps "server-$1") <(each rps "nginx-$1") |
    awk '{printf "%.2f ", $1 / $2}')"
  echo "per round, p99 ms zivorna-server/nginx: $(paste <(each p99 "server-$1") <(each p99 "nginx-$1") |
    awk '{printf "%.1f/%.1f ", $1, $2}')"
}

echo
echo "wrk -t$threads -c$connections -d${seconds}s, pages and pictures of ${#chars} characters alternating"
table base
echo
echo "wrk -t$threads -c$many_connections -d${seconds}s, the same mix"
table many
echo
echo "wrk -t$threads -c$connections -d${seconds}s, the same mix, while $held idle or half-open connections are held"
table held
echo
echo "wrk -t1 -c1 -d${seconds}s, one client's requests 10 ms apart, while $held connections are held"
table light
echo "connections held, and still open at the end, per round:"
echo "  at zivorna-server: $(cat "$tmp"/server-held.*.hold | tr '\n' ' ')"
echo "  at nginx:          $(cat "$tmp"/nginx-held.*.hold | tr '\n' ' ')"
echo
echo "zivorna-server start-up (launch to listening, data loaded): ${startup_ms} ms"
echo "zivorna-server resident memory at start:      $rss_start"
echo "zivorna-server resident memory after the runs: $rss_after"
echo "zivorna-server resident memory with $held connections held, per round:"
cat "$tmp"/rss-held.* | sed 's/^/  /'
