#!/usr/bin/env bash
# kur.sh [calistir|test]: installs what building and running the program needs ("calistir", the
# default), or that and the test toolchain ("test"); does nothing when it is all there already.
# kur.sh --liste calistir|test prints the package list and changes nothing.
set -euo pipefail

# Building and running: build tools and libraries, and the tools the program runs (iptables for
# the packet backend, addr2line from binutils for crash reports, pkexec and the polkit service
# that answers it for start at sign-in). The packet backend's kernel programs are built with
# clang and bpftool and loaded with libbpf (which links libelf and zlib).
calistir_paketleri=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  nlohmann-json3-dev libicu-dev
  tzdata
  qt6-translations-l10n qt6-qpa-plugins fonts-dejavu-core
  iptables libnetfilter-queue-dev libmnl-dev
  clang bpftool libbpf-dev libelf-dev zlib1g-dev
  pkexec polkitd
)
# Testing: the sanitizer and fuzz runtime (their compiler is in the set above), the faster
# linker, the test and benchmark libraries, the screens and desktop stand-ins (with fonts for the Devanagari and Chinese texts the window
# tests measure), network namespaces, the Windows cross-build and Wine.
test_paketleri=(
  libclang-rt-14-dev lld
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils trayer xdotool libxcb1-dev dbus-daemon fonts-lohit-deva fonts-wqy-microhei
  iproute2 util-linux
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64
)

if [[ ${1:-} == --liste ]]; then
  case ${2:-} in
    calistir) printf '%s\n' "${calistir_paketleri[@]}" ;;
    test) printf '%s\n' "${calistir_paketleri[@]}" "${test_paketleri[@]}" ;;
    *) echo "kur: --liste calistir|test" >&2; exit 2 ;;
  esac
  exit 0
fi
case ${1:-calistir} in
  calistir) paketler=("${calistir_paketleri[@]}") ;;
  test) paketler=("${calistir_paketleri[@]}" "${test_paketleri[@]}") ;;
  *) echo "kur: unknown set '$1' (calistir or test)" >&2; exit 2 ;;
esac

# One query for the whole list; a package dpkg does not know is reported on standard error only.
declare -A kurulu=()
while read -r ad durum; do
  [[ $durum == "install ok installed" ]] && kurulu[$ad]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${paketler[@]}" 2>/dev/null || true)
eksik=()
for p in "${paketler[@]}"; do
  [[ -n ${kurulu[$p]:-} ]] || eksik+=("$p")
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
if ((${#eksik[@]})); then
  echo "kur: installing ${eksik[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${eksik[@]}"
fi

# Interface icons: the npm package pinned by package.json and package-lock.json, installed into
# node_modules when the lock changed since the last install (the machine's npm, else Debian's).
kok=$(cd "$(dirname "$0")/.." && pwd)
damga="$kok/node_modules/.norvasta-kilit"
ozet=$(sha256sum "$kok/package-lock.json" | cut -d' ' -f1)
if [[ $(cat "$damga" 2>/dev/null) != "$ozet" ]]; then
  if ! command -v npm >/dev/null 2>&1; then
    echo "kur: installing npm"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm
  fi
  echo "kur: installing the icon package (npm ci)"
  (cd "$kok" && npm ci --ignore-scripts --no-audit --no-fund)
  printf '%s' "$ozet" >"$damga"
fi
