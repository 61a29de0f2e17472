#!/usr/bin/env bash
# What the whole program costs when nothing happens: its window open on the activity page, no
# traffic, CPU time of all its threads from /proc over 30 s after a 5 s settle; then the same with
# 1,000 open idle connections on the machine. Root. The program runs in a network namespace made
# for the run (its rules never touch the host's tables), on the offscreen platform, with a data
# folder of its own. Not part of CI.
# Usage: bench/bosta_olcum.sh [PROGRAM [divert]]   (default: build-test/bin/Norvasta; with divert, a
#        limit on a program that never runs holds the engine in divert mode: its rules in place,
#        no packet queued)
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$kok/build-test/bin/Norvasta}
mod=${2:-sniff}
[ -x "$program" ] || { echo "bosta_olcum: no program at $program" >&2; exit 1; }
command -v python3 >/dev/null || { echo "bosta_olcum: skipped: python3 holds the connections" >&2; exit 0; }

ad=nv-bosta-$$
gecici=$(mktemp -d)
pid=""
baglantilar=""
temizle() {
  [ -n "$baglantilar" ] && kill "$baglantilar" 2>/dev/null || true
  if [ -n "$pid" ]; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  ip netns del "$ad" 2>/dev/null || true
  rm -rf "$gecici"
}
trap temizle EXIT
ip netns add "$ad"
ip -n "$ad" link set lo up

veri="$gecici/Norvasta"
mkdir -p "$veri"
chmod 700 "$gecici" "$veri"
printf '{\r\n  "karsilama_gosterildi": true\r\n}' >"$veri/ayarlar.json"
if [ "$mod" = divert ]; then
  printf '{\r\n  "/nv-bosta/calismayan": {"yol": "/nv-bosta/calismayan", "ad": "calismayan", "engelli": false, "indirme": 102400, "yukleme": 0}\r\n}' \
    >"$veri/kurallar.json"
fi

ip netns exec "$ad" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$gecici" ProgramData="$gecici" \
  QT_QPA_PLATFORM=offscreen "$program" >"$gecici/cikti" 2>&1 &
pid=$!

tik=$(getconf CLK_TCK)
# utime + stime of every thread of the process, in clock ticks.
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
olc() {
  sleep 5
  local once sonra
  once=$(cpu)
  sleep 30
  kill -0 "$pid" 2>/dev/null || { echo "bosta_olcum: the program ended (see $gecici/cikti)" >&2; exit 1; }
  sonra=$(cpu)
  awk -v d=$((sonra - once)) -v t="$tik" 'BEGIN { printf "%.2f%% of a core (%.2f s CPU in 30 s)", d / t / 30 * 100, d / t }'
}

echo "== the whole program idle, $mod mode, window open on the activity page (load before: $(cut -d' ' -f1-3 /proc/loadavg))"
echo "no traffic:                  $(olc)"
# Divert mode is the one with queue rules of ours.
echo "queue rules of ours in the namespace: $(ip netns exec "$ad" iptables-save -t mangle 2>/dev/null | grep -c norvasta-nfq || true)"

# 1,000 connections that stay open and silent, on the namespace's loopback.
ip netns exec "$ad" python3 - <<'EOF' &
import socket, time
dinleyen = socket.socket()
dinleyen.bind(("127.0.0.1", 0))
dinleyen.listen(1024)
port = dinleyen.getsockname()[1]
tutulan = []
for _ in range(1000):
    s = socket.create_connection(("127.0.0.1", port))
    tutulan.append(s)
    tutulan.append(dinleyen.accept()[0])
time.sleep(120)
EOF
baglantilar=$!
echo "1,000 open idle connections: $(olc)"
echo "(load after: $(cut -d' ' -f1-3 /proc/loadavg))"
