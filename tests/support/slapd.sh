#!/usr/bin/env bash
# A throw-away OpenLDAP server for the tests: TLS only (ldaps:// and
# ldap:// with StartTLS required) on free loopback ports, a certificate from
# scripts/throwaway-ca.sh, and a small company directory.
#   slapd.sh start DIR   makes DIR, starts slapd; prints "LDAPS_URL LDAP_URL"
#   slapd.sh stop DIR    stops it (DIR stays for the test to remove)
# The directory (suffix dc=empresa,dc=test): people under ou=pessoas
# (uid=ana, uid=bruno, uid=carla, password "senha-<uid>-1"), groups of
# names under ou=grupos: gerentes (ana), filial0001 (bruno), nenhum (carla);
# a service account cn=leitor (password "senha-leitor-1") that reads them.
# The ldaps:// port also answers on 127.0.0.2, an address the certificate
# does not name, for tests of the name check.
set -euo pipefail
cd "$(dirname "$0")/../.."
# slapd, slapadd and slappasswd live in /usr/sbin, outside an ordinary user's PATH on Debian.
PATH=$PATH:/usr/sbin:/sbin
command=${1:?usage: slapd.sh start|stop DIR}
dir=${2:?usage: slapd.sh start|stop DIR}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}

stop() {
  [ -f "$dir/slapd.pid" ] || return 0
  pid=$(cat "$dir/slapd.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  rm -f "$dir/slapd.pid"
}

start() {
  mkdir -p "$dir/data"
  scripts/throwaway-ca.sh "$dir/tls" ldap >/dev/null
  suffix="dc=empresa,dc=test"
  cat >"$dir/slapd.conf" <<CONF
include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
modulepath /usr/lib/ldap
moduleload back_mdb
pidfile $dir/slapd.pid
TLSCACertificateFile $dir/tls/ca.crt
TLSCertificateFile $dir/tls/ldap.crt
TLSCertificateKeyFile $dir/tls/ldap.key
# Nothing in clear: binds and searches need TLS.
security tls=1
database mdb
maxsize 10485760
suffix "$suffix"
directory $dir/data
access to attrs=userPassword by anonymous auth by * none
access to * by users read by * none
CONF
  {
    printf 'dn: %s\nobjectClass: dcObject\nobjectClass: organization\ndc: empresa\no: Empresa\n\n' "$suffix"
    printf 'dn: ou=pessoas,%s\nobjectClass: organizationalUnit\nou: pessoas\n\n' "$suffix"
    printf 'dn: ou=grupos,%s\nobjectClass: organizationalUnit\nou: grupos\n\n' "$suffix"
    for uid in ana bruno carla; do
      printf 'dn: uid=%s,ou=pessoas,%s\nobjectClass: inetOrgPerson\nuid: %s\ncn: %s\nsn: %s\nuserPassword: %s\n\n' \
        "$uid" "$suffix" "$uid" "$uid" "$uid" "$(slappasswd -s "senha-$uid-1")"
    done
    printf 'dn: cn=leitor,%s\nobjectClass: organizationalRole\nobjectClass: simpleSecurityObject\ncn: leitor\nuserPassword: %s\n\n' \
      "$suffix" "$(slappasswd -s senha-leitor-1)"
    for group in gerentes:ana filial0001:bruno nenhum:carla; do
      printf 'dn: cn=%s,ou=grupos,%s\nobjectClass: groupOfNames\ncn: %s\nmember: uid=%s,ou=pessoas,%s\n\n' \
        "${group%%:*}" "$suffix" "${group%%:*}" "${group##*:}" "$suffix"
    done
  } >"$dir/directory.ldif"
  slapadd -q -f "$dir/slapd.conf" -l "$dir/directory.ldif" >"$dir/slapadd.log" 2>&1 ||
    { cat "$dir/slapadd.log" >&2; exit 1; }
  ldaps_port=$(free_port)
  ldap_port=$(free_port)
  slapd -f "$dir/slapd.conf" \
    -h "ldaps://127.0.0.1:$ldaps_port/ ldaps://127.0.0.2:$ldaps_port/ ldap://127.0.0.1:$ldap_port/" \
    >"$dir/slapd.log" 2>&1 || { cat "$dir/slapd.log" >&2; exit 1; }
  for _ in $(seq 1 200); do
    if LDAPTLS_CACERT="$dir/tls/ca.crt" ldapwhoami -x -H "ldaps://127.0.0.1:$ldaps_port" \
      -D "uid=ana,ou=pessoas,$suffix" -w senha-ana-1 >/dev/null 2>&1; then
      echo "ldaps://127.0.0.1:$ldaps_port ldap://127.0.0.1:$ldap_port"
      return 0
    fi
    sleep 0.05
  done
  echo "slapd.sh: slapd did not answer" >&2
  cat "$dir/slapd.log" >&2
  stop
  exit 1
}

case "$command" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: slapd.sh start|stop DIR" >&2; exit 2 ;;
esac
