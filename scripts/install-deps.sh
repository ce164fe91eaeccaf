#!/usr/bin/env bash
# Installs the Debian packages the office program, its tests and its demo need.
# Only what is missing is installed; run as root or with sudo available.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-mysql libgl-dev libqrencode-dev libssl-dev libsodium-dev
  qt6-translations-l10n
  mariadb-server mariadb-client
  fonts-dejavu-core
  zbar-tools poppler-utils xvfb xauth openssl
  file lintian appstream
  libcurl4-openssl-dev python3-aiosmtpd
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" = 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
# A system-wide server must not be started by the package: the project runs its own.
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
