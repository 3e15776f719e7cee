#!/usr/bin/env bash
# Automatic failover on this machine, on free loopback ports in a throw-away
# folder: etcd, two PostgreSQL nodes managed by Patroni (a primary and a
# streaming standby, TLS with a throw-away CA, hostssl only), and two
# appservers reaching them through libpq's multi-host location with
# sslmode=verify-full:
#   A  target_session_attrs=read-write   (follows the primary, as a writer must)
#   B  target_session_attrs=prefer-standby&load_balance_hosts=random  (the documented read location)
# Under wrk load on both, the primary node is killed (SIGKILL to its Patroni
# and its postmaster: the machine is gone); Patroni promotes the standby once
# the leader key expires; the old node is started again and Patroni rewinds it
# (pg_rewind) and makes it a standby of the new primary. Prints the failed
# replies of each appserver during the kill and after the promotion (goal 0),
# the seconds without a writable primary, and the nodes' roles at the end.
# The appservers run with --insecure: this run is not about sign-in.
# Run by hand, as root (PostgreSQL and Patroni run as postgres):
#   deploy/scripts/failover.sh [build-dir]
# Environment: SCALE (demo rows per day, 1), CONNECTIONS (64 per appserver),
# AFTER_SECONDS (load after the promotion, 30), WORKERS (4), TTL (Patroni's
# leader key, 10 s: about the time without a primary), LIFETIME (appserver B's
# --db-session-lifetime, 10 s, so that its sessions move back to the old node
# once it is a standby again within the run).
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=deploy/scripts/common.sh
. deploy/scripts/common.sh
build=${1:-build}
scale=${SCALE:-1}
connections=${CONNECTIONS:-64}
after_seconds=${AFTER_SECONDS:-30}
workers=${WORKERS:-4}
ttl=${TTL:-10}
lifetime=${LIFETIME:-10}
pg_bin=${PG_BIN:-/usr/lib/postgresql/15/bin}

[ "$(id -u)" -eq 0 ] || fail "rode como root (PostgreSQL e Patroni rodam como o usuário postgres)"

# Patroni and etcd only this script uses: it installs them itself.
need=()
for p in patroni python3-etcd etcd-server etcd-client; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  say "instalando ${need[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
for tool in wrk python3 curl "$pg_bin/initdb" "$pg_bin/pg_rewind" "$pg_bin/psql" etcd patroni; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || fail "falta $tool"
done
[ -x "$build/bin/appserver" ] || fail "$build/bin/appserver não existe: compile antes (scripts/build.sh)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/failover.XXXXXX")
chmod 755 "$dir"
chown postgres: "$dir"

pids=()
node_pid=()
cleanup() {
  for pid in "${pids[@]}" "${node_pid[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}" "${node_pid[@]}"; do wait "$pid" 2>/dev/null || true; done
  for n in 1 2; do
    [ -f "$dir/node$n/data/postmaster.pid" ] &&
      runuser -u postgres -- "$pg_bin/pg_ctl" -D "$dir/node$n/data" -m immediate -w stop >/dev/null 2>&1
  done
  [ -n "${KEEP:-}" ] && { echo "pasta mantida: $dir"; return; }
  rm -rf "$dir"
}
trap cleanup EXIT

# --- TLS: a throw-away CA and one certificate for the nodes (127.0.0.1) ------
scripts/throwaway-ca.sh "$dir/tls" db >/dev/null
chown -R postgres: "$dir/tls"
chmod 600 "$dir/tls/db.key"
chmod 644 "$dir/tls/ca.crt"
chmod 755 "$dir/tls"

# --- etcd ----------------------------------------------------------------------
etcd_client=$(free_port) etcd_peer=$(free_port)
etcd --name e1 --data-dir "$dir/etcd" --listen-client-urls "http://127.0.0.1:$etcd_client" \
  --advertise-client-urls "http://127.0.0.1:$etcd_client" --listen-peer-urls "http://127.0.0.1:$etcd_peer" \
  --initial-advertise-peer-urls "http://127.0.0.1:$etcd_peer" --initial-cluster "e1=http://127.0.0.1:$etcd_peer" \
  --enable-v2=true >"$dir/etcd.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do curl -fs "http://127.0.0.1:$etcd_client/health" >/dev/null && break; sleep 0.1; done
curl -fs "http://127.0.0.1:$etcd_client/health" >/dev/null || { cat "$dir/etcd.log" >&2; fail "etcd"; }
say "etcd em 127.0.0.1:$etcd_client"

