#!/usr/bin/env bash
# derle.sh <build folder> [cmake options...]: configures (once) and builds.
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
klasor=$1
shift
cmake -S "$kok" -B "$klasor" -G Ninja "$@" >"$klasor.cmake.log" 2>&1 || { cat "$klasor.cmake.log"; exit 1; }
cmake --build "$klasor" --parallel "$(nproc)"
