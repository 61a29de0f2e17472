#!/usr/bin/env bash
# derle.sh <build folder> [cmake options...] [--target <target>...]: configures (only when the
# folder is new or the options changed) and builds everything or the targets named, through the
# compiler cache.
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
klasor=$1
shift
yapilandirma=()
hedefler=()
while (($#)); do
  if [[ $1 == --target ]]; then
    hedefler+=(--target "$2")
    shift 2
  else
    yapilandirma+=("$1")
    shift
  fi
done
set -- "${yapilandirma[@]}"

# The cache lives outside the checkout and serves every clone: paths under the checkout are
# hashed relative to it, and the build folder's own path is left out of the hash.
if [[ -z ${CCACHE_DIR:-} ]]; then
  if mkdir -p /var/cache/norvasta/ccache 2>/dev/null && [[ -w /var/cache/norvasta/ccache ]]; then
    export CCACHE_DIR=/var/cache/norvasta/ccache
  else
    export CCACHE_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/norvasta/ccache"
  fi
fi
export CCACHE_BASEDIR="$kok" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
onbellek=()
if command -v ccache >/dev/null 2>&1; then
  onbellek=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # The size limit lives in the cache's own settings, so every caller (the Qt cache's build, a
  # hand-run ccache) keeps to it, not to ccache's default of 5 GB.
  if ! grep -qs '^max_size' "$CCACHE_DIR/ccache.conf"; then
    mkdir -p "$CCACHE_DIR"
    ccache --max-size "${CCACHE_MAXSIZE:-15G}" >/dev/null
  fi
fi

secenekler="$* ${onbellek[*]}"
if [[ ! -f $klasor/build.ninja || $(cat "$klasor/.derle_secenekleri" 2>/dev/null) != "$secenekler" ]]; then
  mkdir -p "$klasor"
  cmake -S "$kok" -B "$klasor" -G Ninja "$@" "${onbellek[@]}" >"$klasor.cmake.log" 2>&1 || { cat "$klasor.cmake.log"; exit 1; }
  printf '%s' "$secenekler" >"$klasor/.derle_secenekleri"
fi
cmake --build "$klasor" --parallel "${NORVASTA_IS:-$(nproc)}" "${hedefler[@]}"
