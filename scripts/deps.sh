#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Orvalin need.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6dbus6 libqt6printsupport6 libqt6test6
  unixodbc-dev unixodbc odbcinst libsqliteodbc libsqlite3-dev sqlite3 libxml2-dev
  dbus-daemon xdg-utils desktop-file-utils shared-mime-info
  fontconfig fonts-dejavu-core fonts-liberation2
  libreoffice-writer-nogui
  opensp
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
