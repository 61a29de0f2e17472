#!/usr/bin/env bash
# windows.sh: the Windows program, cross-built whole with Qt into build-win/ and tested under
# Wine. Builds the Qt cache first when it is missing (scripts/qt_mingw.sh; it fails loudly when
# it cannot), the host's icon-mask tool (build-win/ana), then every layer, the tests and
# Norvasta.exe with its deployed folder (build-win/bin), runs the tests under Wine and starts the
# program there (scripts/windows_baslat.sh), keeping its window's picture in artefaktlar/ekran.
#   windows.sh [derle|test]: only the build, or only the tests and the start (default: both)
#   NORVASTA_IS: build jobs (default: all cores)
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
cd "$kok"
is=${NORVASTA_IS:-$(nproc)}
test_is=$((is < 4 ? 4 : is))
ne=${1:-hepsi}
case $ne in derle | test | hepsi) ;; *) echo "usage: windows.sh [derle|test]" >&2; exit 2 ;; esac

if [[ $ne != test ]]; then

bash scripts/qt_mingw.sh
qt=$(bash scripts/qt_mingw.sh --yol)

# The host renders the icon masks: Qt's SVG module is not built for Windows.
# Every option either build relies on is set here: a build folder keeps its cached options, so
# one configured before (e.g. without Qt) would otherwise stay as it was.
NORVASTA_IS=$is bash scripts/derle.sh build-win/ana -DCMAKE_BUILD_TYPE=Release -DNORVASTA_QT=ON \
  -DNORVASTA_ARAYUZ=ON -DNORVASTA_TESTLER=OFF -DNORVASTA_OLCUMLER=OFF -DNORVASTA_BULANIK=OFF \
  -DNORVASTA_PCH=OFF -DNORVASTA_TEMIZLEYICI= --target norvasta_maske_uret
maske=$(find build-win/ana -name norvasta_maske_uret -type f -perm -u+x | head -n1)
[[ -x $maske ]] || { echo "windows: the icon-mask tool was not built" >&2; exit 1; }

NORVASTA_IS=$is bash scripts/derle.sh build-win -DCMAKE_TOOLCHAIN_FILE="$kok/cmake/mingw64.cmake" \
  -DNORVASTA_QT_KOK="$qt" -DNORVASTA_MASKE_ARACI="$kok/$maske" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
  -DNORVASTA_QT=ON -DNORVASTA_ARAYUZ=ON -DNORVASTA_TESTLER=ON -DNORVASTA_OLCUMLER=OFF -DNORVASTA_BULANIK=OFF \
  -DNORVASTA_PCH=ON -DNORVASTA_EKRAN_YAZ=ON -DNORVASTA_TEMIZLEYICI= -DNORVASTA_UYARI_HATA=ON

fi
[[ $ne == derle ]] && exit 0

# Bounded; the Wine prefix is made first, outside every test's time-out; widget tests run on
# the offscreen platform, screenshot tests on a display of their own.
timeout 600 bash build-win/wine_calistir.sh --hazirla
# One server for the whole run, its system processes up before the first test: the tests that
# start first otherwise raced its start, and some hung at their end until their time-out. Not
# for the display prefix: its desktop process would outlive the display it started on.
WINEPREFIX="$kok/build-win/wine" wineserver -p
timeout 120 bash build-win/wine_calistir.sh cmd /c exit || true
# The prefix's desktop process ends a second after the last program using it, and starting it
# again cost each Qt test about 0.2 s: a program with a window (Wine's notepad, unseen without a
# display) holds it for the run.
bash build-win/wine_calistir.sh notepad </dev/null >/dev/null 2>&1 &
masaustu=$!
trap 'kill "$masaustu" 2>/dev/null || true' EXIT
kod=0
timeout 1800 bash -c "cd build-win && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel $test_is --timeout 300" || kod=$?
# A test binary whose listing came back empty under Wine would drop its tests without a failure.
for f in build-win/tests/*_tests.cmake; do
  if ! grep -q add_test "$f"; then echo "windows: no tests listed from $(basename "$f" _tests.cmake)" >&2; kod=1; fi
done
timeout 300 bash scripts/windows_baslat.sh build-win || kod=1
if [[ -f build-win/ekran/windows_program.png ]]; then
  mkdir -p artefaktlar/ekran
  cp build-win/ekran/windows_program.png artefaktlar/ekran/
fi
kill "$masaustu" 2>/dev/null || true
wait "$masaustu" 2>/dev/null || true
for p in build-win/wine build-win/wine-ekran build-win/wine-ekran.d/*; do
  if [[ -d $p ]]; then WINEPREFIX="$kok/$p" wineserver -k 2>/dev/null || true; fi
done
exit "$kod"
