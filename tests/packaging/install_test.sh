#!/usr/bin/env bash
# Installs the build into a temporary prefix with `cmake --install` and runs
# the installed programs from there:
# - the installed layout holds the programs, their data, the desktop entry,
#   the metainfo, the icon, the man pages and the service unit;
# - with the prefix's data moved away, the installed server fails naming the
#   prefix's file: it never falls back to the build tree's data, which is
#   still in place; --data then makes it use the moved file;
# - the installed server answers 国's page on 127.0.0.1 and stops on SIGTERM
#   with status 0;
# - the installed program, offscreen, looks up 国 with its bundled server.
#
#   install_test.sh BUILD_DIR APP_ID [with-man-pages]
set -euo pipefail

build=$1
app=$2
man=${3:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/zivorna-install.XXXXXX")
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" ||
  fail "cmake --install: $(cat "$work/install.log")"

for f in bin/zivorna bin/zivorna-server \
         share/zivorna/wubi_data.tsv share/zivorna/outline_data.bin \
         share/zivorna/outline_data.ARPHICPL.TXT \
         share/applications/$app.desktop \
         share/metainfo/$app.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app.svg \
         lib/systemd/system/zivorna-server.service etc/default/zivorna-server; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
# The man pages, when the build makes them (with help2man).
if [ "$man" = with-man-pages ]; then
  for f in share/man/man1/zivorna.1 share/man/man1/zivorna-server.1; do
    [ -s "$prefix/$f" ] || fail "not installed: $f"
  done
fi
# Without the prefix's data the installed server must fail and name the
# prefix's file, although the build tree's data is where it was.
mv "$prefix/share/zivorna" "$work/data-aside"
if "$prefix/bin/zivorna-server" --export-table - >/dev/null 2>"$work/missing.err"; then
  fail "the installed server found data without its prefix's data folder"
fi
grep -qF "$prefix/share/zivorna/wubi_data.tsv" "$work/missing.err" ||
  fail "the error does not name the prefix's data file: $(cat "$work/missing.err")"
# --data names another file.
"$prefix/bin/zivorna-server" --export-table - --data "$work/data-aside/wubi_data.tsv" \
  >"$work/table.tsv" || fail "--data: $(cat "$work/table.tsv")"
grep -qP '^国\tlgyi\t' "$work/table.tsv" || fail "--data: no line for 国"
mv "$work/data-aside" "$prefix/share/zivorna"

# The installed server on a free port of 127.0.0.1.
"$prefix/bin/zivorna-server" --listen 127.0.0.1:0 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
url=
for _ in $(seq 1 100); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.out" || true)
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || fail "the server ended: $(cat "$work/server.err")"
  sleep 0.1
done
[ -n "$url" ] || fail "the server did not say where it serves"
# 国 percent-encoded as UTF-8; the page is GBK, its code ASCII.
curl -sf --max-time 20 "$url/wubi/%E5%9B%BD.htm" -o "$work/page.htm" || fail "no page for 国"
grep -qa 'lgyi' "$work/page.htm" || fail "国's page lacks its code lgyi"
curl -sf --max-time 20 "$url/wubis/%E5%9B%BD.jpg" -o "$work/picture.jpg" || fail "no picture for 国"
[ "$(head -c 2 "$work/picture.jpg" | od -An -tx1 | tr -d ' ')" = ffd8 ] || fail "not a JPEG"
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=
[ "$status" -eq 0 ] || fail "the server exited with $status on SIGTERM"
grep -q 'SIGTERM, stopping' "$work/server.out" || fail "the server did not report SIGTERM"

# The installed program with its bundled server, offscreen. Its result file
# goes to a cache folder of the test's own.
state=$(XDG_CACHE_HOME="$work/cache" QT_QPA_PLATFORM=offscreen timeout 60 \
        "$prefix/bin/zivorna" --type 国 --print-state --exit-when-idle 2>"$work/program.err") ||
  fail "the installed program: $(cat "$work/program.err")"
grep -q 'lgyi' <<<"$state" || fail "the label lacks 国's code: $state"
grep -q '"width":208' <<<"$state" || fail "no 208-pixel picture: $state"
echo "installed under $prefix and ran from there"
