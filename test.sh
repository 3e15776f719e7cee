#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. GUI tests run
# offscreen; the PostgreSQL tests run against a throw-away server started here.
# With clang present, the whole suite (no ctest arguments) also runs each fuzz
# harness for a few seconds.
#   ./test.sh [--sanitize] [CTEST_ARGUMENTS...]
# --sanitize builds the same suite with AddressSanitizer and
# UndefinedBehaviorSanitizer (gcc) in build-sanitize/ and fails on any report.
set -euo pipefail
cd "$(dirname "$0")"

sanitize=false
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=true
  shift
fi

scripts/install-deps.sh

reports=""
if $sanitize; then
  build=build-sanitize
  # Every process of the run (tests, the servers they start, test discovery
  # during the build) writes its reports into one folder, checked at the end.
  reports=$(mktemp -d "${TMPDIR:-/tmp}/appserver-sanitize.XXXXXX")
  export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1"
  # Third-party leaks only, each with its reason in the file.
  export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
  scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer"
else
  build=build
  scripts/build.sh
fi

export QT_QPA_PLATFORM=offscreen TZ=America/Sao_Paulo LANG=C.UTF-8 LC_ALL=C.UTF-8
status=0
# The PostgreSQL tests run against a throw-away server of this run's own.
tests/support/with_postgres.sh \
  ctest --test-dir "$build" --output-on-failure --timeout 300 --parallel "$(nproc)" "$@" || status=$?

if $sanitize; then
  if compgen -G "$reports/*" >/dev/null; then
    echo "Relatórios dos sanitizadores (em $reports):" >&2
    cat "$reports"/* >&2
    status=1
  else
    echo "Sanitizadores: nenhum relatório."
    rmdir "$reports"
  fi
elif [ $# -eq 0 ] && command -v clang++ >/dev/null 2>&1; then
  fuzz/run.sh 3 || status=1
fi
exit "$status"
