#!/usr/bin/env bash
# Runs a command on a throw-away X server (Xvfb) with a window manager
# (openbox), so that the windows it opens are real, framed and managed.
# Usage: with_desktop.sh WIDTHxHEIGHT WORK_DIR COMMAND [ARGS...]
# The command sees DISPLAY and QT_QPA_PLATFORM=xcb; its exit code is the script's.
set -euo pipefail
size=$1 work_dir=$2
shift 2
mkdir -p "$work_dir"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

exec {display_fd}<> <(:)
Xvfb -displayfd "$display_fd" -screen 0 "${size}x24" -dpi 96 -nolisten tcp >"$work_dir/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 45 display_number <&"$display_fd" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number" QT_QPA_PLATFORM=xcb
openbox >"$work_dir/openbox.log" 2>&1 &
wm=$!
pids+=($wm)
for _ in $(seq 1 450); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || {
    echo "FAIL: no window manager on $DISPLAY ($(kill -0 "$wm" 2>/dev/null && echo running || echo ended)):" \
         "$(cat "$work_dir/openbox.log")" >&2
    exit 1
}

"$@"
