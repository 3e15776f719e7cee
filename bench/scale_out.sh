#!/usr/bin/env bash
# The whole deployment of docs/deploy.md on this machine, on free loopback
# ports in a throw-away folder: a PostgreSQL primary and a streaming standby
# (pg_basebackup), three appservers, haproxy in front (deploy/haproxy/haproxy.cfg,
# TLS ended there with a throw-away certificate). Then, through haproxy, wrk
# with GetAtividades of branch 0001 over 7 days (48 rows, "small") and over
# LARGE_DAYS days (about 1,000 rows, a real branch move, "large"):
#   1. one versus three appservers, alternated round by round, for each reply
#      size (ROUNDS x COMPARE_SECONDS each), with the CPU each tier used per call;
#   2. both sizes at once for DURATION s while, one after another: an
#      appserver is killed with SIGKILL and started again, the standby is
#      restarted, a table is held by LOCK TABLE ... ACCESS EXCLUSIVE for
#      STALL_SECONDS (a schema change), and the third appserver is cut off
#      from the database (an nftables rule drops its packets) for CUT_SECONDS.
# Prints requests/s, p50/p99, the failed replies (HTTP status other than 200,
# JSON-RPC errors and ok:false envelopes, broken connections, no reply within
# the host's 15 s), haproxy's health-check transitions per appserver, and how
# long the cut-off appserver took to leave the rotation and to come back.
# Run by hand, as root (the cut needs nftables) or as a user that may run
# PostgreSQL's binaries (then without the cut):
#   bench/scale_out.sh [build-dir]
# Environment: SCALE (demo rows per day, 1), DURATION (s, 64), CONNECTIONS (256),
# ROUNDS (2), COMPARE_SECONDS (8), WORKERS (appserver workers, 6), LARGE_DAYS
# (145), STALL_SECONDS (8), CUT_SECONDS (8), TLS (1: wrk through haproxy's TLS bind).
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
duration=${DURATION:-64}
connections=${CONNECTIONS:-256}
rounds=${ROUNDS:-2}
compare_seconds=${COMPARE_SECONDS:-8}
workers=${WORKERS:-6}
large_days=${LARGE_DAYS:-145}
stall_seconds=${STALL_SECONDS:-8}
cut_seconds=${CUT_SECONDS:-8}
tls=${TLS:-1}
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
cut_table="scale_out_$$"
cleanup() {
  nft delete table inet "$cut_table" 2>/dev/null || true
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
# Both listen on 127.0.0.1 and 127.0.0.2: the third appserver reaches them by
# the second address, so that one nftables rule can cut it alone off.
pg_primary=$(free_port) pg_standby=$(free_port)
CERT_HOSTS=127.0.0.2 scripts/throwaway-ca.sh "$dir/tls" db >/dev/null
chmod 755 "$dir/tls"
chmod 644 "$dir/tls/ca.crt"
[ "$(id -u)" -eq 0 ] && chown -R postgres: "$dir/tls"
tls="sslmode=verify-full&sslrootcert=$dir/tls/ca.crt"
pg_options() {  # pg_options PORT
  echo "-p $1 -k $dir -c listen_addresses=127.0.0.1,127.0.0.2 -c ssl=on -c ssl_cert_file=$dir/tls/db.crt -c ssl_key_file=$dir/tls/db.key"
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
hostssl  all         all  127.0.0.2/32  trust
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
reads_at() {  # reads_at ADDRESS: the multi-host location, standby first
  echo "postgresql://postgres@$1:$pg_standby,$1:$pg_primary/gerencia?target_session_attrs=prefer-standby&$tls"
}
for _ in $(seq 1 100); do
  [ "$(sql "$pg_primary" "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'")" = 1 ] && break
  sleep 0.1
done
[ "$(sql "$pg_standby" "SELECT pg_is_in_recovery()")" = t ] || fail "o standby não está em recuperação"
say "replicação: $(sql "$pg_primary" "SELECT r.application_name || ' ' || r.state || ', TLS ' || COALESCE(s.version, 'não')
  FROM pg_stat_replication r JOIN pg_stat_ssl s USING (pid)")"

# --- three appservers and haproxy ---------------------------------------------
app_ports=("$(free_port)" "$(free_port)" "$(free_port)")
app_db_address=(127.0.0.1 127.0.0.1 127.0.0.2)
start_appserver() {  # start_appserver INDEX: same port at every start
  local i=$1
  rm -f "$dir/app$i.port"
  taskset -c "${cpu_app[$i]}" "$build/bin/appserver" --insecure --listen "127.0.0.1:${app_ports[$i]}" \
    --port-file "$dir/app$i.port" --database "$(reads_at "${app_db_address[$i]}")" --workers "$workers" \
    --trusted-proxy 127.0.0.1 2>>"$dir/app$i.log" &
  app_pid[$i]=$!
  pids+=("${app_pid[$i]}")
  for _ in $(seq 1 300); do [ -s "$dir/app$i.port" ] && return 0; sleep 0.05; done
  cat "$dir/app$i.log" >&2
  fail "appserver $i não escutou"
}
app_pid=()
for i in 0 1 2; do start_appserver "$i"; done

lb_port=$(free_port) tls_port=$(free_port)
scripts/throwaway-ca.sh "$dir/tls" gerencia >/dev/null
cat "$dir/tls/gerencia.crt" "$dir/tls/ca.crt" "$dir/tls/gerencia.key" >"$dir/tls/gerencia.pem"
# The deployment's configuration with this run's ports and certificate; no
# request log, no user switch, the admin socket in the throw-away folder, a
# connection limit within this shell's open-file limit (haproxy needs two per
# connection), and the per-source limits raised: all of wrk is one source.
maxconn=$(( $(ulimit -Hn) / 2 - 100 ))
[ "$maxconn" -lt 20000 ] || maxconn=20000
sed -e "s|maxconn 20000|maxconn $maxconn|" \
    -e "s|bind :8443 ssl crt /etc/haproxy/certs/gerencia.pem|bind 127.0.0.1:$tls_port ssl crt $dir/tls/gerencia.pem|" \
    -e "s|127.0.0.1:8211|127.0.0.1:$lb_port|" \
    -e "s|127.0.0.1:8301|127.0.0.1:${app_ports[0]}|" \
    -e "s|127.0.0.1:8302|127.0.0.1:${app_ports[1]}|" \
    -e "s|127.0.0.1:8303|127.0.0.1:${app_ports[2]}|" \
    -e "s|maxconn 8$|maxconn $workers|" \
    -e "s|sc0_conn_cur gt 50|sc0_conn_cur gt 100000|;s|sc0_conn_rate gt 200|sc0_conn_rate gt 100000|" \
    -e "s|sc0_http_req_rate gt 1000|sc0_http_req_rate gt 100000000|" \
    -e "s|/run/haproxy/admin.sock|$dir/haproxy.sock|" \
    -e '/^    log /d;/^    option httplog/d;/^    user /d;/^    group /d' \
    deploy/haproxy/haproxy.cfg >"$dir/haproxy.cfg"
haproxy -c -q -f "$dir/haproxy.cfg" || fail "configuração do haproxy inválida"
taskset -c "$cpu_haproxy" haproxy -W -f "$dir/haproxy.cfg" 2>"$dir/haproxy.log" &
haproxy_pid=$!
pids+=("$haproxy_pid")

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
server_status() { haproxy_command "show stat" 2>/dev/null | awk -F, -v s="$1" '$1 == "appservers" && $2 == s {print $18}'; }
# UP-to-DOWN transitions of each appserver's health check so far: "app1=0 app2=1 app3=0".
check_downs() {
  haproxy_command "show stat" 2>/dev/null |
    awk -F, '$1 == "appservers" && $2 ~ /^app/ {printf "%s%s=%s", sep, $2, $23; sep=" "}'
}
wait_up() {  # wait_up N: until N appservers pass haproxy's readiness check
  for _ in $(seq 1 200); do [ "$(servers_up)" -ge "$1" ] && return 0; sleep 0.1; done
  fail "haproxy não viu $1 appservers no ar"
}
wait_up 3
if [ "$tls" = 1 ]; then
  url="https://127.0.0.1:$tls_port/"
else
  url="http://127.0.0.1:$lb_port/"
fi
say "haproxy em $url, appservers em ${app_ports[*]} (verificação GET /health/ready no ar)"

today=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1899, 12, 30)).days)')
first_small=$((today - 6)) first_large=$((today - large_days + 1))
reply_size() {  # reply_size FIRST_DAY: "ROWS linhas, BYTES bytes" of one reply
  python3 - "$lb_port" "$1" "$today" <<'PY'
import http.client, json, sys
port, first, last = sys.argv[1:4]
ref = lambda v: {"$ref": v}
body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "GetAtividades",
                   "params": ["0001", ref({"$date": int(first)}), ref({"$date": int(last)})] + [ref("T")] * 6})
