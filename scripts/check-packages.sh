#!/usr/bin/env bash
# Builds the Debian packages varnock and varnock-dev from a built tree,
# extracts them into a temporary folder (no root install), runs the demo
# procedure with the extracted usr/bin/varnock-run and runs lintian over both.
# Fails on a lintian error; prints its warnings.
#   scripts/check-packages.sh [BUILD_DIR]
set -euo pipefail
case "${1:-}" in
  -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-"$here/build"}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

packages=$build/packages
rm -rf "$packages"
(cd "$build" && cpack -G DEB -B "$packages" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
version=$(grep -m1 -o 'CPACK_PACKAGE_VERSION "[^"]*"' "$build/CPackConfig.cmake" | cut -d'"' -f2)
debs=("$packages"/varnock_"$version"_*.deb "$packages"/varnock-dev_"$version"_*.deb)
for deb in "${debs[@]}"; do
  [ -f "$deb" ] || { echo "missing package $deb" >&2; exit 1; }
  echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Depends)"
  dpkg-deb -x "$deb" "$work/root"
done

# The extracted runtime finds its host, block, channel library and simulator
# from its own folder.
runtime=$work/root/usr/bin/varnock-run
[ "$("$runtime" --version)" = "varnock-run $version" ] || { "$runtime" --version; exit 1; }
"$runtime" "$here/examples/demo.yaml" --results "$work/results" >"$work/demo.log" 2>&1 ||
  { tail -40 "$work/demo.log"; echo "the demo failed from the extracted package" >&2; exit 1; }
grep '^verdict:' "$work/demo.log"

lintian --fail-on error --tag-display-limit 0 "${debs[@]}" | tee "$work/lintian.log"
echo "lintian: $(grep -c '^E:' "$work/lintian.log" || true) errors, $(grep -c '^W:' "$work/lintian.log" || true) warnings"
