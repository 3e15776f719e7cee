#!/usr/bin/env bash
# Throughput of GetAtividades (branch 0001, last 7 days, about 1,000 rows at the
# default scale) with 64 keep-alive connections, against an appserver on a
# temporary demo database.
#   bench/run_wrk.sh [build-dir] [duration]     (defaults: build, 10s)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
duration=${2:-10s}
scale=${SCALE:-21}
workers=${WORKERS:-$(nproc)}

dir=$(mktemp -d)
trap 'kill -TERM "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$dir"' EXIT
"$build/bin/appserver" --insecure --init-demo --demo-scale "$scale" --workers "$workers" --listen 127.0.0.1:0 \
  --port-file "$dir/port" --database "sqlite:$dir/bench.sqlite" 2>"$dir/log" &
server=$!
for _ in $(seq 1 600); do [ -s "$dir/port" ] && break; sleep 0.1; done
[ -s "$dir/port" ] || { cat "$dir/log" >&2; exit 1; }
port=$(cat "$dir/port")

today=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1899, 12, 30)).days)')
export FIRST_DAY=$((today - 6)) LAST_DAY=$today
echo "appserver: scale $scale, $workers workers; GetAtividades 0001 from day $FIRST_DAY to $LAST_DAY"
wrk -t 4 -c 64 -d "$duration" --latency -s bench/wrk/getatividades.lua "http://127.0.0.1:$port/"
