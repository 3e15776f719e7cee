#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests, on a free loopback port with
# trust authentication on loopback only.
#   postgres.sh start   initdb + start; prints the URL (postgresql://postgres@127.0.0.1:PORT/postgres)
#   postgres.sh url     prints the URL of the running server
#   postgres.sh restart fast shutdown (every session ends) and start again on the same port
#   postgres.sh stop    stops it and removes its files
#   postgres.sh standby STATE  a hot standby streaming from it (pg_basebackup),
#                       its own state in STATE; prints its URL. Stop it with
#                       PG_TEST_STATE=STATE postgres.sh stop
set -euo pipefail

bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
state=${PG_TEST_STATE:-${TMPDIR:-/tmp}/appserver-test-postgres.$(id -u)}

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

url() {
  [ -f "$state" ] || { echo "postgres.sh: no test server is running" >&2; exit 1; }
  # shellcheck disable=SC1090
  . "$state"
  echo "postgresql://postgres@127.0.0.1:${port}/postgres"
}

start() {
  [ -x "$bin/initdb" ] || { echo "postgres.sh: $bin/initdb not found" >&2; exit 1; }
  if [ -f "$state" ]; then stop; fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/appserver-pg.XXXXXX")
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  port=$(free_port)
  as_postgres "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
  cat >"$dir/data/pg_hba.conf" <<HBA
local all all trust
host  all all 127.0.0.1/32 trust
host  replication all 127.0.0.1/32 trust
HBA
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir/data/pg_hba.conf"
  as_postgres "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200" start >/dev/null \
    || { cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; }
  printf 'dir=%q\nport=%q\n' "$dir" "$port" >"$state"
  url
}

restart() {
  [ -f "$state" ] || { echo "postgres.sh: no test server is running" >&2; exit 1; }
  # shellcheck disable=SC1090
  . "$state"
  # pg_ctl starts it again with the options it was started with (postmaster.opts): same port and socket folder.
  as_postgres "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m fast -w -t 60 restart >/dev/null \
    || { tail -n 20 "$dir/server.log" >&2; exit 1; }
}

stop() {
  [ -f "$state" ] || return 0
  # shellcheck disable=SC1090
  . "$state"
  as_postgres "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir" "$state"
}

standby() {
  local standby_state=${1:?postgres.sh standby STATE}
  [ -f "$state" ] || { echo "postgres.sh: no test server is running" >&2; exit 1; }
  # shellcheck disable=SC1090
  . "$state"
  local primary_port=$port
  dir=$(mktemp -d "${TMPDIR:-/tmp}/appserver-pg-standby.XXXXXX")
  [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
  port=$(free_port)
  as_postgres "$bin/pg_basebackup" -h 127.0.0.1 -p "$primary_port" -U postgres -D "$dir/data" -X stream -R \
    -c fast >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; rm -rf "$dir"; exit 1; }
  as_postgres "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200 -c hot_standby=on" start >/dev/null \
    || { cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; }
  printf 'dir=%q\nport=%q\n' "$dir" "$port" >"$standby_state"
  echo "postgresql://postgres@127.0.0.1:${port}/postgres"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  url) url ;;
  restart) restart ;;
  standby) standby "${2:-}" ;;
  *) echo "usage: $0 start|stop|url|restart|standby STATE" >&2; exit 2 ;;
esac
