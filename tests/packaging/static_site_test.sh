#!/usr/bin/env bash
# A static export served by nginx with packaging/nginx-zivorna.conf: the
# pages and pictures come with the server's content types and cache headers,
# and the program looks a character up through --server and --probe there.
#
#   static_site_test.sh ZIVORNA_SERVER ZIVORNA NGINX_CONF
set -euo pipefail

server=$1
program=$2
conf=$3
command -v nginx >/dev/null || { echo "nginx is not installed (scripts/setup.sh installs it)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zivorna-site.XXXXXX")
# nginx's workers drop root's rights; they must be able to read the files.
chmod 755 "$work"
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$server" --export "$work/site" --chars 国五 >"$work/export.out" 2>&1 ||
  fail "export: $(cat "$work/export.out")"
grep -q 'exported 2 characters' "$work/export.out" || fail "export: $(cat "$work/export.out")"
chmod -R a+rX "$work/site"

mkdir -p "$work/nginx"
url=
for attempt in 1 2 3 4 5; do
  port=$(( 20000 + RANDOM % 40000 ))
  # The example server block, on a loopback port and the export's folder.
  sed -e "s|^\( *\)listen 80;|\1listen 127.0.0.1:$port;|" -e "s|^\( *\)root /srv/zivorna;|\1root $work/site;|" \
    "$conf" >"$work/zivorna.conf"
  cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  access_log $work/nginx/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  include $work/zivorna.conf;
}
CONF
  nginx -c "$work/nginx.conf" -p "$work/nginx" 2>>"$work/nginx/start.err" &
  nginx_pid=$!
  for _ in $(seq 1 50); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then url=http://127.0.0.1:$port; break; fi
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -n "$url" ] && break
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=
done
[ -n "$url" ] || fail "nginx did not start: $(cat "$work/nginx/start.err")"

# header PATH NAME VALUE: the answer to PATH is 200 and has the header NAME: VALUE.
header() {
  local head
  head=$(curl -s -D - -o /dev/null "$url$1" | tr -d '\r')
  grep -q '^HTTP/1.1 200' <<<"$head" || fail "$1: $head"
  grep -qix "$2: $3" <<<"$head" || fail "$1: no '$2: $3' in: $head"
}
header /wubi/%B9%FA.htm Content-Type "text/html; charset=gbk"
header /wubi/%B9%FA.htm Cache-Control "public, max-age=86400"
header /wubis/%CE%E5.jpg Content-Type "image/jpeg"
header /wubis/%CE%E5.jpg Cache-Control "public, max-age=86400"
header / Content-Type "text/html"
header / Cache-Control "no-cache"

state=$(XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=offscreen timeout 60 \
        "$program" --server "$url" --probe "$url/" --type 国 --print-state --exit-when-idle \
        2>"$work/program.err") || fail "the program: $(cat "$work/program.err")"
grep -q 'lgyi' <<<"$state" ||
  fail "the label lacks 国's code: $state; nginx's log: $(cat "$work/nginx/access.log")"
grep -q '"width":208' <<<"$state" || fail "no 208-pixel picture: $state"
echo "the program read 国 from nginx at $url"
