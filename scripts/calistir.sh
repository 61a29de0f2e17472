#!/usr/bin/env bash
# Builds the program and starts it; arguments go to the program.
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
bash "$kok/scripts/kur.sh" calistir
bash "$kok/scripts/derle.sh" "$kok/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVASTA_TESTLER=OFF -DNORVASTA_OLCUMLER=OFF
exec "$kok/build/bin/Norvasta" "$@"
