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
calistir() {  # calistir <stub folder>: runs kur.sh with the stubs first on PATH
  rm -f "$gecici/cagrilar"
  PATH="$1:$PATH" bash "$kok/scripts/kur.sh" >/dev/null
}

# 1. The real package database, as left by a completed set-up: a second run calls no package
#    tool. A name dpkg never reports as installed (a virtual package) fails here.
mkdir "$gecici/a"
for t in apt-get apt sudo; do stub "$gecici/a" "$t"; done
calistir "$gecici/a"
if [[ -s $gecici/cagrilar ]]; then
  echo "FAIL: a run after set-up called: $(cat "$gecici/cagrilar")"
  echo "      (not a set-up machine? run scripts/kur.sh first)"
  hata=1
fi

# 2. One package missing: only that one is asked for.
mkdir "$gecici/b"
for t in apt-get apt sudo; do stub "$gecici/b" "$t"; done
cat >"$gecici/b/dpkg-query" <<'SON'
#!/bin/sh
for a; do p=$a; done
if [ "$p" = cmake ]; then exit 1; fi
printf 'install ok installed'
SON
chmod +x "$gecici/b/dpkg-query"
calistir "$gecici/b"
kurulan=$(grep -c -- ' install ' "$gecici/cagrilar" || true)
if [[ $kurulan -ne 1 ]] || ! grep -q -- 'install -y -qq --no-install-recommends cmake$' "$gecici/cagrilar"; then
  echo "FAIL: expected one install of cmake alone, got: $(cat "$gecici/cagrilar")"
  hata=1
fi
exit $hata
