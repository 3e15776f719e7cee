#!/usr/bin/env bash
# By hand, not in CI: builds the Debian packages with CPack, checks them with
# lintian (no error allowed), installs them with apt-get on a clean Debian 12
# root made by mmdebstrap and runs the demo from the installed programs there:
# appserver fills a demo SQLite database and serves it, hostapp opens the
# module offscreen and saves a picture (kept as BUILD_DIR/tela-dos-pacotes.png).
# Usage (as root, with network access to deb.debian.org):
#   deploy/check_packages.sh [BUILD_DIR]     default build-package/, a Release build
# Needs cmake, ninja, dpkg-dev, lintian and mmdebstrap (apt-get install lintian mmdebstrap).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}
for tool in cpack lintian mmdebstrap dpkg-shlibdeps; do
    command -v "$tool" >/dev/null || { echo "falta o programa $tool (apt-get install lintian mmdebstrap dpkg-dev)" >&2; exit 2; }
done
[ "$(id -u)" = 0 ] || { echo "execute como root: a raiz de teste é montada com chroot" >&2; exit 2; }

scripts/build.sh --target hostapp --target appserver --target KPU51200 "$build" -DCMAKE_BUILD_TYPE=Release
(cd "$build" && rm -f ./*.deb && cpack -G DEB)
mapfile -t packages < <(ls "$build"/gerencia-processos-*.deb)
[ "${#packages[@]}" = 3 ] || { echo "esperados 3 pacotes, vieram: ${packages[*]}" >&2; exit 1; }

status=0
for package in "${packages[@]}"; do
    echo "== $(basename "$package")"
    dpkg-deb --field "$package" Package Version Depends
    lintian --tag-display-limit 0 "$package" | tee "$build/lintian.txt" || true
    if grep -q '^E:' "$build/lintian.txt"; then
        echo "lintian: erros em $(basename "$package")" >&2
        status=1
    fi
done
[ "$status" = 0 ] || exit 1

root=$(mktemp -d /tmp/gerencia-processos-root.XXXXXX)
cleanup() { rm -rf "$root"; }
trap cleanup EXIT
mmdebstrap --variant=apt --include=ca-certificates bookworm "$root" http://deb.debian.org/debian
mkdir -p "$root/pacotes"
cp "${packages[@]}" "$root/pacotes/"
# A mount namespace of its own: /proc for the chroot goes away with it.
unshare --mount --fork bash -euo pipefail -c '
root=$1
mount -t proc proc "$root/proc"
chroot "$root" bash -euo pipefail -c "
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q /pacotes/*.deb
    cd /tmp
    appserver --insecure --listen 127.0.0.1:0 --port-file porta --database sqlite:/tmp/demo.sqlite --init-demo \
        2>appserver.log &
    server=\$!
    for _ in \$(seq 1 200); do [ -s porta ] && break; sleep 0.1; done
    [ -s porta ] || { cat appserver.log; exit 1; }
    QT_QPA_PLATFORM=offscreen HOSTAPP_CONFIG_DIR=/tmp/config timeout 60 hostapp --server 127.0.0.1:\$(cat porta) \
        --open KPU51200 --screenshot /tmp/tela.png
    kill \$server; wait \$server || true
    [ -s /tmp/tela.png ] || { echo sem imagem; exit 1; }
    grep -qE \"GetAtividades [0-9.]+ ms ok( |\$)\" appserver.log || { cat appserver.log; exit 1; }
    echo \"demonstração executada a partir dos pacotes: \$(wc -c </tmp/tela.png) bytes de imagem\"
"
' bash "$root"
cp "$root/tmp/tela.png" "$build/tela-dos-pacotes.png"
echo "pacotes verificados: ${packages[*]}; imagem em $build/tela-dos-pacotes.png"
