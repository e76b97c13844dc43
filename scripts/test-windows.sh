#!/usr/bin/env bash
# The Windows x64 build and its suites under Wine, from a clean clone:
#   scripts/test-windows.sh [BUILD_DIR] [LINUX_BUILD_DIR]
# Installs mingw-w64 and wine64 when missing, builds the dependencies once
# (BUILD_DIR/deps, kept for later runs), a native bdfgen and the Linux shared
# objects whose exports the DLLs are compared with (LINUX_BUILD_DIR, default
# BUILD_DIR/linux; CI passes its Linux build, which has them already),
# cross-builds (warnings are errors) and runs the Windows suites under wine64
# in a fresh Wine prefix, which it removes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build-windows"}
linux=${2:-"$build/linux"}
jobs=$(nproc)

"$here/scripts/install-deps.sh"
missing=()
for p in g++-mingw-w64-x86-64-posix wine64; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

"$here/scripts/build-windows-deps.sh" "$build/deps"

# What runs on this machine at build time, and what the exports are compared with.
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$linux" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "${launcher[@]}"
fi
cmake --build "$linux" -j"$jobs" --target bdfgen B_DeviceTMAnalyzer CommunicationChannel

cmake -S "$here" -B "$build/windows" -DCMAKE_BUILD_TYPE=Release -DVARNOCK_WERROR=ON \
  --toolchain "$here/cmake/Toolchain-x86_64-w64-mingw32.cmake" \
  -DVARNOCK_WINDOWS_DEPS="$build/deps" -DVARNOCK_NATIVE_BDFGEN="$linux/bin/bdfgen" \
  -DVARNOCK_LINUX_BUILD="$linux" "${launcher[@]}"
cmake --build "$build/windows" -j"$jobs"

# A Wine prefix of this run's own, gone afterwards.
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/varnock-wine-XXXXXX")
export WINEPREFIX WINEDEBUG=-all
wineserver=/usr/lib/wine/wineserver
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# One server for the whole run, and the prefix made before the suites start
# (each would otherwise wait for it, in parallel).
"$wineserver" -p
/usr/lib/wine/wine64 wineboot --init
# Cases that cannot hold under Wine (several users, permission bits,
# signals, fork) are left out of the Windows build or skipped with their
# reason; any labelled posix is excluded here. Now and then Wine itself fails
# to start a program ("failed to map the shared user data"): a failed case
# runs once more, and a case that fails twice fails the run.
ctest --test-dir "$build/windows" --output-on-failure -j"$jobs" --timeout 600 -LE posix \
  --repeat until-pass:2
