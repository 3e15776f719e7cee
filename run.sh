#!/usr/bin/env bash
# Installs what is missing, builds what the demo needs (the host, the server and
# the module), creates the demo database if absent, starts the application
# server on loopback and opens the host with the management screen. The server
# stops when the host closes. Arguments go to the host; RUN_BUILD_DIR names the
# build folder (default build/).
set -euo pipefail
cd "$(dirname "$0")"

database="${HOSTAPP_DATABASE:-sqlite:data/demo.sqlite}"
server="${HOSTAPP_SERVER:-127.0.0.1:8211}"
build="${RUN_BUILD_DIR:-build}"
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

# No sign-in yet in the demo: the server says so in its log.
server_args=(--insecure --listen "$server" --database "$database")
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

launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Nenhuma tela encontrada; abrindo sob o Xvfb." >&2
  launcher=(xvfb-run -a)
fi
echo "Demonstração pronta: servidor de aplicação em $server (banco $database); abrindo a janela do host," \
  "que encerra tudo ao ser fechada."
"${launcher[@]}" "$build/bin/hostapp" --server "$server" --database "$database" --open KPU51200 "$@"