c = http.client.HTTPConnection("127.0.0.1", int(port))
c.request("POST", "/KPU51200.rdmGerenciaProcessoUnidade", body, {"Content-Type": "application/json"})
reply = c.getresponse().read()
rows = json.loads(reply)["result"]["return"]["data"][0]["rows"]
print(f"{len(rows)} linhas, {len(reply)} bytes")
PY
}
say "respostas: pequena (7 dias) $(reply_size "$first_small"); grande ($large_days dias) $(reply_size "$first_large")"

run_wrk() {  # run_wrk LABEL SECONDS FIRST_DAY CONNECTIONS: prints the RESULT line
  LABEL=$1 FIRST_DAY=$3 LAST_DAY=$today taskset -c "$cpu_wrk" wrk -t "$wrk_threads" -c "$4" -d "${2}s" \
    --timeout 15s --latency -s bench/wrk/scale_out.lua "$url" >"$dir/wrk-$1.txt" 2>&1 || true
  grep '^RESULT' "$dir/wrk-$1.txt" || { cat "$dir/wrk-$1.txt" >&2; fail "wrk $1"; }
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }
failed_replies() {
  local r=$1
  echo $(($(field non_200 "$r") + $(field not_ok "$r") + $(field socket_connect "$r") + $(field socket_read "$r") +
    $(field socket_write "$r") + $(field socket_timeout "$r")))
}

