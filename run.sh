#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo database if absent, starts
# the application server on loopback and opens the host with the management
# screen. The server stops when the host closes.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
scripts/build.sh

database="${HOSTAPP_DATABASE:-sqlite:data/demo.sqlite}"
server="${HOSTAPP_SERVER:-127.0.0.1:8211}"
mkdir -p data

server_args=(--listen "$server" --database "$database")
if [[ "$database" == sqlite:* ]] && [ ! -s "${database#sqlite:}" ]; then
  server_args+=(--init-demo)
fi
build/bin/appserver "${server_args[@]}" &
server_pid=$!
trap 'kill -TERM "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT

host="${server%:*}" port="${server##*:}"
for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { echo "O servidor de aplicação não iniciou." >&2; exit 1; }
  sleep 0.1
done

launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Nenhuma tela encontrada; abrindo sob o Xvfb." >&2
  launcher=(xvfb-run -a)
fi
"${launcher[@]}" build/bin/hostapp --server "$server" --database "$database" --open KPU51200 "$@"
