#!/usr/bin/env bash
# Runs a command beside a throw-away PostgreSQL server for the tests: starts
# one with postgres.sh (a state file of its own, so that two runs at once
# never stop each other's server), exports its URL as APPSERVER_TEST_PG_URL,
# runs the command and stops the server; the command's exit code is the
# script's. When no server starts, APPSERVER_TEST_PG_URL is empty and the
# PostgreSQL tests skip themselves.
#   tests/support/with_postgres.sh COMMAND [ARGUMENTS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

PG_TEST_STATE=$(mktemp "${TMPDIR:-/tmp}/appserver-test-postgres.XXXXXX")
export PG_TEST_STATE
rm -f "$PG_TEST_STATE"
pg_url=""
cleanup() {
  if [ -n "$pg_url" ]; then "$here/postgres.sh" stop >/dev/null 2>&1 || true; fi
  rm -f "$PG_TEST_STATE"
}
trap cleanup EXIT
if ! pg_url=$("$here/postgres.sh" start); then
  echo "Não foi possível iniciar o PostgreSQL; os testes dele serão pulados." >&2
  pg_url=""
fi
export APPSERVER_TEST_PG_URL="$pg_url"
status=0
"$@" || status=$?
exit "$status"
