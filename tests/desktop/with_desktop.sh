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

source "$(dirname "$0")/display.sh"
start_x_desktop "$work_dir" "${size}x24" -dpi 96 || { echo "FAIL: $x_desktop_failure" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb

"$@"
