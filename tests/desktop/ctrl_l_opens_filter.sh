#!/usr/bin/env bash
# Under a real X server with a window manager: the running host opens the
# management screen, Ctrl+L opens the filter screen modally over it, and Esc
# closes the filter screen again while the management screen stays.
# Usage: ctrl_l_opens_filter.sh BIN_DIR WORK_DIR [SCREENSHOT.png]
set -euo pipefail
bin_dir=$1 work_dir=$2 screenshot=${3:-}
rm -rf "$work_dir" && mkdir -p "$work_dir"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; import -window root "$work_dir/failure.png" 2>/dev/null || true; exit 1; }

wait_for() {  # wait_for DESCRIPTION COMMAND...: polls for up to 15 s
    local what=$1; shift
    for _ in $(seq 1 150); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    fail "$what"
}

"$bin_dir/appserver" --listen 127.0.0.1:0 --port-file "$work_dir/port" \
    --database "sqlite:$work_dir/demo.sqlite" --init-demo >"$work_dir/appserver.log" 2>&1 &
pids+=($!)
wait_for "the application server did not report its port" test -s "$work_dir/port"
port=$(cat "$work_dir/port")

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 1280x860x24 -nolisten tcp >"$work_dir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 15 display_number <&"$display_fd" || fail "Xvfb did not start"
export DISPLAY=":$display_number"
unset QT_QPA_PLATFORM
openbox >/dev/null 2>&1 &
pids+=($!)
wait_for "the window manager did not start" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

HOSTAPP_CONFIG_DIR="$work_dir/config" "$bin_dir/hostapp" --server "127.0.0.1:$port" \
    --database "sqlite:$work_dir/demo.sqlite" --open KPU51200 >"$work_dir/hostapp.log" 2>&1 &
host_pid=$!
pids+=($host_pid)
# The management screen is an MDI child, not a window of its own: it is open once
# its start-up has loaded the first branch's activities and the frame is shown.
wait_for "the management screen did not load its activities" grep -q 'GetAtividades.* ok' "$work_dir/appserver.log"
wait_for "the host frame did not appear" xdotool search --onlyvisible --name '^Sistema de Gest'
frame=$(xdotool search --onlyvisible --name '^Sistema de Gest' | head -n 1)
xdotool windowactivate --sync "$frame"

xdotool key ctrl+l
wait_for "Ctrl+L did not open the filter screen" xdotool search --onlyvisible --name '^Filtro Gerenciamento de Processos da Unidade$'
[ -n "$screenshot" ] && { sleep 1; import -window root "$screenshot"; }

xdotool key Escape
for _ in $(seq 1 150); do
    xdotool search --onlyvisible --name '^Filtro Gerenciamento de Processos da Unidade$' >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --onlyvisible --name '^Filtro Gerenciamento de Processos da Unidade$' >/dev/null 2>&1 \
    && fail "Esc did not close the filter screen"
kill -0 "$host_pid" 2>/dev/null || fail "the host ended when the filter screen closed"
echo "PASS: Ctrl+L opened the filter screen under a real X server, Esc closed it"
