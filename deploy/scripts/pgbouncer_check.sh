#!/usr/bin/env bash
# Whether appserver works behind pgbouncer, on this machine, on free loopback
# ports in a throw-away folder: a PostgreSQL with the demo data, pgbouncer in
# front of it in each pool mode, one appserver through it, wrk calling
# GetAtividades. Prints the failed replies per mode and the database errors
# the appserver logged.
# The appserver runs with --insecure: this run is not about sign-in.
# Run by hand, as root (PostgreSQL and pgbouncer run as postgres):
#   deploy/scripts/pgbouncer_check.sh [build-dir]
# Environment: SECONDS_PER_MODE (10), CONNECTIONS (32), WORKERS (8),
# POOL_SIZE (pgbouncer's default_pool_size, 4).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=deploy/scripts/common.sh
. deploy/scripts/common.sh
build=${1:-build}
seconds=${SECONDS_PER_MODE:-10}
connections=${CONNECTIONS:-32}
workers=${WORKERS:-8}
pool_size=${POOL_SIZE:-4}
pg_bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

[ "$(id -u)" -eq 0 ] || fail "rode como root (PostgreSQL e pgbouncer rodam como o usuário postgres)"
# pgbouncer only this script uses: it installs it itself.
if ! command -v pgbouncer >/dev/null; then
  say "instalando pgbouncer"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends \
    pgbouncer >/dev/null
fi
[ -x "$build/bin/appserver" ] || fail "$build/bin/appserver não existe: compile antes (scripts/build.sh)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/pgbouncer.XXXXXX")
chmod 755 "$dir"
chown postgres: "$dir"
as_postgres() { runuser -u postgres -- "$@"; }
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -f "$dir/data/postmaster.pid" ] && as_postgres "$pg_bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  [ -n "${KEEP:-}" ] && { echo "pasta mantida: $dir"; return; }
  rm -rf "$dir"
}
trap cleanup EXIT

pg_port=$(free_port)
as_postgres "$pg_bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; fail "initdb"; }
as_postgres "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/data.log" -w -t 60 \
  -o "-p $pg_port -k $dir -c listen_addresses=127.0.0.1" start >/dev/null || { cat "$dir/data.log" >&2; fail "PostgreSQL"; }
as_postgres "$pg_bin/psql" -X -q -h "$dir" -p "$pg_port" -U postgres -d postgres -c "CREATE DATABASE gerencia"
say "esquema e dados de demonstração"
demo_data "postgresql://postgres@127.0.0.1:$pg_port/gerencia" 1
say "$(as_postgres pgbouncer --version | head -1)"

today=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1899, 12, 30)).days)')
export FIRST_DAY=$((today - 6)) LAST_DAY=$today
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }

echo
echo "== appserver --workers $workers atrás do pgbouncer (default_pool_size $pool_size), wrk $connections conexões por $seconds s =="
for mode in transaction session; do
  bouncer_port=$(free_port) app_port=$(free_port)
  cat >"$dir/pgbouncer-$mode.ini" <<INI
[databases]
gerencia = host=127.0.0.1 port=$pg_port dbname=gerencia
[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $bouncer_port
unix_socket_dir =
auth_type = trust
auth_file = $dir/users.txt
pool_mode = $mode
default_pool_size = $pool_size
max_client_conn = 200
logfile = $dir/pgbouncer-$mode.log
pidfile = $dir/pgbouncer-$mode.pid
INI
  echo '"postgres" ""' >"$dir/users.txt"
  chown postgres: "$dir/pgbouncer-$mode.ini" "$dir/users.txt"
  # setpriv execs pgbouncer itself: its pid is the one to stop (runuser would stay between).
  setpriv --reuid=postgres --regid=postgres --init-groups pgbouncer "$dir/pgbouncer-$mode.ini" >/dev/null 2>&1 &
  bouncer=$!
  pids+=("$bouncer")
  for _ in $(seq 1 100); do
    python3 -c "import socket, sys; socket.create_connection(('127.0.0.1', $bouncer_port), 0.2)" 2>/dev/null && break
    sleep 0.1
  done
  "$build/bin/appserver" --insecure --listen "127.0.0.1:$app_port" --port-file "$dir/app-$mode.port" \
    --database "postgresql://postgres@127.0.0.1:$bouncer_port/gerencia" --workers "$workers" 2>"$dir/app-$mode.log" &
  app=$!
  pids+=("$app")
  for _ in $(seq 1 300); do [ -s "$dir/app-$mode.port" ] && break; sleep 0.05; done
  [ -s "$dir/app-$mode.port" ] || { cat "$dir/app-$mode.log" >&2; fail "appserver não escutou ($mode)"; }
  LABEL=$mode wrk -t 2 -c "$connections" -d "${seconds}s" -s bench/wrk/scale_out.lua "http://127.0.0.1:$app_port/" \
    >"$dir/wrk-$mode.txt" 2>&1 || true
  r=$(grep '^RESULT' "$dir/wrk-$mode.txt") || { cat "$dir/wrk-$mode.txt" >&2; fail "wrk $mode"; }
  server_sessions=$(as_postgres "$pg_bin/psql" -X -A -t -h "$dir" -p "$pg_port" -U postgres -d postgres \
    -c "SELECT count(*) FROM pg_stat_activity WHERE datname = 'gerencia'")
  echo "pool_mode = $mode: $(field requests "$r") respostas, $(($(field non_200 "$r") + $(field not_ok "$r"))) com falha," \
       "$(field rps "$r") req/s; sessões no PostgreSQL: $server_sessions (appserver abriu $workers)"
  grep -o 'falha ao [^"]*SQLSTATE [0-9A-Z]*: [^(]*' "$dir/app-$mode.log" | sort | uniq -c | sort -rn | head -3 |
    sed 's/^/  erro no log: /'
  kill -TERM "$app" "$bouncer" 2>/dev/null || true
  wait "$app" "$bouncer" 2>/dev/null || true
done
