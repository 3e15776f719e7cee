#!/usr/bin/env bash
# The activity query, names included, against the log's range scan on both
# engines (build/bin/activity_query_bench): SQLite in the benchmark's process,
# then a throw-away PostgreSQL server pinned to CPUs of its own, both with the
# demo data at the same scale. Prints each engine's rounds (ratio median, min
# and max). By hand, not in CI.
#
#   bench/activity_query.sh [build-dir]
#
# Environment: SCALE (21), ROUNDS (9), CALLS (20), DAYS (7,70), and the CPU
# sets: PG_CPUS (5-6: PostgreSQL), BENCH_CPUS (3: the benchmark; SQLite runs
# there too).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-release}
scale=${SCALE:-21}
pg_cpus=${PG_CPUS:-5-6}
bench_cpus=${BENCH_CPUS:-3}
args=(--scale "$scale" --rounds "${ROUNDS:-9}" --calls "${CALLS:-20}" --days "${DAYS:-7,70}"
  --client-cpus "$bench_cpus" --benchmark_counters_tabular=true)

dir=$(mktemp -d)
export PG_TEST_STATE="$dir/postgres.state"
server=""
cleanup() {
  if [ -n "$server" ]; then kill -TERM "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  tests/support/postgres.sh stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

echo "== SQLite (in this process, CPUs $bench_cpus)"
"$build/bin/activity_query_bench" "${args[@]}"

# Every PostgreSQL process inherits the CPU set of the one that starts it.
admin_url=$(taskset -c "$pg_cpus" tests/support/postgres.sh start)
url="${admin_url%/postgres}/bench"
psql "$admin_url" -qc "CREATE DATABASE bench"
echo "demo data at scale $scale into PostgreSQL (a few minutes)..."
"$build/bin/appserver" --insecure --init-demo --demo-scale "$scale" --listen 127.0.0.1:0 --port-file "$dir/port" \
  --database "$url" 2>"$dir/appserver.log" &
server=$!
for _ in $(seq 1 18000); do [ -s "$dir/port" ] && break; kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
[ -s "$dir/port" ] || { cat "$dir/appserver.log" >&2; exit 1; }
kill -TERM "$server"
wait "$server" || true
server=""
psql "$url" -qc "VACUUM ANALYZE"

echo "== PostgreSQL (server on CPUs $pg_cpus, benchmark on $bench_cpus)"
"$build/bin/activity_query_bench" "${args[@]}" --database "$url"