# CPU seconds (user + system) of each tier so far: the processes and all their
# descendants (PostgreSQL's backends, haproxy's worker).
postmaster() { head -1 "$dir/$1/postmaster.pid"; }
tier_cpu() {
  python3 - "$(postmaster primary) $(postmaster standby)" "${app_pid[*]}" "$haproxy_pid" <<'PY'
import os, sys
ticks = os.sysconf("SC_CLK_TCK")
parent, cpu = {}, {}
for name in os.listdir("/proc"):
    if not name.isdigit():
        continue
    try:
        fields = open(f"/proc/{name}/stat").read().rsplit(")", 1)[1].split()
    except OSError:
        continue
    parent[int(name)] = int(fields[1])
    cpu[int(name)] = (int(fields[11]) + int(fields[12])) / ticks
def tree(roots):
    roots = {int(r) for r in roots.split()}
    total = 0.0
    for pid in cpu:
        p = pid
        while p > 1 and p not in roots:
            p = parent.get(p, 0)
        if p in roots:
            total += cpu[pid]
    return total
print(" ".join(f"{tree(r):.2f}" for r in sys.argv[1:4]))
PY
}
# "PostgreSQL P s, appservers A s, haproxy H s (por chamada: p, a, h ms)" between two tier_cpu readings.
cpu_between() {  # cpu_between BEFORE AFTER REQUESTS
  python3 - "$1" "$2" "$3" <<'PY'
import sys
before, after = [list(map(float, a.split())) for a in sys.argv[1:3]]
calls = max(int(sys.argv[3]), 1)
d = [b - a for a, b in zip(before, after)]
print(f"CPU PostgreSQL {d[0]:.1f} s, appservers {d[1]:.1f} s, haproxy {d[2]:.1f} s "
      f"(por chamada {d[0] / calls * 1000:.2f} / {d[1] / calls * 1000:.2f} / {d[2] / calls * 1000:.2f} ms)")
PY
}

