#!/usr/bin/env bash
# Builds and runs the packet backend's figures (root; about a quarter of an hour of traffic between
# two network namespaces made for the run, most of it the two shaping tables). Not part of CI.
# Usage: bench/nfq_olcum.sh [SURE_SN [gecis|baglanti|akin|toplu|kuyruk|sekilsiz|sekil|indir|yukle|kacak]]
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
klasor="$kok/build-olcum"
cmake -S "$kok" -B "$klasor" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$klasor" nfq_olcum >/dev/null
exec "$klasor/olcumler_ag/nfq_olcum" "$@"
