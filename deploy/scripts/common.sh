# Helpers of the scripted deployments beside this file; sourced, never run.
# Expects $build (the build folder) and $dir (the run's throw-away folder).

say() { printf '[%s] %s\n' "$(date +%H:%M:%S.%3N)" "$*"; }
fail() { echo "$(basename "$0"): $*" >&2; exit 1; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

# demo_data LOCATION SCALE: the schema and the demo data, as --init-demo makes
# them; the appserver is stopped once it serves.
demo_data() {
  "$build/bin/appserver" --insecure --listen 127.0.0.1:0 --port-file "$dir/init.port" --database "$1" \
    --init-demo --demo-scale "$2" 2>"$dir/init.log" &
  local pid=$!
  for _ in $(seq 1 3000); do [ -s "$dir/init.port" ] && break; kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  [ -s "$dir/init.port" ] || { cat "$dir/init.log" >&2; fail "appserver --init-demo"; }
  kill -TERM "$pid"
  wait "$pid" || true
}
