#!/usr/bin/env bash
# appserver on PostgreSQL under wrk (64 keep-alive connections calling
# GetAtividades) against its floor: the same query run in-process through bare
# libpq by 6 threads (build/bin/pg_floor_bench). One run, rounds alternating
# the two sides; prints each round's ratio (appserver calls/s over floor
# queries/s) and their median, min and max.
#
#   bench/postgres_vs_libpq.sh [build-dir]
#
# Environment: ROUNDS (15), SECONDS_PER_SIDE (6), SCALE (21), WORKERS (6),
# and the CPU sets: PG_CPUS (0-5), SERVER_CPUS (6-9: appserver, and the floor
# in its turn), LOAD_CPUS (10-13: wrk). Needs 14 CPUs with the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${ROUNDS:-15}
seconds=${SECONDS_PER_SIDE:-6}
scale=${SCALE:-21}
workers=${WORKERS:-6}
pg_cpus=${PG_CPUS:-0-5}
server_cpus=${SERVER_CPUS:-6-9}
load_cpus=${LOAD_CPUS:-10-13}
floor_threads=6

dir=$(mktemp -d)
export PG_TEST_STATE="$dir/postgres.state"
server=""
cleanup() {
  if [ -n "$server" ]; then kill -TERM "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  tests/support/postgres.sh stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT

# Every PostgreSQL process inherits the CPU set of the one that starts it.
admin_url=$(taskset -c "$pg_cpus" tests/support/postgres.sh start)
url="${admin_url%/postgres}/bench"
psql "$admin_url" -qc "CREATE DATABASE bench"

echo "demo data at scale $scale into PostgreSQL (a few minutes)..."
taskset -c "$server_cpus" "$build/bin/appserver" --insecure --init-demo --demo-scale "$scale" --workers "$workers" \
  --listen 127.0.0.1:0 --port-file "$dir/port" --database "$url" 2>"$dir/appserver.log" &
server=$!
for _ in $(seq 1 18000); do [ -s "$dir/port" ] && break; kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
[ -s "$dir/port" ] || { cat "$dir/appserver.log" >&2; exit 1; }
port=$(cat "$dir/port")
psql "$url" -qc "VACUUM ANALYZE"

today=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1899, 12, 30)).days)')
export FIRST_DAY=$((today - 6)) LAST_DAY=$today

wrk_side() {
  taskset -c "$load_cpus" wrk -t 4 -c 64 -d "$1s" -s bench/wrk/getatividades.lua "http://127.0.0.1:$port/" >"$dir/wrk.out"
  grep -q 'failed replies: 0 ' "$dir/wrk.out" || { cat "$dir/wrk.out" >&2; echo "wrk: replies failed" >&2; exit 1; }
  awk '/^Requests\/sec:/ { print $2 }' "$dir/wrk.out"
}
floor_side() {
  taskset -c "$server_cpus" "$build/bin/pg_floor_bench" "$url" "$FIRST_DAY" "$LAST_DAY" \
    --threads "$floor_threads" --seconds "$1" | sed -n 's/.*queries\/s: \([0-9.]*\).*/\1/p'
}

rows=$(curl -s -H 'Content-Type: application/json' --data-binary @- "http://127.0.0.1:$port/KPU51200.rdmGerenciaProcessoUnidade" <<JSON |
{"jsonrpc":"2.0","id":1,"method":"GetAtividades","params":["0001",{"\$date":$FIRST_DAY},{"\$date":$LAST_DAY},"T","T","T","T","T","T"]}
JSON
  python3 -c 'import json, sys; r = json.load(sys.stdin); print(len(r["result"]["return"]["data"][0]["rows"]))')
echo "CPUs: $(nproc); PostgreSQL on $pg_cpus, appserver ($workers workers) and the floor ($floor_threads threads) on" \
  "$server_cpus, wrk on $load_cpus; GetAtividades 0001 from day $FIRST_DAY to $LAST_DAY: $rows rows; ${seconds}s a side"

wrk_side 3 >/dev/null  # warm-up: both sides' caches and sessions
floor_side 3 >/dev/null
results=()
for round in $(seq 1 "$rounds"); do
  # The side that goes first alternates, so a drift of the machine weighs on both.
  if [ $((round % 2)) -eq 1 ]; then
    served=$(wrk_side "$seconds"); floor=$(floor_side "$seconds")
  else
    floor=$(floor_side "$seconds"); served=$(wrk_side "$seconds")
  fi
  results+=("$served $floor")
  echo "round $round: appserver $served calls/s, floor $floor queries/s, ratio $(python3 -c "print(f'{$served / $floor:.3f}')")"
done
printf '%s\n' "${results[@]}" | python3 -c '
import statistics, sys
ratios = [float(a) / float(b) for a, b in (line.split() for line in sys.stdin)]
print(f"ratio appserver/floor over {len(ratios)} rounds: median {statistics.median(ratios):.3f},"
      f" min {min(ratios):.3f}, max {max(ratios):.3f}")'
