#!/usr/bin/env bash
# Ends TLS on this machine in front of a plain application server on loopback,
# as the deployment's haproxy does (deploy/haproxy/haproxy.cfg), for the tests
# of the host over that TLS: haproxy in the foreground, its configuration in DIR.
#   scripts/tls-front.sh DIR LISTEN BACKEND CERTIFICATE KEY
# LISTEN and BACKEND are ADDR:PORT; CERTIFICATE and KEY the server's.
set -euo pipefail
[ $# -eq 5 ] || { echo "uso: scripts/tls-front.sh PASTA ESCUTA SERVIDOR CERTIFICADO CHAVE" >&2; exit 2; }
dir=$1 listen=$2 backend=$3 certificate=$4 key=$5
mkdir -p "$dir"
chmod 700 "$dir"
(umask 077 && cat "$certificate" "$key" >"$dir/front.pem")

cat >"$dir/haproxy.cfg" <<CFG
global
    maxconn 1000
    ssl-default-bind-options ssl-min-ver TLSv1.2

defaults
    mode http
    option abortonclose
    timeout connect 2s
    timeout client 130s
    timeout http-keep-alive 120s
    timeout http-request 10s
    timeout server 60s

frontend tls
    bind $listen ssl crt $dir/front.pem alpn http/1.1
    default_backend appserver

backend appserver
    server app $backend
CFG
exec haproxy -db -f "$dir/haproxy.cfg"
