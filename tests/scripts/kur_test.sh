#!/usr/bin/env bash
# kur.sh must touch nothing when everything is installed, and ask only for what is missing.
# Package tools are replaced on PATH by stubs that record their arguments.
set -euo pipefail
kok=$1
gecici=$(mktemp -d)
trap 'rm -rf "$gecici"' EXIT
hata=0

stub() {  # stub <folder> <name>: records "<name> <args>" and succeeds
  printf '#!/bin/sh\necho "%s $*" >>"%s/cagrilar"\n' "$2" "$gecici" >"$1/$2"
  chmod +x "$1/$2"
}
calistir() {  # calistir <stub folder> [set]: runs kur.sh with the stubs first on PATH
  rm -f "$gecici/cagrilar"
  PATH="$1:$PATH" bash "$kok/scripts/kur.sh" "${@:2}" >/dev/null
}

# 1. The real package database, as left by a completed set-up: a second run calls no package
#    tool. A name dpkg never reports as installed (a virtual package) fails here.
mkdir "$gecici/a"
for t in apt-get apt sudo; do stub "$gecici/a" "$t"; done
for takim in calistir test; do
  calistir "$gecici/a" "$takim"
  if [[ -s $gecici/cagrilar ]]; then
    echo "FAIL: a '$takim' run after set-up called: $(cat "$gecici/cagrilar")"
    echo "      (not a set-up machine? run scripts/kur.sh test first)"
    hata=1
  fi
done

# 2. One package missing: only that one is asked for.
mkdir "$gecici/b"
for t in apt-get apt sudo; do stub "$gecici/b" "$t"; done
cat >"$gecici/b/dpkg-query" <<'SON'
#!/bin/sh
echo "dpkg-query" >>"$CAGRILAR"
shift 2
for p; do
  if [ "$p" != cmake ]; then printf '%s install ok installed\n' "$p"; fi
done
SON
chmod +x "$gecici/b/dpkg-query"
export CAGRILAR="$gecici/cagrilar"
for takim in calistir test; do
  calistir "$gecici/b" "$takim"
  kurulan=$(grep -c -- ' install ' "$gecici/cagrilar" || true)
  if [[ $kurulan -ne 1 ]] || ! grep -q -- 'install -y -qq --no-install-recommends cmake$' "$gecici/cagrilar"; then
    echo "FAIL: '$takim': expected one install of cmake alone, got: $(cat "$gecici/cagrilar")"
    hata=1
  fi
  # The whole list is asked about in one query.
  if [[ $(grep -c '^dpkg-query$' "$gecici/cagrilar") -ne 1 ]]; then
    echo "FAIL: '$takim': expected one package query, got: $(cat "$gecici/cagrilar")"
    hata=1
  fi
done

# 3. The run command's set holds no test tool; the test command's set holds every one of them
#    and everything the run command needs (clang builds the kernel programs, so it is in both).
test_araclari=(libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  x11-utils trayer xdotool dbus-daemon g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev wine wine64)
calistirma=$(bash "$kok/scripts/kur.sh" --liste calistir)
testler=$(bash "$kok/scripts/kur.sh" --liste test)
for p in "${test_araclari[@]}"; do
  if grep -qx -- "$p" <<<"$calistirma"; then echo "FAIL: the run set holds the test tool $p"; hata=1; fi
  if ! grep -qx -- "$p" <<<"$testler"; then echo "FAIL: the test set lacks $p"; hata=1; fi
done
while read -r p; do
  if ! grep -qx -- "$p" <<<"$testler"; then echo "FAIL: the test set lacks $p of the run set"; hata=1; fi
done <<<"$calistirma"
exit $hata