# --- 1. one versus three appservers, for each reply size -----------------------------
say "comparação: $rounds rodadas de ${compare_seconds} s com 1 e com 3 appservers, alternadas, por tamanho de resposta"
declare -A ratios
for size in small large; do
  first=$first_small
  [ "$size" = large ] && first=$first_large
  ratios[$size]=""
  for round in $(seq 1 "$rounds"); do
    haproxy_command "disable server appservers/app2" >/dev/null
    haproxy_command "disable server appservers/app3" >/dev/null
    before=$(tier_cpu)
    one=$(run_wrk "um-$size-$round" "$compare_seconds" "$first" "$connections")
    cpu_one=$(cpu_between "$before" "$(tier_cpu)" "$(field requests "$one")")
    haproxy_command "enable server appservers/app2" >/dev/null
    haproxy_command "enable server appservers/app3" >/dev/null
    wait_up 3
    before=$(tier_cpu)
    three=$(run_wrk "tres-$size-$round" "$compare_seconds" "$first" "$connections")
    cpu_three=$(cpu_between "$before" "$(tier_cpu)" "$(field requests "$three")")
    ratio=$(python3 -c "print(f'{$(field rps "$three") / $(field rps "$one"):.2f}')")
    ratios[$size]="${ratios[$size]} $ratio"
    say "$size rodada $round: 1 appserver $(field rps "$one") req/s (p50 $(field p50_ms "$one") ms," \
        "p99 $(field p99_ms "$one") ms, falhas $(failed_replies "$one"), $(($(field bytes "$one") / $(field requests "$one"))) B/chamada; $cpu_one)"
    say "$size rodada $round: 3 appservers $(field rps "$three") req/s (p50 $(field p50_ms "$three") ms," \
        "p99 $(field p99_ms "$three") ms, falhas $(failed_replies "$three"); $cpu_three); razão $ratio"
  done
  # shellcheck disable=SC2086
  say "$size: razão 3/1 appservers $(python3 -c "import statistics, sys; r = [float(x) for x in sys.argv[1:]]; \
print(f'mediana {statistics.median(r):.2f} (mín {min(r):.2f}, máx {max(r):.2f})')" ${ratios[$size]})"
done
say "CPUs dadas a cada camada: wrk $cpu_wrk, haproxy $cpu_haproxy, PostgreSQL $cpu_pg, appservers ${cpu_app[*]}"

