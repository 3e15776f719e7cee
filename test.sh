#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. GUI tests run
# offscreen; the PostgreSQL tests run against a throw-away server started here.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
scripts/build.sh

# One PostgreSQL state per run, so that two runs at once never stop each other's server.
PG_TEST_STATE=$(mktemp "${TMPDIR:-/tmp}/appserver-test-postgres.XXXXXX")
export PG_TEST_STATE
rm -f "$PG_TEST_STATE"
pg_url=""
cleanup() {
  [ -n "$pg_url" ] && tests/support/postgres.sh stop >/dev/null 2>&1
  rm -f "$PG_TEST_STATE"
}
trap cleanup EXIT
if pg_url=$(tests/support/postgres.sh start); then
  export APPSERVER_TEST_PG_URL="$pg_url"
else
  echo "Não foi possível iniciar o PostgreSQL; os testes dele serão pulados." >&2
  pg_url=""
fi

export QT_QPA_PLATFORM=offscreen TZ=America/Sao_Paulo LANG=C.UTF-8 LC_ALL=C.UTF-8
ctest --test-dir build --output-on-failure --timeout 300 --parallel "$(nproc)" "$@"
