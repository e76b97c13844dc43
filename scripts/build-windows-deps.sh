#!/usr/bin/env bash
# Builds the libraries the Windows cross build links, for x86_64-w64-mingw32,
# from Debian packages only, into a prefix that later runs reuse:
#   scripts/build-windows-deps.sh PREFIX
# - Boost.Filesystem and Boost.Timer (with Boost.Chrono): their sources from Debian's source
#   package (apt's deb-src), compiled against the Boost headers of
#   libboost-dev (Boost.System is header-only);
# - GoogleTest and GoogleMock: the sources the googletest package installs;
# - CLI11: header-only, from libcli11-dev.
# PREFIX/.complete marks a finished prefix; delete the folder to rebuild.
set -euo pipefail
prefix=${1:?usage: build-windows-deps.sh PREFIX}
mkdir -p "$prefix"
prefix=$(cd "$prefix" && pwd)
if [ -f "$prefix/.complete" ]; then
  exit 0
fi
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
ar=x86_64-w64-mingw32-ar
work="$prefix/.work"
rm -rf "$work" "$prefix/include" "$prefix/lib"
mkdir -p "$work" "$prefix/include" "$prefix/lib"
jobs=${VARNOCK_JOBS:-$(nproc)}

# Headers: Boost's and CLI11's are the same for every target.
boost_headers=/usr/include/boost
[ -d "$boost_headers" ] || { echo "libboost-dev is missing ($boost_headers)" >&2; exit 1; }
ln -s "$boost_headers" "$prefix/include/boost"
ln -s /usr/include/CLI "$prefix/include/CLI"

# Boost's compiled parts from its Debian source package, unpacked only in
# the folders that are compiled.
# The versioned source package behind the headers in use (boost1.74, say).
boost_package=$(dpkg-query -S "$boost_headers/version.hpp" | cut -d: -f1)
boost_package=$(dpkg-query -W -f='${source:Package}' "$boost_package")
if ! apt-get source --print-uris "$boost_package" 2>/dev/null | grep -q orig; then
  # apt knows no source packages yet: deb-src lines beside its deb lines,
  # from the same archives.
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/varnock-deb-src.sources >/dev/null
  else
    grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/varnock-deb-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
fi
cache="${VARNOCK_DEB_SOURCE_CACHE:-$(dirname "$prefix")/deb-sources}"
mkdir -p "$cache"
(cd "$cache" && { ls "${boost_package}"_*.orig.tar.* >/dev/null 2>&1 ||
  apt-get source --download-only -qq "$boost_package" 2>&1 | grep -v 'unsandboxed' || true; })
orig=$(ls "$cache/${boost_package}"_*.orig.tar.* | head -n1)
tar -xf "$orig" -C "$work" --wildcards '*/libs/filesystem/src/*' '*/libs/timer/src/*' \
  '*/libs/chrono/src/*'
boost_src=$(ls -d "$work"/boost*/ | head -n1)

compile_library() { # name, sources...
  local name=$1
  shift
  local objects=()
  for source in "$@"; do
    local object="$work/$name-$(basename "$source" .cpp).o"
    "$cxx" -std=c++17 -O2 -DNDEBUG -DBOOST_ALL_NO_LIB -DBOOST_FILESYSTEM_STATIC_LINK=1 \
      -DBOOST_TIMER_STATIC_LINK=1 -DBOOST_CHRONO_STATIC_LINK=1 -DBOOST_SYSTEM_STATIC_LINK=1 \
      -DBOOST_USE_WINDOWS_H -DWIN32_LEAN_AND_MEAN -DNOMINMAX \
      -I"$prefix/include" -c "$source" -o "$object" &
    objects+=("$object")
  done
  wait
  "$ar" rcs "$prefix/lib/lib$name.a" "${objects[@]}"
}
compile_library boost_filesystem "$boost_src"/libs/filesystem/src/*.cpp
# Boost.Timer's CPU timer reads Boost.Chrono's clocks: one archive for both.
compile_library boost_timer "$boost_src"/libs/timer/src/*.cpp "$boost_src"/libs/chrono/src/*.cpp

# GoogleTest and GoogleMock from the sources of the googletest package.
cmake -S /usr/src/googletest -B "$work/googletest" -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$work/googletest" -j"$jobs" >/dev/null
cmake --install "$work/googletest" >/dev/null

rm -rf "$work"
touch "$prefix/.complete"
echo "Windows dependencies ready in $prefix"
