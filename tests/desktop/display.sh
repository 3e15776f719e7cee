# Shared by the desktop scripts (source it): Xvfb with openbox on a display of
# its own. A display whose window manager ends at once is lost, not slow: an X
# server of another test, still exiting on the same number, can take the new
# one's socket with it. Then the display is started again, up to three times.
# Appends the two processes to pids and sets DISPLAY; on failure returns 1 with
# the reason in x_desktop_failure.
#   start_x_desktop WORK_DIR WIDTHxHEIGHTxDEPTH [XVFB_OPTIONS...]
start_x_desktop() {
    local work=$1 screen=$2
    shift 2
    local attempt xvfb wm display_number display_fd
    for attempt in 1 2 3; do
        exec {display_fd}<> <(:)
        Xvfb -displayfd "$display_fd" -screen 0 "$screen" "$@" -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb=$!
        if ! read -r -t 45 display_number <&"$display_fd"; then
            exec {display_fd}>&-
            kill "$xvfb" 2>/dev/null || true
            x_desktop_failure="Xvfb did not start: $(cat "$work/xvfb.log")"
            return 1
        fi
        exec {display_fd}>&-
        export DISPLAY=":$display_number"
        openbox >"$work/openbox.log" 2>&1 &
        wm=$!
        for _ in $(seq 1 450); do
            if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; then
                pids+=("$xvfb" "$wm")
                return 0
            fi
            kill -0 "$wm" 2>/dev/null || break
            sleep 0.1
        done
        x_desktop_failure="the window manager did not start on $DISPLAY (attempt $attempt,"
        x_desktop_failure+=" $(kill -0 "$wm" 2>/dev/null && echo running || echo ended)): $(cat "$work/openbox.log")"
        echo "$x_desktop_failure" >&2
        kill "$wm" "$xvfb" 2>/dev/null || true
        wait "$wm" "$xvfb" 2>/dev/null || true
    done
    return 1
}
