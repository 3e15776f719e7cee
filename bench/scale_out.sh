#!/usr/bin/env bash
# The whole deployment of docs/deploy.md on this machine, on free loopback
# ports in a throw-away folder: a PostgreSQL primary and a streaming standby
# (pg_basebackup), three appservers, haproxy in front (deploy/haproxy/haproxy.cfg).
# Then, through haproxy, wrk with GetAtividades:
#   1. one versus three appservers, alternated round by round (ROUNDS x COMPARE_SECONDS each);
#   2. 256 connections for 60 s while one appserver is killed with SIGKILL and
#      started again and the standby is restarted.
# Prints requests/s, p50/p99 and the failed replies (HTTP status other than
# 200, JSON-RPC errors and ok:false envelopes, broken connections).
# Run by hand, as root or as a user that may run PostgreSQL's binaries:
#   bench/scale_out.sh [build-dir]
# Environment: SCALE (demo rows per day, 1), DURATION (s, 60), CONNECTIONS (256),
# ROUNDS (3), COMPARE_SECONDS (10), WORKERS (appserver workers, 6).
# The appservers read through libpq's multi-host location, the standby first
# (target_session_attrs=prefer-standby): while the standby restarts they read
# the primary, and a call whose session broke is answered from a new one.
# Every database session uses TLS: the servers have a certificate of a
# throw-away CA (scripts/throwaway-ca.sh), pg_hba.conf takes hostssl only, and
# the clients check it with sslmode=verify-full.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scale=${SCALE:-1}
duration=${DURATION:-60}
connections=${CONNECTIONS:-256}
rounds=${ROUNDS:-3}
compare_seconds=${COMPARE_SECONDS:-10}
workers=${WORKERS:-6}
pg_bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

say() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*"; }
fail() { echo "scale_out.sh: $*" >&2; exit 1; }

# What the run needs: wrk and the PostgreSQL server come with scripts/install-deps.sh;
# haproxy only this script uses, so it installs it itself.
if ! command -v haproxy >/dev/null; then
  say "haproxy não encontrado: instalando o pacote Debian haproxy"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends haproxy \
    || fail "não foi possível instalar o haproxy"
fi
for tool in wrk python3 taskset "$pg_bin/initdb" "$pg_bin/pg_ctl" "$pg_bin/pg_basebackup" "$pg_bin/psql"; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || fail "falta $tool (scripts/install-deps.sh o instala)"
done
[ -x "$build/bin/appserver" ] || fail "$build/bin/appserver não existe: compile antes (scripts/build.sh)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/scale-out.XXXXXX")
chmod 755 "$dir"
as_postgres() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for data in "$dir/standby" "$dir/primary"; do
    [ -f "$data/postmaster.pid" ] && as_postgres "$pg_bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1
  done
  [ -n "${KEEP:-}" ] && { echo "pasta mantida: $dir"; return; }
  rm -rf "$dir"
}
trap cleanup EXIT

# CPUs: wrk, haproxy, PostgreSQL and each appserver on CPUs of their own when
# the machine has enough of them.
if [ "$(nproc)" -ge 15 ]; then
  cpu_wrk=0-2 cpu_haproxy=3-4 cpu_pg=5-11 cpu_app=(12 13 14)
  wrk_threads=3
else
  say "menos de 15 CPUs: os processos não são fixados em CPUs"
  cpu_wrk=0-$(($(nproc) - 1)) cpu_haproxy=$cpu_wrk cpu_pg=$cpu_wrk cpu_app=("$cpu_wrk" "$cpu_wrk" "$cpu_wrk")
  wrk_threads=2
fi

