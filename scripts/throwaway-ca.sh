#!/usr/bin/env bash
# Makes a throw-away certificate authority and certificates signed by it, for
# the demo, the tests and the scripted deployments. Nothing here is for a real
# estate: the keys sit unencrypted in DIR.
#   scripts/throwaway-ca.sh DIR [NAME...]
# Writes DIR/ca.crt and DIR/ca.key once, then for each NAME (default "server")
# DIR/NAME.crt and DIR/NAME.key, valid for 127.0.0.1, ::1, localhost and the
# host names or IPv4 addresses in CERT_HOSTS (comma-separated, optional). A second CA for tests
# that need a wrong one: run it again with another DIR.
set -euo pipefail
dir=${1:?usage: scripts/throwaway-ca.sh DIR [NAME...]}
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(server)
mkdir -p "$dir"
chmod 700 "$dir"

if [ ! -f "$dir/ca.crt" ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
    -subj "/CN=Autoridade de teste $(basename "$dir")" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$dir/ca.key" -out "$dir/ca.crt" 2>/dev/null
fi

san="IP:127.0.0.1,IP:::1,DNS:localhost"
IFS=',' read -r -a extra <<<"${CERT_HOSTS:-}"
for h in "${extra[@]}"; do
  if [[ $h =~ ^[0-9]+(\.[0-9]+){3}$ ]]; then
    san="$san,IP:$h"
  elif [ -n "$h" ]; then
    san="$san,DNS:$h"
  fi
done

for name in "${names[@]}"; do
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$name" \
    -keyout "$dir/$name.key" -out "$dir/$name.csr" 2>/dev/null
  openssl x509 -req -in "$dir/$name.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 30 -extfile <(printf 'subjectAltName=%s\nextendedKeyUsage=serverAuth,clientAuth\nbasicConstraints=CA:FALSE\n' "$san") \
    -out "$dir/$name.crt" 2>/dev/null
  rm -f "$dir/$name.csr"
  chmod 600 "$dir/$name.key"
done
