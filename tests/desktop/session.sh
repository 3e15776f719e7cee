# Shared by the desktop tests (source it): a real application server, Xvfb with
# a window manager, and the host with the module open, all ended on exit.
# Expects $bin_dir and $work_dir; leaves $port, $host_pid and DISPLAY set.

source "$(dirname "${BASH_SOURCE[0]}")/display.sh"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; import -window root "$work_dir/failure.png" 2>/dev/null || true; exit 1; }

wait_for() {  # wait_for DESCRIPTION COMMAND...: polls for up to 45 s (a loaded machine starts X slowly)
    local what=$1; shift
    for _ in $(seq 1 450); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
    fail "$what"
}

visible() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }
# active WINDOW: the window with that title has the keyboard focus.
active() { xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "$(xdotool getactivewindow 2>/dev/null)"; }

# press_until_shown KEY WINDOW: a key that reaches the screen while a call
# still waits is dropped (the log reads "ok" a moment before the host has the
# answer), so the key is pressed again until the window shows.
press_until_shown() {
    for _ in 1 2 3 4 5; do
        xdotool key "$1"
        for _ in $(seq 1 50); do visible "$2" && return 0; sleep 0.1; done
    done
    fail "$1 did not show $2"
}
# close_shown KEY WINDOW: once the window has the focus (the window manager
# gives it a moment after the window shows), the key closes it.
close_shown() {
    wait_for "$2 did not get the focus" active "$2"
    xdotool key "$1"
    for _ in $(seq 1 150); do visible "$2" || return 0; sleep 0.1; done
    fail "$1 did not close $2"
}

# start_appserver [--sign-in] [APPSERVER OPTIONS...]: the demo database in
# $work_dir; --insecure unless --sign-in (the options then give --token-key).
start_appserver() {
    local access=(--insecure)
    [ "${1:-}" = --sign-in ] && { access=(); shift; }
    "$bin_dir/appserver" "${access[@]}" --listen 127.0.0.1:0 --port-file "$work_dir/port" \
        --database "sqlite:$work_dir/demo.sqlite" --init-demo "$@" >"$work_dir/appserver.log" 2>&1 &
    pids+=($!)
    wait_for "the application server did not report its port" test -s "$work_dir/port"
    port=$(cat "$work_dir/port")
}

start_display() {
    start_x_desktop "$work_dir" 1280x860x24 || fail "$x_desktop_failure"
    unset QT_QPA_PLATFORM
}

# start_host: the host with the management screen open and its frame active.
start_host() {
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
}