# --- PostgreSQL: primary, then a standby streaming from it -------------------
pg_primary=$(free_port) pg_standby=$(free_port)
scripts/throwaway-ca.sh "$dir/tls" db >/dev/null
chmod 755 "$dir/tls"
chmod 644 "$dir/tls/ca.crt"
[ "$(id -u)" -eq 0 ] && chown -R postgres: "$dir/tls"
tls="sslmode=verify-full&sslrootcert=$dir/tls/ca.crt"
pg_options() {  # pg_options PORT
  echo "-p $1 -k $dir -c listen_addresses=127.0.0.1 -c ssl=on -c ssl_cert_file=$dir/tls/db.crt -c ssl_key_file=$dir/tls/db.key"
}
pg_start() {  # pg_start DATA PORT
  as_postgres taskset -c "$cpu_pg" "$pg_bin/pg_ctl" -D "$1" -l "$1.log" -w -t 60 \
    -o "$(pg_options "$2")" start >/dev/null || { cat "$1.log" >&2; fail "PostgreSQL em $1"; }
}
sql() { as_postgres "$pg_bin/psql" -X -A -t -h 127.0.0.1 -p "$1" -U postgres -d postgres -c "$2"; }

[ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
as_postgres "$pg_bin/initdb" -D "$dir/primary" -U postgres -A trust -E UTF8 --locale=C >"$dir/initdb.log" 2>&1 \
  || { cat "$dir/initdb.log" >&2; fail "initdb"; }
cat >"$dir/primary/pg_hba.conf" <<HBA
local    all         all                trust
hostssl  all         all  127.0.0.1/32  trust
hostssl  replication all  127.0.0.1/32  trust
HBA
pg_start "$dir/primary" "$pg_primary"
sql "$pg_primary" "CREATE DATABASE gerencia" >/dev/null
database="postgresql://postgres@127.0.0.1:$pg_primary/gerencia?$tls"

say "dados de demonstração (escala $scale) no primário"
"$build/bin/appserver" --insecure --listen 127.0.0.1:0 --port-file "$dir/init.port" --database "$database" \
  --init-demo --demo-scale "$scale" 2>"$dir/init.log" &
init_pid=$!
for _ in $(seq 1 3000); do [ -s "$dir/init.port" ] && break; kill -0 "$init_pid" 2>/dev/null || break; sleep 0.1; done
[ -s "$dir/init.port" ] || { cat "$dir/init.log" >&2; fail "appserver --init-demo"; }
kill -TERM "$init_pid"
wait "$init_pid" || true

say "standby com pg_basebackup (slot standby1)"
as_postgres "$pg_bin/pg_basebackup" -d "sslmode=verify-full sslrootcert=$dir/tls/ca.crt" \
  -h 127.0.0.1 -p "$pg_primary" -U postgres -D "$dir/standby" \
  -c fast -R -X stream -C -S standby1 >"$dir/basebackup.log" 2>&1 || { cat "$dir/basebackup.log" >&2; fail "pg_basebackup"; }
pg_start "$dir/standby" "$pg_standby"
reads="postgresql://postgres@127.0.0.1:$pg_standby,127.0.0.1:$pg_primary/gerencia?target_session_attrs=prefer-standby&$tls"
for _ in $(seq 1 100); do
  [ "$(sql "$pg_primary" "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'")" = 1 ] && break
  sleep 0.1
done
[ "$(sql "$pg_standby" "SELECT pg_is_in_recovery()")" = t ] || fail "o standby não está em recuperação"
say "replicação: $(sql "$pg_primary" "SELECT r.application_name || ' ' || r.state || ', TLS ' || COALESCE(s.version, 'não')
  FROM pg_stat_replication r JOIN pg_stat_ssl s USING (pid)")"

# --- three appservers and haproxy ---------------------------------------------
app_ports=("$(free_port)" "$(free_port)" "$(free_port)")
start_appserver() {  # start_appserver INDEX: same port at every start
  local i=$1
  rm -f "$dir/app$i.port"
  taskset -c "${cpu_app[$i]}" "$build/bin/appserver" --insecure --listen "127.0.0.1:${app_ports[$i]}" \
    --port-file "$dir/app$i.port" --database "$reads" --workers "$workers" 2>>"$dir/app$i.log" &
  app_pid[$i]=$!
  pids+=("${app_pid[$i]}")
  for _ in $(seq 1 300); do [ -s "$dir/app$i.port" ] && return 0; sleep 0.05; done
  cat "$dir/app$i.log" >&2
  fail "appserver $i não escutou"
}
app_pid=()
for i in 0 1 2; do start_appserver "$i"; done

lb_port=$(free_port)
# The deployment's configuration with this run's ports; no request log, no
# user switch, the admin socket in the throw-away folder, and a connection
# limit within this shell's open-file limit (haproxy needs two per connection).
maxconn=$(( $(ulimit -Hn) / 2 - 100 ))
[ "$maxconn" -lt 20000 ] || maxconn=20000
sed -e "s|maxconn 20000|maxconn $maxconn|" \
    -e "s|127.0.0.1:8211|127.0.0.1:$lb_port|" \
    -e "s|127.0.0.1:8301|127.0.0.1:${app_ports[0]}|" \
    -e "s|127.0.0.1:8302|127.0.0.1:${app_ports[1]}|" \
    -e "s|127.0.0.1:8303|127.0.0.1:${app_ports[2]}|" \
    -e "s|/run/haproxy/admin.sock|$dir/haproxy.sock|" \
    -e '/^    log /d;/^    option httplog/d;/^    user /d;/^    group /d' \
    deploy/haproxy/haproxy.cfg >"$dir/haproxy.cfg"
haproxy -c -q -f "$dir/haproxy.cfg" || fail "configuração do haproxy inválida"
taskset -c "$cpu_haproxy" haproxy -W -f "$dir/haproxy.cfg" 2>"$dir/haproxy.log" &
pids+=($!)

haproxy_command() {
  python3 - "$dir/haproxy.sock" "$1" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.sendall(sys.argv[2].encode() + b"\n")
out = b""
while chunk := s.recv(65536):
    out += chunk
sys.stdout.write(out.decode())
PY
}
servers_up() { haproxy_command "show stat" 2>/dev/null | awk -F, '$1 == "appservers" && $2 ~ /^app/ && $18 == "UP"' | wc -l; }
wait_up() {  # wait_up N: until N appservers pass haproxy's rpc.ping check
  for _ in $(seq 1 200); do [ "$(servers_up)" -ge "$1" ] && return 0; sleep 0.1; done
  fail "haproxy não viu $1 appservers no ar"
}
wait_up 3
say "haproxy em 127.0.0.1:$lb_port, appservers em ${app_ports[*]} (verificação rpc.ping no ar)"

today=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1899, 12, 30)).days)')
export FIRST_DAY=$((today - 6)) LAST_DAY=$today