# --- two Patroni nodes -----------------------------------------------------------
pg_port=("" "$(free_port)" "$(free_port)")
rest_port=("" "$(free_port)" "$(free_port)")
for n in 1 2; do
  mkdir -p "$dir/node$n"
  cat >"$dir/node$n/patroni.yml" <<YAML
scope: gerencia
name: node$n
restapi:
  listen: 127.0.0.1:${rest_port[$n]}
  connect_address: 127.0.0.1:${rest_port[$n]}
etcd3:
  hosts: 127.0.0.1:$etcd_client
bootstrap:
  dcs:
    ttl: $ttl
    loop_wait: 1
    retry_timeout: $((ttl / 2))
    maximum_lag_on_failover: 1048576
    postgresql:
      use_pg_rewind: true
      use_slots: true
      parameters:
        wal_level: replica
        wal_log_hints: "on"
        hot_standby: "on"
        max_wal_senders: 10
        max_replication_slots: 10
        max_connections: 100
        ssl: "on"
        ssl_cert_file: $dir/tls/db.crt
        ssl_key_file: $dir/tls/db.key
  initdb:
    - encoding: UTF8
    - locale: C
    - auth-local: trust
    - auth-host: trust
  pg_hba:
    - local all all trust
    - hostssl all all 127.0.0.1/32 trust
    - hostssl replication all 127.0.0.1/32 trust
postgresql:
  listen: 127.0.0.1:${pg_port[$n]}
  connect_address: 127.0.0.1:${pg_port[$n]}
  data_dir: $dir/node$n/data
  bin_dir: $pg_bin
  pgpass: $dir/node$n/pgpass
  basebackup:
    - checkpoint: fast
  authentication:
    superuser:
      username: postgres
      sslmode: verify-full
      sslrootcert: $dir/tls/ca.crt
    replication:
      username: postgres
      sslmode: verify-full
      sslrootcert: $dir/tls/ca.crt
    rewind:
      username: postgres
      sslmode: verify-full
      sslrootcert: $dir/tls/ca.crt
  parameters:
    unix_socket_directories: $dir
YAML
done
chown -R postgres: "$dir"

start_node() {  # start_node N: Patroni as postgres, exec'd (its pid is the one to kill)
  HOME=/var/lib/postgresql setpriv --reuid=postgres --regid=postgres --init-groups \
    patroni "$dir/node$1/patroni.yml" >>"$dir/node$1/patroni.log" 2>&1 &
  node_pid[$1]=$!
}
role_of() {  # role_of N: primary, replica or down, from Patroni's REST API
  curl -s -m 1 "http://127.0.0.1:${rest_port[$1]}/patroni" 2>/dev/null |
    python3 -c 'import json, sys
try:
    d = json.load(sys.stdin); print(d.get("role", "?") + ("" if d.get("state") == "running" else "/" + d.get("state", "?")))
except Exception:
    print("down")'
}
wait_role() {  # wait_role N ROLE-PATTERN SECONDS
  for _ in $(seq 1 $(($3 * 10))); do [[ "$(role_of "$1")" =~ ^($2)$ ]] && return 0; sleep 0.1; done
  tail -n 30 "$dir/node$1/patroni.log" >&2
  fail "node$1 não ficou $2 em $3 s (está $(role_of "$1"))"
}
sql() { runuser -u postgres -- "$pg_bin/psql" -X -A -t -h "$dir" -p "${pg_port[$1]}" -U postgres -d "${3:-postgres}" -c "$2"; }

start_node 1
# Patroni 3.0 calls the primary "master", later releases "primary".
wait_role 1 'master|primary' 60
primary_role=$(role_of 1)
say "node1 $primary_role (PostgreSQL em ${pg_port[1]}, REST em ${rest_port[1]})"
sql 1 "CREATE DATABASE gerencia" >/dev/null

hosts="127.0.0.1:${pg_port[1]},127.0.0.1:${pg_port[2]}"
tls="sslmode=verify-full&sslrootcert=$dir/tls/ca.crt"
writer="postgresql://postgres@$hosts/gerencia?target_session_attrs=read-write&$tls"
reader="postgresql://postgres@$hosts/gerencia?target_session_attrs=prefer-standby&load_balance_hosts=random&$tls"

say "esquema e dados de demonstração (escala $scale) no primário"
demo_data "$writer" "$scale"

start_node 2
wait_role 2 replica 120
for _ in $(seq 1 100); do
  [ "$(sql 1 "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" 2>/dev/null)" = 1 ] && break
  sleep 0.1
done
say "node2 replica; replicação: $(sql 1 "SELECT r.application_name || ' ' || r.state || ', TLS ' || s.version
  FROM pg_stat_replication r JOIN pg_stat_ssl s USING (pid)")"

