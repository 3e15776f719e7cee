#!/usr/bin/env bash
# Under a real X server with a window manager: the running host opens the
# management screen, Ctrl+L opens the filter screen modally over it, and Esc
# closes the filter screen again while the management screen stays.
# Usage: ctrl_l_opens_filter.sh BIN_DIR WORK_DIR [SCREENSHOT.png]
set -euo pipefail
bin_dir=$1 work_dir=$2 screenshot=${3:-}
rm -rf "$work_dir" && mkdir -p "$work_dir"
source "$(dirname "$0")/session.sh"

start_appserver
start_display
start_host

filter_screen='^Filtro Gerenciamento de Processos da Unidade$'
press_until_shown ctrl+l "$filter_screen"
[ -n "$screenshot" ] && { sleep 1; import -window root "$screenshot"; }
close_shown Escape "$filter_screen"
kill -0 "$host_pid" 2>/dev/null || fail "the host ended when the filter screen closed"
echo "PASS: Ctrl+L opened the filter screen under a real X server, Esc closed it"
