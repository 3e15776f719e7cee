#!/usr/bin/env bash
# 10,000 idle keep-alive connections held open (each made one call) while wrk
# calls GetAtividades on 64 more for 60 s, against an appserver with its
# default limits on a temporary SQLite demo database. Prints wrk's failed
# replies and socket errors (goal: 0), how many idle connections the server
# kept, and its memory (RSS) with the idle connections alone and at the end.
#
#   bench/idle_connections.sh [build-dir]
#
# Environment: IDLE (10000), DURATION (60s), SCALE (1), WORKERS (4),
# MAX_CONNECTIONS (the server's default; below IDLE + 64, newcomers take the
# place of the least recently used idle connections), and the CPU sets
# SERVER_CPUS (0-3), LOAD_CPUS (4-7: wrk), HOLDER_CPUS (8-9).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
idle=${IDLE:-10000}
duration=${DURATION:-60s}
scale=${SCALE:-1}
workers=${WORKERS:-4}
server_cpus=${SERVER_CPUS:-0-3}
load_cpus=${LOAD_CPUS:-4-7}
holder_cpus=${HOLDER_CPUS:-8-9}
limit_args=()
[ -n "${MAX_CONNECTIONS:-}" ] && limit_args=(--max-connections "$MAX_CONNECTIONS")

# The holder and wrk need a descriptor per connection too.
ulimit -n "$(ulimit -Hn)"
[ "$(ulimit -n)" -gt "$((idle + 200))" ] || { echo "ulimit -Hn is $(ulimit -Hn): too low for $idle connections" >&2; exit 1; }

dir=$(mktemp -d)
server=""
holder=""
cleanup() {
  for pid in $holder $server; do kill -TERM "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

taskset -c "$server_cpus" "$build/bin/appserver" --insecure --init-demo --demo-scale "$scale" --workers "$workers" \
  "${limit_args[@]}" --listen 127.0.0.1:0 --port-file "$dir/port" --database "sqlite:$dir/bench.sqlite" \
  2>"$dir/appserver.log" &
server=$!
for _ in $(seq 1 1200); do [ -s "$dir/port" ] && break; kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
[ -s "$dir/port" ] || { cat "$dir/appserver.log" >&2; exit 1; }
port=$(cat "$dir/port")
rss() { awk -v field="$1:" '$1 == field { printf "%.1f MB", $2 / 1024 }' "/proc/$server/status"; }
rss_start=$(rss VmRSS)

taskset -c "$holder_cpus" python3 bench/hold_idle_connections.py "$port" "$idle" >"$dir/holder.out" 2>&1 &
holder=$!
for _ in $(seq 1 1200); do grep -q 'held:' "$dir/holder.out" && break; kill -0 "$holder" 2>/dev/null || break; sleep 0.1; done
grep 'held:' "$dir/holder.out" || { cat "$dir/holder.out" >&2; exit 1; }
rss_idle=$(rss VmRSS)

today=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1899, 12, 30)).days)')
export FIRST_DAY=$((today - 6)) LAST_DAY=$today
echo "appserver: $workers workers, ${MAX_CONNECTIONS:-default} connection limit, scale $scale; wrk: 64 connections, $duration"
taskset -c "$load_cpus" wrk -t 4 -c 64 -d "$duration" --latency -s bench/wrk/getatividades.lua \
  "http://127.0.0.1:$port/" | grep -E 'Requests/sec|requests:'
rss_end=$(rss VmRSS)
rss_peak=$(rss VmHWM)

kill -TERM "$holder"
wait "$holder" || true
holder=""
grep 'still open' "$dir/holder.out"
grep 'reduzido' "$dir/appserver.log" || true
echo "appserver RSS: $rss_start at start, $rss_idle with $idle idle connections, $rss_end at the end (peak $rss_peak)"
