#!/usr/bin/env bash
# Backups that restore, on this machine, on free loopback ports in a throw-away
# folder: a PostgreSQL primary archiving its WAL to a pgBackRest repository,
# the demo data, a full and an incremental backup, then a restore to a point
# in time into a new data folder, started on its own port and checked: the
# rows written before the target are there, those written after are not, and
# an appserver serves the restored database.
# The appservers run with --insecure: this run is not about sign-in.
# Run by hand, as root (PostgreSQL and pgBackRest run as postgres):
#   deploy/scripts/backup_restore.sh [build-dir]
# Environment: SCALE (demo rows per day, 1).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=deploy/scripts/common.sh
. deploy/scripts/common.sh
build=${1:-build}
scale=${SCALE:-1}
pg_bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

[ "$(id -u)" -eq 0 ] || fail "rode como root (PostgreSQL e pgBackRest rodam como o usuário postgres)"
# pgBackRest only this script uses: it installs it itself.
if ! command -v pgbackrest >/dev/null; then
  say "instalando pgbackrest"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends pgbackrest >/dev/null
fi
[ -x "$build/bin/appserver" ] || fail "$build/bin/appserver não existe: compile antes (scripts/build.sh)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/backup.XXXXXX")
chmod 755 "$dir"
as_postgres() { runuser -u postgres -- "$@"; }
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for data in "$dir/restored" "$dir/primary"; do
    [ -f "$data/postmaster.pid" ] && as_postgres "$pg_bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1
  done
  [ -n "${KEEP:-}" ] && { echo "pasta mantida: $dir"; return; }
  rm -rf "$dir"
}
trap cleanup EXIT

port=$(free_port) restored_port=$(free_port)
mkdir -p "$dir/repo" "$dir/log" "$dir/lock" "$dir/spool"
cat >"$dir/pgbackrest.conf" <<CONF
[global]
repo1-path=$dir/repo
repo1-retention-full=2
repo1-retention-diff=6
start-fast=y
log-path=$dir/log
lock-path=$dir/lock
spool-path=$dir/spool
log-level-console=warn
log-level-file=info

[gerencia]
pg1-path=$dir/primary
pg1-port=$port
pg1-socket-path=$dir
pg1-user=postgres
CONF
chown -R postgres: "$dir"
backrest() { as_postgres pgbackrest --config="$dir/pgbackrest.conf" --stanza=gerencia "$@"; }
sql() {  # sql PORT DATABASE STATEMENT
  as_postgres "$pg_bin/psql" -X -A -t -v ON_ERROR_STOP=1 -h "$dir" -p "$1" -U postgres -d "$2" -c "$3"
}

as_postgres "$pg_bin/initdb" -D "$dir/primary" -U postgres -A trust -E UTF8 --locale=C --data-checksums \
  >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; fail "initdb"; }
cat >>"$dir/primary/postgresql.conf" <<PGCONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$dir'
archive_mode = on
archive_command = 'pgbackrest --config=$dir/pgbackrest.conf --stanza=gerencia archive-push %p'
wal_level = replica
max_wal_senders = 3
PGCONF
as_postgres "$pg_bin/pg_ctl" -D "$dir/primary" -l "$dir/primary.log" -w -t 60 start >/dev/null \
  || { cat "$dir/primary.log" >&2; fail "PostgreSQL"; }
sql "$port" postgres "CREATE DATABASE gerencia" >/dev/null

say "esquema e dados de demonstração (escala $scale)"
location="postgresql://postgres@127.0.0.1:$port/gerencia"
demo_data "$location" "$scale"

