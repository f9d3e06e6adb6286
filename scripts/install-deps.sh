#!/usr/bin/env bash
# Installs the Debian packages the build and the program need; with --tests
# also those only the tests and their checkers need (GoogleTest, LibreOffice,
# the Python readers, ffmpeg, libimobiledevice's and libplist's tools); with
# --sanitize also clang 14, its sanitizer runtimes and its symbolizer, for
# the sanitizer build (RR_SANITIZE).
# Idempotent: packages already present are left as they are.
set -euo pipefail

WITH_TESTS=0
WITH_SANITIZE=0
for arg in "$@"; do
  case "$arg" in
    --tests) WITH_TESTS=1 ;;
    --sanitize) WITH_SANITIZE=1 ;;
    *) echo "usage: $0 [--tests] [--sanitize]" >&2; exit 2 ;;
  esac
done

PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config
  # libraries
  qtbase5-dev qtbase5-dev-tools libqt5opengl5-dev qtmultimedia5-dev libqt5multimedia5-plugins
  libsqlite3-dev libplist-dev libimobiledevice-dev libusbmuxd-dev usbmuxd
  libtinyxml-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libgl-dev libgl1-mesa-dri libirecovery-1.0-dev
  # Qt's image-format plugins, whose WebP reader shows chat stickers
  qt5-image-formats-plugins
  # zlib, which measures what a PNG's compressed texts inflate to
  zlib1g-dev
  # fonts the forms fall back to (Tahoma/Arial -> Liberation, 宋体 -> WenQuanYi)
  # and the colour emoji of names and chat texts
  fonts-liberation2 fonts-dejavu-core fonts-wqy-microhei fonts-noto-color-emoji
  # a display for machines without one
  xvfb xauth
)

TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest
  ffmpeg libimobiledevice-utils libplist-utils
  # the scripted device's TLS and the certificates of its test pairing
  libssl-dev
  sqlite3 libxml2-utils
  python3 python3-xlrd python3-xlwt python3-vobject python3-olefile python3-pil
  libreoffice-calc-nogui
)
SANITIZE_PACKAGES=(
  clang-14 libclang-rt-14-dev llvm-14
)
if [ "$WITH_TESTS" -eq 1 ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
fi
if [ "$WITH_SANITIZE" -eq 1 ]; then
  PACKAGES+=("${SANITIZE_PACKAGES[@]}")
fi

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
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "$0: installing packages needs root or sudo, and sudo is not installed: run it as root" >&2
    exit 1
  fi
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
