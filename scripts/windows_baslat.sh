#!/usr/bin/env bash
# windows_baslat.sh [build folder]: starts the built Norvasta.exe under Wine on a display of its
# own (Xvfb with the tray host trayer), from a copy of its deployed folder under a name with
# non-ASCII letters, with the stand-in driver library as WinDivert.dll. Checks that the main
# window and the tray icon show, keeps a picture of the window as <build>/ekran/windows_program.png,
# ends the program through File > Exit (its key, Ctrl+Q) and checks the exit reason it logged.
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
derleme=$(cd "${1:-$kok/build-win}" && pwd)
sure=60  # seconds for each step

gecici=$(mktemp -d)
xvfb="" tepsi="" program=""
temizle() {
  for p in "$program" "$tepsi" "$xvfb"; do
    if [[ -n $p ]]; then kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; fi
  done
  rm -rf "$gecici"
}
trap temizle EXIT
hata() { echo "windows_baslat: $*" >&2; exit 1; }
# bekle <command...>: runs the command every 0.2 s until it succeeds, at most $sure seconds.
bekle() {
  local son=$((SECONDS + sure))
  until "$@"; do
    ((SECONDS < son)) || return 1
    sleep 0.2
  done
}

klasor="$gecici/Ağ Sınırı Çalışma"
mkdir -p "$klasor" "$gecici/ekran"
for g in "$derleme"/bin/*; do
  case $(basename "$g") in testler_*) continue ;; esac
  cp -r "$g" "$klasor/"
done
cp "$derleme/testler/sahte_surucu.dll" "$klasor/WinDivert.dll"
# The display writes its frame buffer as an XWD file into $gecici/ekran: the window's picture is
# cut from it.
Xvfb -displayfd 3 -fbdir "$gecici/ekran" -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$gecici/ekran_no" 2>/dev/null &
xvfb=$!
bekle test -s "$gecici/ekran_no" || hata "Xvfb did not start"
export DISPLAY=":$(tr -d '\n' <"$gecici/ekran_no")"
trayer --edge bottom --align right --widthtype pixel --width 200 --heighttype pixel --height 32 >/dev/null 2>&1 &
tepsi=$!
panel_bul() { xwininfo -root -children 2>/dev/null | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}'; }
panel_var() { [[ -n $(panel_bul) ]]; }
bekle panel_var || hata "the tray host's panel did not appear"
panel=$(panel_bul)

export NORVASTA_WINE_EKRANI=$DISPLAY
unset QT_QPA_PLATFORM
# The data folder: Wine takes ProgramData from its prefix, not from the environment, and a program
# on a display runs in that display's prefix (wine_calistir.sh). Fresh, and past the first-run
# introduction, which would hold the window modal.
veri="$(bash "$derleme/wine_calistir.sh" --onek)/drive_c/ProgramData/Norvasta"
rm -rf "$veri"
mkdir -p "$veri"
printf '{\r\n  "karsilama_gosterildi": true\r\n}' >"$veri/ayarlar.json"
bash "$derleme/wine_calistir.sh" "$klasor/Norvasta.exe" >"$gecici/cikti" 2>&1 &
program=$!

# The main window: titled "Norvasta", mapped, larger than any tray icon.
pencere_bul() {
  xwininfo -root -children 2>/dev/null | awk '/"Norvasta": / {
    for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-]/) { split($i, b, "[x+-]"); if (b[1] > 200 && b[2] > 200) {print $1; exit} } }'
}
pencere_var() { [[ -n $(pencere_bul) ]]; }
bekle pencere_var || hata "no main window within $sure s; the program's output: $(cat "$gecici/cikti")"
pencere=$(pencere_bul)
gorunur() { xwininfo -id "$pencere" 2>/dev/null | grep -q "Map State: IsViewable"; }
bekle gorunur || hata "the main window is not mapped"
# The tray icon: a window embedded in the tray host's panel.
tepsi_simgesi() { xwininfo -id "$panel" -children 2>/dev/null | grep -Eq '^ +[0-9]+ child(ren)?:'; }
bekle tepsi_simgesi || hata "no tray icon in the tray host's panel within $sure s"

# The window's picture, once it has drawn: cut from the frame buffer by its place on the screen.
resmi_al() { python3 "$kok/scripts/xwd_kes.py" "$gecici/ekran/Xvfb_screen0" "$(xwininfo -id "$pencere")" "$gecici/pencere.png"; }
bekle resmi_al || hata "the main window's picture could not be taken (nothing drawn)"
mkdir -p "$derleme/ekran"
cp "$gecici/pencere.png" "$derleme/ekran/windows_program.png"

# File > Exit: a click on the menu bar's File opens the menu (another top-level window of the
# program's), a click on its last item, Exit, ends the program (keys sent by xdotool do not reach
# a Wine window without a window manager).
once=$(xwininfo -root -children | awk '{print $1}')
xdotool mousemove --sync --window "$pencere" 20 6 click 1 || hata "xdotool failed"
menu_bul() {
  xwininfo -root -children 2>/dev/null | awk -v once="$once" 'BEGIN { split(once, o, "\n"); for (i in o) eski[o[i]] = 1 }
    /\("norvasta\.exe" / && !($1 in eski) {
      for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+x[0-9]+[+-]/) { split($i, b, "[x+-]"); if (b[1] > 20 && b[2] > 20) {print $1, b[1], b[2]; exit} } }'
}
menu_var() { [[ -n $(menu_bul) ]]; }
bekle menu_var || hata "the File menu did not open; windows: $(xwininfo -root -children)"
read -r menu genislik yukseklik <<<"$(menu_bul)"
xdotool mousemove --sync --window "$menu" $((genislik / 2)) $((yukseklik - 8)) click 1 || hata "xdotool failed"
son=$((SECONDS + sure))
while kill -0 "$program" 2>/dev/null; do
  ((SECONDS < son)) || hata "the program still runs $sure s after Ctrl+Q"
  sleep 0.2
done
kod=0
wait "$program" || kod=$?
program=""
((kod == 0)) || hata "exit code $kod"
gunluk="$veri/norvasta.log"
[[ -f $gunluk ]] || hata "no log in the data folder"
sebep=$(grep -o 'cikis sebep=[a-z_]*' "$gunluk" | tail -n1)
[[ $sebep == "cikis sebep=pencere_menusu" ]] || hata "last exit reason: '${sebep:-none}'"
[[ ! -s "$veri/cokme.log" ]] || hata "a crash report was written"
echo "windows_baslat: window, tray icon and File > Exit under Wine; picture in $derleme/ekran/windows_program.png"
