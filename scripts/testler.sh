#!/usr/bin/env bash
# Builds and runs every test: a normal build, an ASan+UBSan build (with the fuzz targets, run for a
# bounded time), a TSan build of the threaded non-Qt tests, and the Windows cross-build under
# Wine. Benchmarks are built in the normal build and run briefly to report their figures. Each
# stage's wall time is printed at the end.
#   bash scripts/testler.sh --yuk   instead: the normal build's suite under load (scripts/yuk_testi.sh;
#                                   not part of CI)
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
cd "$kok"
if [[ ${1:-} == --yuk ]]; then exec bash scripts/yuk_testi.sh; fi

asamalar=()
asama_basi=0
asama_adi=""
asama() {  # asama <name>: ends the stage before (recording its time) and starts the next
  local simdi
  simdi=$(date +%s)
  if [[ -n $asama_adi ]]; then asamalar+=("$(printf '%-34s %5d s' "$asama_adi" $((simdi - asama_basi)))"); fi
  asama_adi=$1
  asama_basi=$simdi
  [[ -n $1 ]] && echo "== $1"
  return 0
}
baslangic=$(date +%s)
sureleri_yaz() {
  local kod=$?
  asama ""
  echo "== stage times"
  printf '%s\n' "${asamalar[@]}"
  printf '%-34s %5d s\n' "total" $(($(date +%s) - baslangic))
  return $kod
}
trap sureleri_yaz EXIT

asama "set-up"
bash scripts/kur.sh test

is=$(nproc)
# Many tests spend their time waiting (on a window, a child process, a time-out they check), so a
# small machine runs more of them than it has cores.
test_is=$((is < 4 ? 4 : is))
ctest_calistir() {
  local klasor=$1
  shift
  (cd "$klasor" && ctest --output-on-failure --parallel "$test_is" --timeout 300 "$@")
}

# The screenshots of the normal build are kept as artefacts, also when a test failed.
ekranlari_sakla() {
  rm -rf artefaktlar/ekran
  mkdir -p artefaktlar/ekran
  if compgen -G "build-test/ekran/*.png" >/dev/null; then cp build-test/ekran/*.png artefaktlar/ekran/; fi
  echo "screenshots in artefaktlar/ekran: $(ls -1 artefaktlar/ekran | wc -l)"
}

asama "normal build"
# Debug information as line tables only: a crash report's lines need no more, and the build
# compiles about a tenth faster than with full debug information.
bash scripts/derle.sh build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVASTA_UYARI_HATA=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
asama "normal tests"
ctest_calistir build-test || { ekranlari_sakla; exit 1; }
ekranlari_sakla

asama "ASan + UBSan build"
# The clang builds go without precompiled headers: with them, every object that used one missed
# the compiler cache from a clone in another folder (warm ASan build 176 s against 27 s without,
# on 2 cores), and from an empty cache they saved nothing (312 s against 271 s).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$kok/tests/lsan.supp:print_suppressions=0"
bash scripts/derle.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DNORVASTA_TEMIZLEYICI=adres -DNORVASTA_BULANIK=ON -DNORVASTA_OLCUMLER=OFF -DNORVASTA_EKRAN_YAZ=OFF -DNORVASTA_PCH=OFF
asama "ASan + UBSan tests"
ctest_calistir build-asan

asama "fuzz targets (bounded)"
# Each target on a core of its own for its 20 s, as many at once as there are cores.
bulanik_calistir() {
  local f=$1 korpus kod=0
  korpus=$(mktemp -d)
  local sozluk=()
  [[ -f $f.dict ]] && sozluk=(-dict="$f.dict")
  "$f" -max_total_time=20 -rss_limit_mb=2048 "${sozluk[@]}" "$korpus" >"$korpus.log" 2>&1 || kod=$?
  echo "$(basename "$f"):"
  tail -n 2 "$korpus.log"
  rm -rf "$korpus" "$korpus.log"
  return "$kod"
}
bulaniklar=()
for f in build-asan/bulanik/*; do [[ -x $f ]] && bulaniklar+=("$f"); done
for ((i = 0; i < ${#bulaniklar[@]}; i += is)); do
  isler=()
  for f in "${bulaniklar[@]:i:is}"; do
    bulanik_calistir "$f" >"$f.sonuc" 2>&1 &
    isler+=($!)
  done
  hata=0
  for j in "${isler[@]}"; do wait "$j" || hata=1; done
  for f in "${bulaniklar[@]:i:is}"; do cat "$f.sonuc"; rm -f "$f.sonuc"; done
  ((hata == 0)) || { echo "a fuzz target found a fault"; exit 1; }
done
unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS

asama "TSan build"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
# Only the binaries that hold tsan-labelled tests (and what they run) are built.
bash scripts/derle.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DNORVASTA_TEMIZLEYICI=is_parcacigi -DNORVASTA_ARAYUZ=OFF -DNORVASTA_OLCUMLER=OFF -DNORVASTA_EKRAN_YAZ=OFF -DNORVASTA_PCH=OFF \
  --target norvasta_tsan_testleri
asama "TSan tests"
ctest_calistir build-tsan -L tsan
unset TSAN_OPTIONS

# The whole Windows program with Qt, every layer and Norvasta.exe (its one-time Qt cache is built
# by the first call, outside this stage's usual figure); then every test of that build under Wine
# (widget tests offscreen, screenshot tests on Xvfb) and the program's own start on a display.
asama "Windows build (mingw-w64)"
bash scripts/windows.sh derle
asama "Windows tests under Wine"
bash scripts/windows.sh test

asama "benchmarks (figures only)"
for b in build-test/olcumler/*; do
  [[ -x $b ]] || continue
  "$b" --benchmark_min_time=0.05 2>&1 | grep -v '^\*\*\*' || true
done