run_wrk() {  # run_wrk LABEL SECONDS: prints the RESULT line
  LABEL=$1 taskset -c "$cpu_wrk" wrk -t "$wrk_threads" -c "$connections" -d "${2}s" --latency \
    -s bench/wrk/scale_out.lua "http://127.0.0.1:$lb_port/" >"$dir/wrk-$1.txt" 2>&1 || true
  grep '^RESULT' "$dir/wrk-$1.txt" || { cat "$dir/wrk-$1.txt" >&2; fail "wrk $1"; }
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }
failed_replies() {
  local r=$1
  echo $(($(field non_200 "$r") + $(field not_ok "$r") + $(field socket_connect "$r") + $(field socket_read "$r") +
    $(field socket_write "$r") + $(field socket_timeout "$r")))
}

# --- 1. one versus three appservers -------------------------------------------
say "comparação: $rounds rodadas de ${compare_seconds} s com 1 e com 3 appservers, alternadas"
ratios=()
for round in $(seq 1 "$rounds"); do
  haproxy_command "disable server appservers/app2" >/dev/null
  haproxy_command "disable server appservers/app3" >/dev/null
  one=$(run_wrk "um-$round" "$compare_seconds")
  haproxy_command "enable server appservers/app2" >/dev/null
  haproxy_command "enable server appservers/app3" >/dev/null
  wait_up 3
  three=$(run_wrk "tres-$round" "$compare_seconds")
  ratio=$(python3 -c "print(f'{$(field rps "$three") / $(field rps "$one"):.2f}')")
  ratios+=("$ratio")
  say "rodada $round: 1 appserver $(field rps "$one") req/s (p50 $(field p50_ms "$one") ms, p99 $(field p99_ms "$one") ms," \
      "falhas $(failed_replies "$one")); 3 appservers $(field rps "$three") req/s (p50 $(field p50_ms "$three") ms," \
      "p99 $(field p99_ms "$three") ms, falhas $(failed_replies "$three")); razão $ratio"