say "pgBackRest: stanza, check (arquivamento do WAL), backup completo"
backrest stanza-create
backrest check
backrest --type=full backup
# Marks written in three moments: before the incremental backup, after it but
# before the target, and after the target.
sql "$port" gerencia "CREATE TABLE MARCA (NRMARCA INTEGER PRIMARY KEY, DSMARCA VARCHAR(40) NOT NULL)" >/dev/null
sql "$port" gerencia "INSERT INTO MARCA SELECT n, 'antes do incremental' FROM generate_series(1, 100) n" >/dev/null
sql "$port" gerencia "UPDATE LOGATIVFILIAL SET DSLOGATIVFILIAL = 'revisado' WHERE NRLOGATIVFILIAL % 10 = 0" >/dev/null
say "backup incremental"
backrest --type=incr backup
sql "$port" gerencia "INSERT INTO MARCA SELECT n, 'antes do alvo' FROM generate_series(101, 150) n" >/dev/null
sleep 1
target=$(sql "$port" gerencia "SELECT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.US') || '+00'")
sleep 1
sql "$port" gerencia "INSERT INTO MARCA SELECT n, 'depois do alvo' FROM generate_series(151, 160) n" >/dev/null
sql "$port" gerencia "DROP TABLE RESPATIVFILIAL CASCADE" >/dev/null   # the accident the restore undoes
expected_log=$(sql "$port" gerencia "SELECT count(*) FROM LOGATIVFILIAL")
backrest check   # switches to a new WAL file and waits until the last one is in the repository
say "alvo: $target; depois dele: 10 marcas e um DROP TABLE RESPATIVFILIAL"
echo "--- backups no repositório"
backrest info | sed 's/^/  /'

say "restauração até o alvo numa pasta nova"
mkdir -p "$dir/restored"
chown postgres: "$dir/restored"
chmod 700 "$dir/restored"
backrest --pg1-path="$dir/restored" --type=time --target="$target" --target-action=promote restore
as_postgres "$pg_bin/pg_ctl" -D "$dir/restored" -l "$dir/restored.log" -w -t 120 \
  -o "-p $restored_port -c archive_mode=off" start >/dev/null || { cat "$dir/restored.log" >&2; fail "restaurado"; }
for _ in $(seq 1 300); do
  [ "$(sql "$restored_port" postgres "SELECT pg_is_in_recovery()")" = f ] && break
  sleep 0.1
done

echo "--- a restauração"
grep -h "restore backup set" "$dir"/log/*restore*.log | sed 's/.*INFO: /  /'
grep -h "recovery stopping\|last completed transaction" "$dir/restored.log" | sed 's/.*LOG: */  /'
echo "--- verificação do banco restaurado"
status=0
check() {  # check WHAT QUERY EXPECTED [PORT]
  local got
  got=$(sql "${4:-$restored_port}" gerencia "$2" 2>&1 || true)
  if [ "$got" = "$3" ]; then echo "  ok: $1 ($got)"; else echo "  FALHOU: $1: veio '$got', esperava '$3'"; status=1; fi
}
check "marcas de antes do incremental" "SELECT count(*) FROM MARCA WHERE DSMARCA = 'antes do incremental'" 100
check "marcas de antes do alvo" "SELECT count(*) FROM MARCA WHERE DSMARCA = 'antes do alvo'" 50
check "nenhuma marca de depois do alvo" "SELECT count(*) FROM MARCA WHERE DSMARCA = 'depois do alvo'" 0
check "a tabela apagada depois do alvo está lá" "SELECT count(*) > 0 FROM RESPATIVFILIAL" t
check "o registro de atividades inteiro" "SELECT count(*) FROM LOGATIVFILIAL" "$expected_log"
check "a alteração de antes do incremental" \
  "SELECT count(*) = count(*) FILTER (WHERE DSLOGATIVFILIAL = 'revisado') FROM LOGATIVFILIAL WHERE NRLOGATIVFILIAL % 10 = 0" t
check "o primário tem as marcas de depois (o alvo as separa)" \
  "SELECT count(*) FROM MARCA WHERE DSMARCA = 'depois do alvo'" 10 "$port"

app_port=$(free_port)
"$build/bin/appserver" --insecure --listen "127.0.0.1:$app_port" --port-file "$dir/app.port" \
  --database "postgresql://postgres@127.0.0.1:$restored_port/gerencia" 2>"$dir/app.log" &
pids+=($!)
for _ in $(seq 1 300); do [ -s "$dir/app.port" ] && break; sleep 0.05; done
reply=$(curl -s -H 'Content-Type: application/json' -H 'Host: 127.0.0.1' \
  --data '{"jsonrpc":"2.0","id":1,"method":"GetGrupoFilial","params":[]}' \
  "http://127.0.0.1:$app_port/KPU51200.rdmGerenciaProcessoUnidade" || true)
if grep -q '"ok":true' <<<"$reply"; then
  echo "  ok: um appserver serve o banco restaurado (GetGrupoFilial)"
else
  echo "  FALHOU: appserver no banco restaurado: $reply"
  cat "$dir/app.log"
  status=1
fi
[ "$status" -eq 0 ] && echo "restauração verificada" || echo "restauração com falhas"
exit "$status"
