#!/usr/bin/env bash
# Two throw-away PostgreSQL servers of postgres.sh side by side, each with its
# own state file as each ./test.sh run has: stopping either one leaves the
# other running and answering.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v psql >/dev/null || { echo "SKIP: psql is not installed"; exit 77; }
[ -x "${PG_BIN:-/usr/lib/postgresql/15/bin}/initdb" ] || { echo "SKIP: PostgreSQL is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/postgres-side-by-side.XXXXXX")
server() {  # server NAME start|stop|url
    PG_TEST_STATE="$work/$1.state" "$here/postgres.sh" "$2"
}
cleanup() {
    server a stop || true
    server b stop || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
answers() { [ "$(psql "$1" -XtAc 'SELECT 1' 2>/dev/null)" = 1 ]; }

# Both at once, as two runs of ./test.sh start theirs.
server a start >"$work/a.url" &
server b start >"$work/b.url"
wait $! || fail "the first server did not start"
a=$(cat "$work/a.url") b=$(cat "$work/b.url")
[ "$a" != "$b" ] || fail "both servers got the same address: $a"
answers "$a" || fail "the first server does not answer"
answers "$b" || fail "the second server does not answer"

server a stop
! answers "$a" || fail "the first server still answers after its stop"
answers "$b" || fail "stopping the first server stopped the second"

a=$(server a start)
server b stop
! answers "$b" || fail "the second server still answers after its stop"
answers "$a" || fail "stopping the second server stopped the first"
echo "ok: each server outlived the other's stop"