# The schema command always reaches the primary: through the read location
# (standby first) it lands there, and with the standby alone it is refused.
upgrade_log=$("$build/bin/appserver" --upgrade-schema --database "$reader" 2>&1) || fail "--upgrade-schema: $upgrade_log"
say "--upgrade-schema pela localização de leitura: ${upgrade_log#* }"
status=0
upgrade_log=$("$build/bin/appserver" --upgrade-schema \
  --database "postgresql://postgres@127.0.0.1:${pg_port[2]}/gerencia?$tls" 2>&1) || status=$?
say "--upgrade-schema só com o standby: status $status, ${upgrade_log#* }"
[ "$status" -ne 0 ] || fail "--upgrade-schema não pode passar por um standby"

# --- two appservers ----------------------------------------------------------------
app_port=("$(free_port)" "$(free_port)")
locations=("$writer" "$reader")
lifetimes=(300 "$lifetime")
for i in 0 1; do
  "$build/bin/appserver" --insecure --listen "127.0.0.1:${app_port[$i]}" --port-file "$dir/app$i.port" \
    --database "${locations[$i]}" --workers "$workers" --db-session-lifetime "${lifetimes[$i]}" 2>"$dir/app$i.log" &
  pids+=($!)
  for _ in $(seq 1 300); do [ -s "$dir/app$i.port" ] && break; sleep 0.05; done
  [ -s "$dir/app$i.port" ] || { cat "$dir/app$i.log" >&2; fail "appserver $i não escutou"; }
done
ssl_sessions() { sql "$1" "SELECT count(*) || ' (' || count(*) FILTER (WHERE s.ssl) || ' com TLS)' FROM pg_stat_activity a
  JOIN pg_stat_ssl s USING (pid) WHERE a.datname = 'gerencia' AND a.application_name = 'appserver'"; }
say "appservers: A (read-write) em ${app_port[0]}, B (prefer-standby) em ${app_port[1]};" \
    "sessões: node1 $(ssl_sessions 1), node2 $(ssl_sessions 2)"

today=$(python3 -c 'import datetime; print((datetime.date.today() - datetime.date(1899, 12, 30)).days)')
export FIRST_DAY=$((today - 6)) LAST_DAY=$today
run_wrk() {  # run_wrk LABEL APP SECONDS: prints the RESULT line
  LABEL=$1 wrk -t 2 -c "$connections" -d "${3}s" -s bench/wrk/scale_out.lua "http://127.0.0.1:${app_port[$2]}/" \
    >"$dir/wrk-$1.txt" 2>&1 || true
  grep '^RESULT' "$dir/wrk-$1.txt" || { cat "$dir/wrk-$1.txt" >&2; fail "wrk $1"; }
}
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }
failed() {
  echo $(($(field non_200 "$1") + $(field not_ok "$1") + $(field socket_connect "$1") + $(field socket_read "$1") +
    $(field socket_write "$1") + $(field socket_timeout "$1")))
}

# A writable primary, as a writer's session would find it: libpq over both
# nodes with target_session_attrs=read-write, every 100 ms; prints the first
# and last moment without one (epoch seconds).
probe() {
  python3 - "$dir" "${pg_port[1]}" "${pg_port[2]}" "$dir/tls/ca.crt" "$pg_bin/psql" <<'PY' &
import subprocess, sys, time
folder, p1, p2, ca, psql = sys.argv[1:]
conninfo = (f"host=127.0.0.1,127.0.0.1 port={p1},{p2} dbname=postgres user=postgres connect_timeout=1 "
            f"target_session_attrs=read-write sslmode=verify-full sslrootcert={ca}")
first = last = None
stop = time.time() + 120
with open(f"{folder}/probe.log", "w") as log:
    while time.time() < stop:
        t = time.time()
        ok = subprocess.run(["runuser", "-u", "postgres", "--", psql, "-X", "-A", "-t", "-c", "SELECT 1", conninfo],
                            capture_output=True).returncode == 0
        if not ok:
            first = first or t
            last = t
        elif first is not None:
            break
        log.write(f"{t:.3f} {'ok' if ok else 'sem primário'}\n")
        time.sleep(max(0, 0.1 - (time.time() - t)))
with open(f"{folder}/probe.result", "w") as out:
    out.write(f"{first or 0} {last or 0} {time.time()}\n")
PY
  probe_pid=$!
}