sessions() { sql "$1" "SELECT count(*) || ' (' || count(*) FILTER (WHERE s.ssl) || ' com TLS)' FROM pg_stat_activity a
  JOIN pg_stat_ssl s USING (pid) WHERE a.datname = 'gerencia'"; }
say "sessões dos appservers: $(sessions "$pg_standby") no standby, $(sessions "$pg_primary") no primário"

# --- 2. both sizes under faults, one after another ------------------------------
step=$((duration / 8))
say "carga: wrk $((connections * 3 / 4)) conexões pequenas e $((connections / 4)) grandes por ${duration} s;" \
    "a cada $step s: SIGKILL no appserver 2, ele volta, o standby reinicia, LOCK TABLE por ${stall_seconds} s," \
    "appserver 3 isolado do banco por ${cut_seconds} s"
downs_before=$(check_downs)
load_started=$(date +%s)
at() { echo $(($(date +%s) - load_started)); }
run_wrk carga-pequena "$duration" "$first_small" $((connections * 3 / 4)) >"$dir/carga-pequena.result" &
load_small=$!
run_wrk carga-grande "$duration" "$first_large" $((connections / 4)) >"$dir/carga-grande.result" &
load_large=$!
sleep "$step"
kill -KILL "${app_pid[1]}"
say "appserver 2 (porta ${app_ports[1]}) morto com SIGKILL (t=$(at) s)"
sleep "$step"
start_appserver 1
say "appserver 2 de volta na porta ${app_ports[1]} (t=$(at) s)"
sleep "$step"
as_postgres taskset -c "$cpu_pg" "$pg_bin/pg_ctl" -D "$dir/standby" -l "$dir/standby.log" -m fast -w restart \
  -o "$(pg_options "$pg_standby")" >/dev/null
say "standby reiniciado (t=$(at) s)"
sleep "$step"
downs_stall=$(check_downs)
say "LOCK TABLE logativfilial (t=$(at) s)"
# The lock is taken on the primary and replayed on the standby, as a schema change would be.
as_postgres "$pg_bin/psql" -X -q -h 127.0.0.1 -p "$pg_primary" -U postgres -d gerencia \
  -c "BEGIN; LOCK TABLE logativfilial IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep($stall_seconds); COMMIT;" >/dev/null
say "LOCK TABLE logativfilial por ${stall_seconds} s: verificações antes $downs_stall, depois $(check_downs)"
sleep "$step"
if [ "$(id -u)" -eq 0 ] && command -v nft >/dev/null; then
  ports="{ $pg_primary, $pg_standby }"
  nft add table inet "$cut_table"
  nft add chain inet "$cut_table" out '{ type filter hook output priority 0; }'
  nft add rule inet "$cut_table" out ip daddr 127.0.0.2 tcp dport "$ports" drop
  nft add rule inet "$cut_table" out ip saddr 127.0.0.2 tcp sport "$ports" drop
  cut_at=$(date +%s.%N)
  say "appserver 3 isolado do banco (t=$(at) s)"
  out_after=""
  while python3 -c "import sys, time; sys.exit(time.time() - $cut_at >= $cut_seconds)"; do
    [ -z "$out_after" ] && [ "$(server_status app3)" != UP ] &&
      out_after=$(python3 -c "import time; print(f'{time.time() - $cut_at:.1f}')")
    sleep 0.2
  done
  nft delete table inet "$cut_table"
  restored_at=$(date +%s.%N)
  back_after=""
  for _ in $(seq 1 150); do
    [ "$(server_status app3)" = UP ] && { back_after=$(python3 -c "import time; print(f'{time.time() - $restored_at:.1f}')"); break; }
    sleep 0.2
  done
  say "appserver 3 isolado do banco por ${cut_seconds} s: fora da rotação após ${out_after:-nunca} s," \
      "de volta ${back_after:-não voltou em 30} s após o fim do corte"
else
  say "corte do appserver 3 pulado: precisa de root e nft"
fi
wait "$load_small" || fail "wrk com falhas"
wait "$load_large" || fail "wrk com falhas"
small=$(cat "$dir/carga-pequena.result")
large=$(cat "$dir/carga-grande.result")
say "replicação depois: $(sql "$pg_primary" "SELECT application_name || ' ' || state FROM pg_stat_replication")"
say "sessões dos appservers depois: $(sessions "$pg_standby") no standby, $(sessions "$pg_primary") no primário"
say "appservers no ar para o haproxy: $(servers_up) de 3; haproxy repetiu $(haproxy_command "show stat" |
  awk -F, '$1 == "appservers" && $2 == "BACKEND" {print $16 " chamadas (" $17 " em outro appserver)"}')"

describe() {  # describe RESULT
  echo "$(field rps "$1") req/s, p50 $(field p50_ms "$1") ms, p99 $(field p99_ms "$1") ms, máx $(field max_ms "$1") ms," \
       "$(field requests "$1") respostas, com falha $(failed_replies "$1")" \
       "(HTTP não 200: $(field non_200 "$1"), erro JSON-RPC ou ok:false: $(field not_ok "$1")," \
       "conexões: connect $(field socket_connect "$1") read $(field socket_read "$1")" \
       "write $(field socket_write "$1") timeout $(field socket_timeout "$1"))$(failure_times "$1")"
}
failure_times() {  # the statuses other than 200 and when, in seconds since the load began
  [ "$(field non_200 "$1")" = 0 ] && return
  echo "; status $(field statuses "$1") de $(($(field failures_from "$1") - load_started)) a"        "$(($(field failures_to "$1") - load_started)) s"
}
echo
echo "== resultado (escala $scale, $workers workers por appserver, GetAtividades 0001, TLS=$tls) =="
echo "carga pequena: $(describe "$small")"
echo "carga grande: $(describe "$large")"
echo "transições UP→DOWN das verificações: antes da carga $downs_before, depois $(check_downs)"
echo "razões 3/1 appservers por rodada: pequena${ratios[small]}; grande${ratios[large]}"
