#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config
  # libraries
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev qtmultimedia5-dev libqt5multimedia5-plugins
  libsqlite3-dev libplist-dev libimobiledevice-dev libusbmuxd-dev usbmuxd
  libtinyxml-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgl-dev libgl1-mesa-dri libirecovery-1.0-dev
  # fonts the forms fall back to (Tahoma/Arial -> Liberation, 宋体 -> WenQuanYi)
  fonts-liberation2 fonts-dejavu-core fonts-wqy-microhei
  # tests
  libgtest-dev libgmock-dev googletest
  xvfb xauth ffmpeg libimobiledevice-utils
  sqlite3 libxml2-utils
  python3 python3-xlrd python3-xlwt python3-vobject python3-olefile
  libreoffice-calc-nogui
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