# --- the kill ------------------------------------------------------------------------
kill_phase=$((ttl + 15))
say "carga: wrk ${connections} conexões em cada appserver por ${kill_phase} s; o nó primário morre aos 3 s"
run_wrk kill-A 0 "$kill_phase" >"$dir/kill-A.result" &
load_a=$!
run_wrk kill-B 1 "$kill_phase" >"$dir/kill-B.result" &
load_b=$!
sleep 3
probe
postmaster=$(head -1 "$dir/node1/data/postmaster.pid")
kill_at=$(date +%s.%N)
kill -KILL "${node_pid[1]}" "$postmaster"
wait "${node_pid[1]}" 2>/dev/null || true
say "node1 morto com SIGKILL (Patroni ${node_pid[1]}, postmaster $postmaster)"
wait_role 2 "$primary_role" $((ttl * 4))
promoted_at=$(date +%s.%N)
say "node2 promovido a $primary_role $(python3 -c "print(f'{$promoted_at - $kill_at:.1f}')") s depois da morte"
wait "$load_a" || true
wait "$load_b" || true
wait "$probe_pid" || true
read -r gap_first gap_last probe_end <"$dir/probe.result"

# --- after the promotion: the old node rejoins as a standby under load -------------
say "carga depois da promoção: ${after_seconds} s em cada appserver; node1 volta aos 5 s"
run_wrk after-A 0 "$after_seconds" >"$dir/after-A.result" &
load_a=$!
run_wrk after-B 1 "$after_seconds" >"$dir/after-B.result" &
load_b=$!
sleep 5
start_node 1
wait_role 1 replica 120
say "node1 de volta como replica ($(grep -c -i 'rewind' "$dir/node1/patroni.log" || true) linhas do log do Patroni citam pg_rewind)"
wait "$load_a" || true
wait "$load_b" || true
for _ in $(seq 1 100); do
  [ "$(sql 2 "SELECT count(*) FROM pg_stat_replication WHERE state = 'streaming'" 2>/dev/null)" = 1 ] && break
  sleep 0.1
done

echo
echo "== resultado (escala $scale, $workers workers por appserver, $connections conexões cada, TTL $ttl s) =="
for phase in kill after; do
  for app in A B; do
    r=$(cat "$dir/$phase-$app.result")
    echo "$phase $app: $(field requests "$r") respostas, $(failed "$r") com falha (HTTP não 200 $(field non_200 "$r")," \
         "ok:false ou erro $(field not_ok "$r"), conexões $(($(field socket_connect "$r") + $(field socket_read "$r") +
         $(field socket_write "$r") + $(field socket_timeout "$r")))), $(field rps "$r") req/s, p99 $(field p99_ms "$r") ms"
  done
done
# The failed calls of each appserver's log before and after the promotion
# (the wrk phases above straddle it).
failed_calls() {  # failed_calls LOG EPOCH: "BEFORE AFTER"
  python3 - "$1" "$2" <<'PY'
import datetime, re, sys
cut = float(sys.argv[2])
before = after = 0
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    m = re.match(r"(\S+)Z .* [0-9.]+ ms falha", line)
    if not m:
        continue
    t = datetime.datetime.fromisoformat(m.group(1)).replace(tzinfo=datetime.timezone.utc).timestamp()
    if t < cut:
        before += 1
    else:
        after += 1
print(before, after)
PY
}
for i in 0 1; do
  read -r before after < <(failed_calls "$dir/app$i.log" "$promoted_at")
  echo "appserver $([ "$i" = 0 ] && echo A || echo B): chamadas com falha antes da promoção $before," \
       "depois da promoção $after (do log do appserver)"
done
if [ "$gap_first" != 0 ]; then
  echo "sem primário gravável: de $(python3 -c "print(f'{$gap_first - $kill_at:.1f}')") s a" \
       "$(python3 -c "print(f'{$gap_last - $kill_at:.1f}')") s depois da morte:" \
       "$(python3 -c "print(f'{$gap_last - $gap_first + 0.1:.1f}')") s (sonda a cada 100 ms)"
else
  echo "sem primário gravável: a sonda não viu falta"
fi
echo "papéis no fim: node1 $(role_of 1), node2 $(role_of 2); replicação:" \
     "$(sql 2 "SELECT r.application_name || ' ' || r.state || ', TLS ' || s.version FROM pg_stat_replication r JOIN pg_stat_ssl s USING (pid)")"
echo "sessões dos appservers no fim: node1 $(ssl_sessions 1), node2 $(ssl_sessions 2)" \
     "(A segue o primário; as de B, com vida de $lifetime s, voltam ao standby)"
echo "linhas de pg_rewind no log do node1:"
grep -i -E 'rewind' "$dir/node1/patroni.log" | sed 's/^/  /' | tail -n 5
