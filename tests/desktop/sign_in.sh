#!/usr/bin/env bash
# Under a real X server with a window manager: the host reaches a server that
# serves TLS with a throw-away authority and requires sign-in; before any
# module opens it shows the sign-in dialog, where a wrong password is refused
# in the dialog and the right one opens the management screen, whose calls
# the server logs under the user's name.
# Usage: sign_in.sh BIN_DIR WORK_DIR [SCREENSHOT.png]
set -euo pipefail
bin_dir=$1 work_dir=$2 screenshot=${3:-}
rm -rf "$work_dir" && mkdir -p "$work_dir"
source "$(dirname "$0")/session.sh"
scripts=$(cd "$(dirname "$0")/../../scripts" && pwd)

"$scripts/throwaway-ca.sh" "$work_dir/tls" server
"$bin_dir/appserver" token-key "$work_dir/token.key" >/dev/null
# The user needs the demo database, which the server makes at its start.
start_appserver --sign-in --tls-cert "$work_dir/tls/server.crt" --tls-key "$work_dir/tls/server.key" \
    --token-key "$work_dir/token.key"
printf '%s\n' 'senha-de-teste-1' | "$bin_dir/appserver" user add ana --database "sqlite:$work_dir/demo.sqlite" >/dev/null
"$bin_dir/appserver" user grant ana --all --database "sqlite:$work_dir/demo.sqlite" >/dev/null
start_display

HOSTAPP_CONFIG_DIR="$work_dir/config" "$bin_dir/hostapp" --server "https://127.0.0.1:$port" \
    --ca-file "$work_dir/tls/ca.crt" --database "sqlite:$work_dir/demo.sqlite" --open KPU51200 \
    >"$work_dir/hostapp.log" 2>&1 &
host_pid=$!
pids+=($host_pid)
wait_for "the sign-in dialog did not appear" visible '^Entrar$'
grep -q 'GetFiliais' "$work_dir/appserver.log" && fail "the module called the server before the sign-in"
dialog=$(xdotool search --onlyvisible --name '^Entrar$' | head -n 1)
xdotool windowactivate --sync "$dialog"

xdotool type --delay 20 'ana'
xdotool key Tab
xdotool type --delay 20 'errada'
xdotool key Return
wait_for "a wrong password was not refused" grep -q 'rpc\.login.*-32003' "$work_dir/appserver.log"
visible '^Entrar$' || fail "the dialog closed on a wrong password"
[ -n "$screenshot" ] && { sleep 1; import -window root "$screenshot"; }

xdotool type --delay 20 'senha-de-teste-1'
xdotool key Return
wait_for "the management screen did not load after the sign-in" grep -q ' ana .*GetAtividades.* ok' "$work_dir/appserver.log"
grep -q 'senha-de-teste-1' "$work_dir/appserver.log" "$work_dir/hostapp.log" "$work_dir/config"/* 2>/dev/null &&
    fail "the password reached a log or a file"
echo "PASS: the host signed in over TLS before the module opened; a wrong password stayed in the dialog"
