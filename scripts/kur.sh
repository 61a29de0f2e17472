#!/usr/bin/env bash
# Installs what the build and the tests need; does nothing when it is all there already.
set -euo pipefail

paketler=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6-dev libgl-dev
  nlohmann-json3-dev libicu-dev
  tzdata
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth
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
