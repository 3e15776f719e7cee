#!/usr/bin/env python3
"""The wrk scripts of bench/wrk as bench/run_wrk.sh and bench/scale_out.sh run
them: against a server that answers every request 503 they count every reply,
from every wrk thread, as failed; against a real appserver, none.
Usage: wrk_scripts_test.py SOURCE_DIR APPSERVER   (exit 77 without wrk)"""
import datetime
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading

SOURCE_DIR, APPSERVER = sys.argv[1], sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "appserver"))
from appserver_process import AppServer  # noqa: E402


class Busy(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive, as wrk expects
    disable_nagle_algorithm = True  # the body is a second write
    BODY = b'{"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Servidor ocupado: tente novamente"}}'

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(503)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(self.BODY)))
        self.end_headers()
        self.wfile.write(self.BODY)

    def log_message(self, *args):
        pass


# What each script prints: (requests wrk counted, replies the script read, failed replies).
def getatividades_counts(out):
    m = re.search(r"requests: (\d+), replies read: (\d+), failed replies: (\d+)", out)
    return m and tuple(int(g) for g in m.groups())


def scale_out_counts(out):
    m = re.search(r"RESULT \S+ requests=(\d+) .* non_200=(\d+) not_ok=(\d+)", out)
    # This script counts no replies of its own: every request comes back as one.
    return m and (int(m[1]), int(m[1]), int(m[2]) + int(m[3]))


SCRIPTS = {"getatividades.lua": getatividades_counts, "scale_out.lua": scale_out_counts}


def run_wrk(script, port):
    # Two threads: a done() that missed a thread's counts would count fewer failures than requests.
    out = subprocess.run(["wrk", "-t", "2", "-c", "2", "-d", "1s", "-s", os.path.join(SOURCE_DIR, "bench/wrk", script),
                          "http://127.0.0.1:%d/" % port], capture_output=True, text=True, timeout=30).stdout
    counts = SCRIPTS[script](out)
    if not counts:
        fail("%s printed no counts:\n%s" % (script, out))
    print("%s on port %d: %d requests, %d replies, %d failed" % ((script, port) + counts))
    return counts, out


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


class BusyServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # wrk resets its connections at the end


def against_a_busy_server():
    server = BusyServer(("127.0.0.1", 0), Busy)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        for script in SCRIPTS:
            (requests, replies, failed), out = run_wrk(script, server.server_address[1])
            if not (failed > 0 and failed == replies == requests):
                fail("%s: every 503 reply must count as failed:\n%s" % (script, out))
    finally:
        server.shutdown()


def against_appserver(work):
    with AppServer(APPSERVER, "sqlite:" + os.path.join(work, "demo.sqlite"), "--init-demo", "--workers", "2") as server:
        for script in SCRIPTS:
            (requests, replies, failed), out = run_wrk(script, server.port)
            if not (requests > 0 and replies == requests and failed == 0):
                fail("%s: every reply of a real server must count as good:\n%s" % (script, out))


def main():
    if not shutil.which("wrk"):
        print("wrk is not installed (scripts/install-deps.sh installs it)")
        return 77
    # The last 7 days, as bench/run_wrk.sh asks for them.
    today = (datetime.date.today() - datetime.date(1899, 12, 30)).days
    os.environ.update(FIRST_DAY=str(today - 6), LAST_DAY=str(today), LABEL="teste")
    against_a_busy_server()
    with tempfile.TemporaryDirectory() as work:
        against_appserver(work)
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
