#!/usr/bin/env bash
# Installs what the build and the tests need; does nothing when it is all there already.
set -euo pipefail

paketler=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  nlohmann-json3-dev libicu-dev
  tzdata
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils trayer xdotool libxcb1-dev
  qt6-translations-l10n qt6-qpa-plugins fonts-dejavu-core dbus-daemon
  iproute2 iptables libnetfilter-queue-dev libmnl-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine wine64 util-linux
)

eksik=()
for p in "${paketler[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    eksik+=("$p")
  fi
done

if ((${#eksik[@]})); then
  echo "kur: installing ${eksik[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${eksik[@]}"
fi

# Interface icons: the npm package pinned by package.json and package-lock.json, installed into
# node_modules only when what is there does not match the lock (the machine's npm, else Debian's).
kok=$(cd "$(dirname "$0")/.." && pwd)
if ! command -v npm >/dev/null 2>&1; then
  echo "kur: installing npm"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends npm
fi
if ! node -e '
  const fs = require("fs"), path = require("path");
  const kok = process.argv[1];
  const kilit = JSON.parse(fs.readFileSync(path.join(kok, "package-lock.json"), "utf8"));
  for (const [yer, paket] of Object.entries(kilit.packages)) {
    if (yer === "") continue;
    const kurulu = JSON.parse(fs.readFileSync(path.join(kok, yer, "package.json"), "utf8"));
    if (kurulu.version !== paket.version) process.exit(1);
  }' "$kok" 2>/dev/null; then
  echo "kur: installing the icon package (npm ci)"
  (cd "$kok" && npm ci --ignore-scripts --no-audit --no-fund)
fi
