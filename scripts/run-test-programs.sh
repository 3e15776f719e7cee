#!/usr/bin/env bash
# Runs every GoogleTest program of a build as one process each, as a user
# running a program by hand would, with a throw-away PostgreSQL server as
# ./test.sh starts it; extra arguments go to every program (for example
# --gtest_shuffle). Prints one line per program and exits 1 when any failed.
# The desktop program is left out: it runs under Xvfb, one screen size per
# ctest entry (docs/testing.md).
#   scripts/run-test-programs.sh [BUILD_DIR] [GTEST_ARGUMENTS...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift $(($# > 0 ? 1 : 0))
programs=(platform_core_tests platform_widgets_tests host_tests appserver_tests module_screen_tests hostapp_tests
          filtro_atividades_tests)

# Once more, beside a throw-away PostgreSQL server of its own.
if [ -z "${APPSERVER_TEST_PG_URL+set}" ]; then
  exec tests/support/with_postgres.sh "$PWD/scripts/run-test-programs.sh" "$build" "$@"
fi
logs=$(mktemp -d "${TMPDIR:-/tmp}/test-programs.XXXXXX")
export QT_QPA_PLATFORM=offscreen TZ=America/Sao_Paulo LANG=C.UTF-8 LC_ALL=C.UTF-8

status=0
for program in "${programs[@]}"; do
  start=$(date +%s%N)
  result=0
  "$build/bin/$program" "$@" >"$logs/$program.log" 2>&1 || result=$?
  ms=$((($(date +%s%N) - start) / 1000000))
  summary=$(grep -E '^\[  (PASSED|FAILED|SKIPPED) +\] [0-9]+ tests?' "$logs/$program.log" | tr '\n' ' ')
  printf '%-24s %s %6d ms  %s\n' "$program" "$([ "$result" -eq 0 ] && echo ok || echo FAILED)" "$ms" "$summary"
  [ "$result" -eq 0 ] || { status=1; grep -E '^\[  FAILED  \] [A-Za-z]' "$logs/$program.log" | sort -u >&2 || true; }
done
echo "Saídas em $logs"
exit "$status"
