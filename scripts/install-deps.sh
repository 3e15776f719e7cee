#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; a no-op
# when everything is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-translations-l10n libqt6sql6-sqlite libqt6sql6-psql
  libboost1.81-dev libboost-json1.81-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  postgresql libpq-dev sqlite3 libsqlite3-dev python3 curl
  xvfb xauth xdotool openbox x11-utils imagemagick
  fonts-dejavu-core fonts-liberation libgl-dev wrk
  clang libclang-rt-14-dev
  openssl libssl-dev libsodium-dev libldap2-dev slapd ldap-utils libsystemd-dev
  libzstd-dev zlib1g-dev libxlsxwriter-dev python3-openpyxl haproxy nftables vde2
  desktop-file-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Instalando: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
