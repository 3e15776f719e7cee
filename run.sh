#!/usr/bin/env bash
# Installs what is missing, builds what the demo needs (the host, the server and
# the module), creates the demo database if absent, starts the application
# server on loopback with TLS and sign-in and opens the host with the
# management screen. The demo's folder (RUN_DEMO_DIR, default data/demo-acesso)
# gets a throw-away certificate authority and server certificate, a token key,
# and two users with fresh random passwords: "gerente" sees every branch,
# "operador" branch 0001; the ready line gives both, once. The server stops
# when the host closes. Arguments go to the host; RUN_BUILD_DIR names the
# build folder (default build/).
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
rm -f "$demo"/{ca.crt,ca.key,ca.srl,server.crt,server.key,token.key}
scripts/throwaway-ca.sh "$demo" server
made=$("$build/bin/appserver" token-key "$demo/token.key" 2>&1) || { echo "$made" >&2; exit 1; }

server_args=(--listen "$server" --database "$database" --tls-cert "$demo/server.crt" --tls-key "$demo/server.key"
  --token-key "$demo/token.key")
if [[ "$database" == sqlite:* ]] && [ ! -s "${database#sqlite:}" ]; then
  server_args+=(--init-demo)
fi
"$build/bin/appserver" "${server_args[@]}" &
server_pid=$!
trap 'kill -TERM "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT

for _ in $(seq 1 300); do
  listening && break
  kill -0 "$server_pid" 2>/dev/null || { echo "O servidor de aplicação não iniciou." >&2; exit 1; }
  sleep 0.1
done
listening || { echo "O servidor de aplicação não respondeu em $server em 30 s." >&2; exit 1; }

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
