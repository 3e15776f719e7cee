#!/usr/bin/env bash
# ./run.sh as a user runs it: a whole run opens the host, says once that the
# demo is ready, and takes its server along when the host closes; a second run
# while a server holds the port stops at once with a clear message, attaching
# no host to that server.
# Usage: run_sh_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1 build_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/run-sh-test.XXXXXX")
other_pid=""
cleanup() {
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null && wait "$other_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; } >&2; done
  exit 1
}
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
export HOSTAPP_SERVER="127.0.0.1:$port" HOSTAPP_DATABASE="sqlite:$work/demo.sqlite" HOSTAPP_CONFIG_DIR="$work" \
  RUN_BUILD_DIR="$build_dir" QT_QPA_PLATFORM=offscreen

# The host saves a picture once its start-up is done, then quits.
"$source_dir/run.sh" --screenshot "$work/first.png" >"$work/first.out" 2>"$work/first.err" ||
  fail "the whole run failed"
[ "$(grep -c '^Demonstração pronta: servidor de aplicação em 127.0.0.1:'"$port" "$work/first.out")" = 1 ] ||
  fail "the run did not say once that the demo is ready"
[ -s "$work/first.png" ] || fail "the host did not open"
! listening || fail "the server outlived the host"

"$build_dir/bin/appserver" --insecure --listen "127.0.0.1:$port" --database "sqlite:$work/demo.sqlite" 2>"$work/other.err" &
other_pid=$!
for _ in $(seq 1 100); do listening && break; sleep 0.1; done
listening || fail "the other server did not start"

status=0
"$source_dir/run.sh" --screenshot "$work/second.png" >"$work/second.out" 2>"$work/second.err" || status=$?
[ "$status" -ne 0 ] || fail "a run on a port in use must fail"
grep -q "A porta $port de 127.0.0.1 já está em uso" "$work/second.err" || fail "no clear message"
! grep -qiE 'bind|address' "$work/second.err" || fail "a raw error reached the user"
[ ! -e "$work/second.png" ] || fail "a host was attached to the other server"
kill -0 "$other_pid" || fail "the other server was stopped"
echo "ok"
