#!/usr/bin/env bash
# Under a real X server with a window manager: keys pressed while a slow
# activity load waits (F5 twice, Ctrl+L) are dropped, never run once the load
# is over; Esc cancels the next slow load, the application server abandons it
# and the user is told; the load after that works.
# Usage: cancel_slow_call.sh BIN_DIR WORK_DIR [SCREENSHOT.png]
# With a screenshot the slow load lasts some seconds, so that its busy overlay
# can be taken.
set -euo pipefail
bin_dir=$1 work_dir=$2 screenshot=${3:-}
rm -rf "$work_dir" && mkdir -p "$work_dir"
source "$(dirname "$0")/session.sh"

rows=600000
[ -n "$screenshot" ] && rows=12000000
start_appserver --workers 1
# Log rows of branch 0001 for today that belong to no responsible: the activity
# query reads each of them and shows none, so loading that branch takes long.
sqlite3 "$work_dir/demo.sqlite" "
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $rows)
    INSERT INTO LOGATIVFILIAL (NRLOGATIVFILIAL, CDFILIAL, NRATIVIDADEFILIAL, NRRESPATIVFILIAL, DTLOGATIVFILIAL,
                               NRORDENAATIVIDADE)
    SELECT 100000000 + i, '0001', 1, -1,
           CAST(julianday('now', 'localtime') - julianday('1899-12-30') AS INTEGER) + 0.9 * i / $rows,
           (SELECT NRORDENAATIVIDADE FROM ATIVIDADEFILIAL WHERE NRATIVIDADEFILIAL = 1) FROM n"
start_display
start_host

calls() { grep -c 'GetAtividades' "$work_dir/appserver.log" || true; }
more_calls_than() { [ "$(calls)" -gt "$1" ]; }
filter_screen='^Filtro Gerenciamento de Processos da Unidade$'
# Every message box carries the application's title, which is the frame's too:
# a message is up when a second window has that title.
message_box='^Sistema de Gestão da Unidade$'
message_shown() { [ "$(xdotool search --onlyvisible --name "$message_box" | wc -l)" -gt 1 ]; }
message_gone() { ! message_shown; }
# A click into the activity grid (the lower half of the management screen,
# which lies at 284, 158 in the frame's MDI area) gives it the focus.
click_activity_grid() {
    eval "$(xdotool getwindowgeometry --shell "$frame")"
    xdotool mousemove $((X + 284 + 430)) $((Y + 25 + 158 + 380)) click 1
}
# In the activity grid F5 reloads the activities of the slow branch 0001; the
# keys after it arrive while that load waits. Once Ctrl+L pressed after the
# load has shown the filter screen, every key before it has been handled.
click_activity_grid
before=$(calls)
xdotool key F5 F5 F5 ctrl+l
wait_for "F5 did not reload the activities" more_calls_than "$before"
press_until_shown ctrl+l "$filter_screen"
after=$(calls)
[ "$after" -eq $((before + 1)) ] \
    || fail "keys pressed while the load waited ran after it: $((after - before)) loads where F5 asked for 1"
close_shown Escape "$filter_screen"

click_activity_grid
if [ -n "$screenshot" ]; then
    xdotool key F5
    sleep 1
    import -window root "$screenshot"
    xdotool key Escape
else
    xdotool key F5 Escape
fi
wait_for "Esc did not end the slow load with a message" message_shown
wait_for "the server did not abandon the cancelled call" \
    grep -q 'GetAtividades .* abandonada: o cliente fechou a conexão' "$work_dir/appserver.log"
xdotool key Return
wait_for "Return did not close the message" message_gone
# The abandoned call is the last one logged until the next load answers.
click_activity_grid
xdotool key F5
wait_for "the load after the cancelled one did not work" \
    sh -c "grep 'GetAtividades' '$work_dir/appserver.log' | tail -n 1 | grep -qE ' ms ok( |\$)'"
kill -0 "$host_pid" 2>/dev/null || fail "the host ended"
echo "PASS: keys pressed while a call waited were dropped; Esc cancelled the next slow call, the server abandoned it, and the next load worked"
