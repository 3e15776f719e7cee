#!/usr/bin/env bash
# Installs the build into a throw-away prefix and runs the installed programs
# from there: appserver --help, the systemd unit checked by systemd-analyze
# (where it exists), the menu entry checked by desktop-file-validate, and the
# installed host opening the module offscreen against the installed appserver.
# The install must leave the build tree as it was (CMake's own
# install_manifest.txt aside).
# Usage: installed_tree.sh BUILD_DIR WORK_DIR
set -euo pipefail
build_dir=$1 work_dir=$2
rm -rf "$work_dir" && mkdir -p "$work_dir"
prefix="$work_dir/prefix"

server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null; true; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

marker="$work_dir/before-install"
touch "$marker"
cmake --install "$build_dir" --prefix "$prefix" >"$work_dir/install.log" || { cat "$work_dir/install.log" >&2; fail "cmake --install"; }
# Other tests of the suite write only their own folders and ctest's Testing/;
# files only, since a folder's time moves whenever anything below it comes or
# goes (a test's work folder made and removed in the build tree).
changed=$(find "$build_dir" \( -path "$work_dir" -o -path "$build_dir/Testing" -o -name '.ninja_*' \) -prune \
          -o -newer "$marker" ! -type d ! -name install_manifest.txt -print)
[ -z "$changed" ] || fail "cmake --install wrote into the build tree: $changed"
for f in bin/appserver bin/hostapp lib/gerencia-processos/libKPU51200.so lib/gerencia-processos/libhost.so \
         "lib/systemd/system/appserver@.service" share/gerencia-processos/haproxy.cfg \
         share/gerencia-processos/appserver.env share/doc/gerencia-processos/docs/deploy.md \
         share/applications/gerencia-processos.desktop share/icons/hicolor/scalable/apps/gerencia-processos.svg; do
    [ -e "$prefix/$f" ] || fail "the installed tree has no $f"
done
[ ! -e "$prefix/bin/libKPU51200.so" ] || fail "the module must not lie beside hostapp, or the installed lookup goes untested"

"$prefix/bin/appserver" --help >"$work_dir/help.txt" || fail "installed appserver --help exited with $?"
grep -q -- "--listen" "$work_dir/help.txt" || fail "appserver --help does not name --listen"

desktop="$prefix/share/applications/gerencia-processos.desktop"
desktop-file-validate "$desktop" >"$work_dir/desktop.log" 2>&1 || { cat "$work_dir/desktop.log" >&2; fail "desktop-file-validate"; }
[ ! -s "$work_dir/desktop.log" ] || { cat "$work_dir/desktop.log" >&2; fail "desktop-file-validate warns"; }
grep -q "^Exec=$prefix/bin/hostapp " "$desktop" || fail "the menu entry does not start the installed hostapp"
grep -q "^Icon=gerencia-processos$" "$desktop" || fail "the menu entry does not name the installed icon"

unit="$prefix/lib/systemd/system/appserver@.service"
grep -q "^ExecStart=$prefix/bin/appserver " "$unit" || fail "the unit does not start the installed appserver"
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify "$prefix/lib/systemd/system/appserver@8301.service" >"$work_dir/verify.log" 2>&1 \
        || { cat "$work_dir/verify.log" >&2; fail "systemd-analyze verify"; }
    [ ! -s "$work_dir/verify.log" ] || { cat "$work_dir/verify.log" >&2; fail "systemd-analyze verify warns"; }
fi

# The installed programs, with nothing of the build tree on their paths.
unset LD_LIBRARY_PATH HOSTAPP_MODULE_PATH HOSTAPP_SERVER HOSTAPP_SETTINGS
"$prefix/bin/appserver" --insecure --listen 127.0.0.1:0 --port-file "$work_dir/port" \
    --database "sqlite:$work_dir/demo.sqlite" --init-demo 2>"$work_dir/appserver.log" &
server_pid=$!
for _ in $(seq 1 300); do [ -s "$work_dir/port" ] && break; sleep 0.05; done
[ -s "$work_dir/port" ] || { cat "$work_dir/appserver.log" >&2; fail "the installed appserver did not listen"; }

QT_QPA_PLATFORM=offscreen HOSTAPP_CONFIG_DIR="$work_dir/config" timeout 60 "$prefix/bin/hostapp" \
    --server "127.0.0.1:$(cat "$work_dir/port")" --open KPU51200 --screenshot "$work_dir/tela.png" \
    >"$work_dir/hostapp.log" 2>&1 || { cat "$work_dir/hostapp.log" >&2; fail "the installed hostapp exited with $?"; }
[ -s "$work_dir/tela.png" ] || fail "the installed hostapp saved no picture"
for method in GetFiliais GetAtividades; do
    grep -qE "$method [0-9.]+ ms ok( |$)" "$work_dir/appserver.log" \
        || { cat "$work_dir/appserver.log" >&2; fail "the installed module made no good $method call"; }
done
echo "installed tree in $prefix runs"
