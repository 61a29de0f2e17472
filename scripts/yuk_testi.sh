#!/usr/bin/env bash
# yuk_testi.sh: the whole normal-build suite on a busy machine. Builds build-test as the test script
# does, then runs every test at twice as many at once as there are cores, beside twice as many CPU
# hogs as cores and a full-speed TCP transfer between two network namespaces of its own (made here,
# with addresses only inside them, and removed at the end). Prints the load it saw and the
# transfer's rate, and ends 0 when every test passed. Not part of CI: run by hand (as root, for the
# namespaces), also through `bash scripts/testler.sh --yuk`.
set -euo pipefail
kok=$(cd "$(dirname "$0")/.." && pwd)
cd "$kok"

if [[ $(id -u) -ne 0 ]]; then
  echo "load run: needs root (it makes network namespaces)" >&2
  exit 2
fi

is=$(nproc)
test_is=$((2 * is))
domuz_sayisi=$((2 * is))

bash scripts/kur.sh test
bash scripts/derle.sh build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVASTA_UYARI_HATA=ON \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
trafik="$kok/build-test/testler/nfq_trafik"
[[ -x $trafik ]] || { echo "load run: $trafik was not built" >&2; exit 2; }

kayit=$(mktemp -d)
# A prefix of its own: the tests clear only their own leftover namespaces.
a="nvyuk$$a"
b="nvyuk$$b"
domuzlar=()
aktarim=""
yuk_izi=""
temizle() {
  local kod=$?
  for p in "${domuzlar[@]}" $aktarim $yuk_izi; do kill "$p" 2>/dev/null || true; done
  for p in "${domuzlar[@]}" $aktarim $yuk_izi; do wait "$p" 2>/dev/null || true; done
  ip netns del "$a" 2>/dev/null || true
  ip netns del "$b" 2>/dev/null || true
  rm -rf "$kayit"
  return $kod
}
trap temizle EXIT

# The transfer's pair: the server in one namespace, the client in the other, on one veth pair made
# inside the first (no end ever appears outside), on the traffic program's test range.
ip netns add "$a"
ip netns add "$b"
ip -n "$a" link set lo up
ip -n "$b" link set lo up
ip -n "$a" link add "$a" type veth peer name "$b" netns "$b"
ip -n "$a" addr add 10.200.0.1/24 dev "$a"
ip -n "$b" addr add 10.200.0.2/24 dev "$b"
ip -n "$a" link set "$a" up
ip -n "$b" link set "$b" up

# The traffic program lives at most two minutes a run: new runs back to back, each transfer's
# bytes and milliseconds kept ("son MS BAYT").
(
  while :; do
    ip netns exec "$a" "$trafik" sunucu 10.200.0.1 8080 120 >/dev/null &
    sunucu=$!
    ip netns exec "$b" "$trafik" istemci 10.200.0.1 8080 indir 110 2>/dev/null | grep '^son' >>"$kayit/aktarim" || true
    kill "$sunucu" 2>/dev/null || true
    wait "$sunucu" 2>/dev/null || true
  done
) &
aktarim=$!

for ((i = 0; i < domuz_sayisi; ++i)); do
  sh -c 'while :; do :; done' &
  domuzlar+=($!)
done

# The one-minute load average, every 30 s.
(
  while :; do
    cut -d' ' -f1 /proc/loadavg >>"$kayit/yuk"
    sleep 30
  done
) &
yuk_izi=$!

echo "load run: $is cores, $test_is tests at once, $domuz_sayisi CPU hogs, a transfer between $a and $b"
baslangic=$(date +%s)
kod=0
(cd build-test && ctest --output-on-failure --parallel "$test_is" --timeout 300) || kod=$?
sure=$(($(date +%s) - baslangic))

echo "== load run figures"
if [[ -s $kayit/yuk ]]; then
  sort -n "$kayit/yuk" | awk '{ v[NR] = $1; t += $1 } END { printf "load average (1 min, every 30 s): min %s, median %s, max %s, mean %.1f over %d readings\n", v[1], v[int((NR + 1) / 2)], v[NR], t / NR, NR }'
fi
if [[ -s $kayit/aktarim ]]; then
  awk '{ ms += $2; bayt += $3 } END { if (ms > 0) printf "transfer beside it: %d runs, %.1f MB/s on average\n", NR, bayt / 1048576 / (ms / 1000) }' "$kayit/aktarim"
else
  echo "transfer beside it: no run ended within the suite (it ran the whole time)"
fi
echo "suite time: $sure s"
if ((kod == 0)); then
  echo "load run: passed"
else
  echo "load run: FAILED (ctest exit code $kod)"
fi
exit "$kod"
