#!/usr/bin/env bash
# A branch move's GetAtividades over a slow branch link, by hand (root; not a
# test): the appserver and bench/slow_link_bench in two network namespaces of
# their own, each with a tap on a vde switch, the two switches joined by a vde
# wirefilter that adds DELAY_MS each way and limits the link to BANDWIDTH bytes
# a second (defaults: 15 ms, so 30 ms of round trip, and 1250000 B/s = 10
# Mbit/s). Everything it made (namespaces, switches, processes, the folder) is
# removed on exit.
#   bench/slow_link.sh [BUILD_DIR]
# Environment: SCALE (demo rows per day, times; default 21), DAYS (7,70: about
# 1,000 and 10,000 rows), ROUNDS (7), CALLS (5 per side and round),
# CLIENT_CPUS and SERVER_CPUS (taskset lists; default 2-3 and 4-5).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
delay=${DELAY_MS:-15} bandwidth=${BANDWIDTH:-1250000}
scale=${SCALE:-21} days=${DAYS:-7,70} rounds=${ROUNDS:-7} calls=${CALLS:-5}
client_cpus=${CLIENT_CPUS:-2-3} server_cpus=${SERVER_CPUS:-4-5}

[ "$(id -u)" -eq 0 ] || { echo "slow_link.sh: network namespaces need root" >&2; exit 77; }
for tool in ip vde_switch wirefilter taskset; do
  command -v "$tool" >/dev/null || { echo "slow_link.sh: $tool is missing (apt-get install vde2 iproute2)" >&2; exit 77; }
done
for program in appserver slow_link_bench; do
  [ -x "$build/bin/$program" ] || { echo "slow_link.sh: build $build/bin/$program first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/slow-link.XXXXXX)
server_ns=slowlink-$$-server client_ns=slowlink-$$-client
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for file in "$work"/*.pid; do [ -s "$file" ] && kill "$(cat "$file")" 2>/dev/null || true; done
  wait 2>/dev/null || true
  ip netns del "$server_ns" 2>/dev/null || true
  ip netns del "$client_ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One namespace per side: a tap on its own vde switch, an address of the link.
side() {
  local ns=$1 address=$2
  ip netns add "$ns"
  ip -n "$ns" link set lo up
  ip netns exec "$ns" vde_switch -s "$work/$ns.switch" -t tap0 -d -p "$work/$ns-switch.pid"
  ip -n "$ns" addr add "$address/24" dev tap0
  ip -n "$ns" link set tap0 up
}
side "$server_ns" 10.199.0.1
side "$client_ns" 10.199.0.2

# The link: wirefilter between the two switches.
wirefilter -v "$work/$server_ns.switch:$work/$client_ns.switch" -d "$delay" -b "$bandwidth" \
  --daemon --pidfile "$work/wirefilter.pid"
database="$work/bench.sqlite"
ip netns exec "$server_ns" taskset -c "$server_cpus" "$build/bin/appserver" --insecure \
  --listen 10.199.0.1:8211 --port-file "$work/port" --database "sqlite:$database" --init-demo \
  --demo-scale "$scale" 2>"$work/appserver.log" &
pids+=($!)
for _ in $(seq 1 600); do
  [ -s "$work/port" ] && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/appserver.log" >&2; exit 1; }
  sleep 0.1
done
[ -s "$work/port" ] || { echo "slow_link.sh: the appserver did not start" >&2; exit 1; }
# Across the link, once the switches have learnt each other.
for _ in $(seq 1 100); do
  ip netns exec "$client_ns" bash -c 'exec 3<>/dev/tcp/10.199.0.1/8211' 2>/dev/null && break
  sleep 0.1
done

echo "appserver on CPUs $server_cpus, client on CPUs $client_cpus; $delay ms each way, $bandwidth B/s"
ip netns exec "$client_ns" env QT_QPA_PLATFORM=offscreen taskset -c "$client_cpus" "$build/bin/slow_link_bench" \
  --server 10.199.0.1:8211 --database "$database" --bandwidth "$bandwidth" --days "$days" --rounds "$rounds" \
  --calls "$calls"
