#!/usr/bin/env bash
# Installs what is missing, builds what the demo needs (the host, the server and
# the module), creates the demo database if absent, starts the application
# server on loopback with sign-in, haproxy in front of it ending TLS on
# HOSTAPP_SERVER (default 127.0.0.1:8211), and opens the host with the
# management screen over https. The demo's folder (RUN_DEMO_DIR, default
# data/demo-acesso) gets a throw-away certificate authority and server
# certificate, a token key, and two users with fresh random passwords:
# "gerente" sees every branch, "operador" branch 0001; the ready line gives
# both, once. Everything stops when the host closes. Arguments go to the
# host; RUN_BUILD_DIR names the build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")"

database="${HOSTAPP_DATABASE:-sqlite:data/demo.sqlite}"
server="${HOSTAPP_SERVER:-127.0.0.1:8211}"
server="${server#https://}"
build="${RUN_BUILD_DIR:-build}"
demo="${RUN_DEMO_DIR:-data/demo-acesso}"
host="${server%:*}" port="${server##*:}"
listening() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }

# Another demo (or any program) on the port: a second server could not listen
# there, and the host would talk to the other one's.
if listening; then
  echo "A porta $port de $host já está em uso: outra demonstração (./run.sh) ou outro programa escuta nela." \
    "Feche-o, ou escolha outra porta: HOSTAPP_SERVER=$host:PORTA ./run.sh" >&2
  exit 1
fi

scripts/install-deps.sh
scripts/build.sh --target hostapp --target appserver --target KPU51200 "$build"
mkdir -p data

# Everything of the demo's access is made anew at each run: nothing here is a
# real secret, and nothing of an earlier run stays valid.
rm -rf "$demo"/{ca.crt,ca.key,ca.srl,server.crt,server.key,token.key,port,front}
scripts/throwaway-ca.sh "$demo" server
made=$("$build/bin/appserver" token-key "$demo/token.key" 2>&1) || { echo "$made" >&2; exit 1; }

# The server requires sign-in and listens on loopback only; TLS ends in front
# of it on the demo's address, as the deployment's haproxy does.
server_args=(--listen 127.0.0.1:0 --port-file "$demo/port" --database "$database" --token-key "$demo/token.key")
if [[ "$database" == sqlite:* ]] && [ ! -s "${database#sqlite:}" ]; then
  server_args+=(--init-demo)
fi
"$build/bin/appserver" "${server_args[@]}" &
server_pid=$!
front_pid=
stop() {
  [ -n "$front_pid" ] && kill -TERM "$front_pid" 2>/dev/null
  kill -TERM "$server_pid" 2>/dev/null
  wait 2>/dev/null || true
}
trap stop EXIT

for _ in $(seq 1 300); do
  [ -s "$demo/port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { echo "O servidor de aplicação não iniciou." >&2; exit 1; }
  sleep 0.1
done
[ -s "$demo/port" ] || { echo "O servidor de aplicação não iniciou em 30 s." >&2; exit 1; }
scripts/tls-front.sh "$demo/front" "$server" "127.0.0.1:$(cat "$demo/port")" "$demo/server.crt" "$demo/server.key" \
  2>"$demo/front.log" &
front_pid=$!
for _ in $(seq 1 100); do
  listening && break
  kill -0 "$front_pid" 2>/dev/null || { cat "$demo/front.log" >&2; echo "O TLS à frente do servidor não iniciou." >&2; exit 1; }
  sleep 0.1
done
listening || { echo "O TLS à frente do servidor não respondeu em $server em 10 s." >&2; exit 1; }

# A user of an earlier run keeps its name and gets a new password.
password() { openssl rand -base64 18 | tr -d '/+=' | cut -c1-16; }
demo_user() {
  local name=$1 secret=$2
  shift 2
  printf '%s\n' "$secret" | "$build/bin/appserver" user add "$name" --database "$database" >/dev/null 2>&1 ||
    printf '%s\n' "$secret" | "$build/bin/appserver" user passwd "$name" --database "$database" >/dev/null
  "$build/bin/appserver" user grant "$name" "$@" --database "$database" >/dev/null
}
manager_password=$(password) branch_password=$(password)
demo_user gerente "$manager_password" --all
demo_user operador "$branch_password" --branch 0001

launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Nenhuma tela encontrada; abrindo sob o Xvfb." >&2
  launcher=(xvfb-run -a)
fi
echo "Demonstração pronta: servidor de aplicação em https://$server (banco $database); entre como gerente" \
  "(senha $manager_password), que vê todas as filiais, ou operador (senha $branch_password), que vê a filial 0001;" \
  "abrindo a janela do host, que encerra tudo ao ser fechada."
"${launcher[@]}" "$build/bin/hostapp" --server "https://$server" --ca-file "$demo/ca.crt" --database "$database" \
  --open KPU51200 "$@"