done
say "razão 3/1 appservers: $(python3 -c "import statistics, sys; r = [float(x) for x in sys.argv[1:]]; \
print(f'mediana {statistics.median(r):.2f} (mín {min(r):.2f}, máx {max(r):.2f})')" "${ratios[@]}")"

sessions() { sql "$1" "SELECT count(*) || ' (' || count(*) FILTER (WHERE s.ssl) || ' com TLS)' FROM pg_stat_activity a
  JOIN pg_stat_ssl s USING (pid) WHERE a.datname = 'gerencia'"; }
say "sessões dos appservers: $(sessions "$pg_standby") no standby, $(sessions "$pg_primary") no primário"

# --- 2. 60 s of load with an appserver killed and the standby restarted ----------
say "carga: wrk $connections conexões por ${duration} s; a cada $((duration / 6)) s: SIGKILL no appserver 2," \
    "ele volta, o standby reinicia"
step=$((duration / 6))
run_wrk carga "$duration" >"$dir/carga.result" &
load=$!
sleep "$step"
kill -KILL "${app_pid[1]}"
say "appserver 2 (porta ${app_ports[1]}) morto com SIGKILL"
sleep "$step"
start_appserver 1
say "appserver 2 de volta na porta ${app_ports[1]}"
sleep "$step"
as_postgres taskset -c "$cpu_pg" "$pg_bin/pg_ctl" -D "$dir/standby" -l "$dir/standby.log" -m fast -w restart \
  -o "$(pg_options "$pg_standby")" >/dev/null
say "standby reiniciado"
wait "$load" || fail "wrk com falhas"
loaded=$(cat "$dir/carga.result")
say "replicação depois: $(sql "$pg_primary" "SELECT application_name || ' ' || state FROM pg_stat_replication")"
say "sessões dos appservers depois: $(sessions "$pg_standby") no standby, $(sessions "$pg_primary") no primário"
say "appservers no ar para o haproxy: $(servers_up) de 3; haproxy repetiu $(haproxy_command "show stat" |
  awk -F, '$1 == "appservers" && $2 == "BACKEND" {print $16 " chamadas (" $17 " em outro appserver)"}')"

echo
echo "== resultado (escala $scale, $workers workers por appserver, GetAtividades 0001 de $FIRST_DAY a $LAST_DAY) =="
echo "carga com falhas: $(field rps "$loaded") req/s, p50 $(field p50_ms "$loaded") ms, p99 $(field p99_ms "$loaded") ms," \
     "$(field requests "$loaded") respostas, respostas com falha $(failed_replies "$loaded")" \
     "(HTTP não 200: $(field non_200 "$loaded"), erro JSON-RPC ou ok:false: $(field not_ok "$loaded")," \
     "conexões: connect $(field socket_connect "$loaded") read $(field socket_read "$loaded")" \
     "write $(field socket_write "$loaded") timeout $(field socket_timeout "$loaded"))"
echo "razões 3/1 appservers por rodada: ${ratios[*]}"
