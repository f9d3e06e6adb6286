#!/usr/bin/env bash
# Installs what the program needs, builds it into build-run/ and starts it.
#
# With backups in the user's MobileSync folder the program starts on them.
# Without any, it starts on a sample backup written into the build tree
# (build-run/sample-home), with HOME pointing there for the program only:
# nothing is written into the user's home. Without a display it runs a short
# scripted tour of the window on the sample backup under xvfb-run and prints
# where its exports and screenshots are.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build-run"

bash scripts/install-deps.sh
cmake -S . -B "$BUILD" -G Ninja -DBUILD_TESTING=OFF
cmake --build "$BUILD"

PROGRAM="$BUILD/bin/chatreviver"
TOUR="$BUILD/bin/chatreviver_tour"
if [ ! -x "$PROGRAM" ]; then
  echo "run.sh: $PROGRAM was not built" >&2
  exit 1
fi

# The sample: one backup folder under a home of its own in the build tree,
# written afresh on every run from fixed content.
SAMPLE_HOME="$BUILD/sample-home"
SAMPLE_BACKUP="$SAMPLE_HOME/Library/Application Support/MobileSync/Backup/0123456789abcdef0123456789abcdef01234567"
make_sample() {
  "$BUILD/bin/make_sample_backup" "$SAMPLE_BACKUP"
}

# Keep the user's display and sound reachable once HOME changes.
export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
if [ -z "${PULSE_COOKIE:-}" ] && [ -f "$HOME/.config/pulse/cookie" ]; then
  export PULSE_COOKIE="$HOME/.config/pulse/cookie"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  if [ ! -x "$TOUR" ]; then
    echo "run.sh: no display, and the tour program $TOUR was not built" >&2
    exit 1
  fi
  make_sample
  OUT="$BUILD/tour"
  rm -rf "$OUT"
  mkdir -p "$OUT"
  echo "No display: running a scripted tour of the window on the sample backup"
  echo "  (sample backup: $SAMPLE_BACKUP)"
  # The tour's steps, without the program's diagnostics.
  status=0
  HOME="$SAMPLE_HOME" QT_LOGGING_RULES="*.debug=false" \
    xvfb-run -a -s "-screen 0 1440x900x24" "$TOUR" "$OUT" || status=$?
  echo "Exports:     $OUT/exports"
  echo "Screenshots: $OUT/screenshots"
  exit "$status"
fi

USER_BACKUPS="$HOME/Library/Application Support/MobileSync/Backup"
if [ -d "$USER_BACKUPS" ] && [ -n "$(find "$USER_BACKUPS" -mindepth 2 -maxdepth 2 -name Info.plist -print -quit 2>/dev/null)" ]; then
  exec "$PROGRAM"
fi

make_sample
echo "No backup in $USER_BACKUPS:"
echo "starting on the sample backup in $SAMPLE_BACKUP"
echo "(HOME=$SAMPLE_HOME for the program; your home is not written)"
HOME="$SAMPLE_HOME" exec "$PROGRAM"
