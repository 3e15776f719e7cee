#!/usr/bin/env bash
# ./run.sh as a user runs it: a whole run opens the host over TLS with the
# sign-in, says once that the demo is ready with the two users' passwords, keeps
# neither password in any file, and takes its server along when the host
# closes; a second run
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
  RUN_BUILD_DIR="$build_dir" RUN_DEMO_DIR="$work/acesso" QT_QPA_PLATFORM=offscreen

# The host saves a picture once its start-up is done, then quits.
"$source_dir/run.sh" --screenshot "$work/first.png" >"$work/first.out" 2>"$work/first.err" ||
  fail "the whole run failed"
[ "$(grep -c '^Demonstração pronta: servidor de aplicação em https://127.0.0.1:'"$port" "$work/first.out")" = 1 ] ||
  fail "the run did not say once that the demo is ready, over https"
ready=$(grep '^Demonstração pronta' "$work/first.out")
manager=$(sed -n 's/.*entre como gerente (senha \([^)]*\)).*/\1/p' <<<"$ready")
branch=$(sed -n 's/.*ou operador (senha \([^)]*\)).*/\1/p' <<<"$ready")
[ "${#manager}" -ge 12 ] && [ "${#branch}" -ge 12 ] && [ "$manager" != "$branch" ] ||
  fail "the ready line does not give two random passwords"
[ -s "$work/first.png" ] || fail "the host did not open"
! listening || fail "the server outlived the host"
for file in ca.crt server.crt server.key token.key; do
  [ -s "$work/acesso/$file" ] || fail "the demo's folder lacks $file"
done
[ "$(stat -c %a "$work/acesso/token.key")" = 600 ] || fail "the token key may be read by others"
! grep -rqaF -e "$manager" -e "$branch" "$work" --exclude='*.out' || fail "a password was written to a file"
! grep -qF -e "$manager" -e "$branch" "$work/first.err" || fail "a password reached the log"

"$build_dir/bin/appserver" --listen "127.0.0.1:$port" --database "sqlite:$work/demo.sqlite" --insecure \
  2>"$work/other.err" &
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
