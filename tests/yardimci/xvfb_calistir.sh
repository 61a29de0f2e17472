#!/usr/bin/env bash
# xvfb_calistir.sh <program> [arguments...]: runs the program on a display of its own, so
# screenshot tests can run side by side. Xvfb picks a free display number and reports it.
set -euo pipefail
fd_dosyasi=$(mktemp)
trap 'rm -f "$fd_dosyasi"; if [[ -n ${xvfb:-} ]]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi' EXIT
# Windows keeps a window within its screen, and the window tests size theirs up to 1920 x 1080.
ekran=1280x1024x24
if [[ $1 == *.exe ]]; then ekran=1920x1200x24; fi
Xvfb -displayfd 3 -screen 0 "$ekran" -nolisten tcp -noreset 3>"$fd_dosyasi" 2>/dev/null &
xvfb=$!
for _ in $(seq 1 200); do
  if [[ -s $fd_dosyasi ]]; then break; fi
  if ! kill -0 "$xvfb" 2>/dev/null; then echo "xvfb_calistir: Xvfb did not start" >&2; exit 1; fi
  sleep 0.05
done
numara=$(tr -d '\n' <"$fd_dosyasi")
if [[ -z $numara ]]; then echo "xvfb_calistir: Xvfb reported no display" >&2; exit 1; fi
export DISPLAY=":$numara"
export QT_QPA_PLATFORM=xcb
# A cross-built Windows test runs under the build's Wine on this display, on Qt's Windows platform.
# Wine hands no QT_ variable to a Windows program, so the platform goes on the command line (the
# application takes it off before the test framework reads the rest).
if [[ $1 == *.exe ]]; then
  export NORVASTA_WINE_EKRANI=$DISPLAY
  set -- "$(cd "$(dirname "$1")/.." && pwd)/wine_calistir.sh" "$@" -platform windows
fi
# Under ASan: libxkbcommon-x11 hands strndup names that are not NUL-terminated, which the strict
# string check reports although strndup stops at its bound.
if [[ -n ${ASAN_OPTIONS:-} ]]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi
set +e
"$@"
kod=$?
set -e
exit "$kod"
