#!/usr/bin/env bash
# The channel round trip under Wine against the same on Linux, in one run:
#   scripts/bench-windows.sh [WINDOWS_BUILD] [LINUX_BUILD] [ROUNDS] [BYTES]
# (defaults: build-windows/windows, build, 7 rounds, 64 bytes). Each round
# runs the Linux program, then the Windows one; the ratio printed is the
# median of the rounds' own ratios (Wine / Linux). Informational: Wine is not
# Windows.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
windows=${1:-"$here/build-windows/windows"}
linux=${2:-"$here/build"}
rounds=${3:-7}
bytes=${4:-64}
cmake --build "$windows" --target channel_round_trip >/dev/null
cmake --build "$linux" --target channel_round_trip >/dev/null

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/varnock-wine-XXXXXX")
export WINEPREFIX WINEDEBUG=-all
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 wineboot --init

ratios=()
for ((round = 1; round <= rounds; ++round)); do
  a=$("$linux/bin/channel_round_trip" "$bytes" | sed -E 's/.*: ([0-9.]+) us/\1/')
  b=$(/usr/lib/wine/wine64 "$windows/bin/channel_round_trip.exe" "$bytes" | tr -d '\r' |
    sed -E 's/.*: ([0-9.]+) us/\1/')
  echo "round $round: Linux $a us, Wine $b us"
  ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN {print b / a}')")
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}')
low=$(printf '%s\n' "${ratios[@]}" | sort -g | head -n1)
high=$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n1)
printf 'ratio: channel round trip Wine / Linux (%s bytes) = %.2f [%.2f .. %.2f, %d rounds]\n' \
  "$bytes" "$median" "$low" "$high" "$rounds"
