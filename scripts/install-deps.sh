#!/usr/bin/env bash
# Installs the Debian packages that are missing, with apt-get. Safe to run
# again: it does nothing when all are there.
#   scripts/install-deps.sh          what the build and the demo need
#   scripts/install-deps.sh --test   that, and what the tests, the fuzz
#                                    targets, CI and the package check need
set -euo pipefail

# The build of the programs, the block and the simulator (scripts/run-demo.sh).
packages=(
  cmake g++ make pkg-config
  libboost-filesystem-dev libboost-timer-dev libboost-system-dev
  libpugixml-dev libyaml-cpp-dev libsqlite3-dev libcli11-dev
  libfftw3-dev libeigen3-dev
  libpq-dev
)
# The tests and benchmarks (scripts/test.sh), the sanitizer and fuzz builds
# (clang), the HiSLIP captures (tshark), the report pages (chromium), the
# resource checks (imagemagick, groff, ghostscript), the test results server
# (postgresql), the Debian packages and their check (dpkg-dev, file, lintian).
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  sqlite3 postgresql
  clang libclang-rt-14-dev
  clang-tidy
  lxi-tools tshark
  imagemagick groff ghostscript
  chromium
  dpkg-dev file lintian
)

usage="usage: $0 [--test]  (--test: also the packages the tests, CI and the package check need)"
case "${1:-}" in
  "") ;;
  --test) packages+=("${test_packages[@]}") ;;
  -h|--help) echo "$usage"; exit 0 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
# tshark asks whether non-root users may capture; answer no without a prompt.
echo "wireshark-common wireshark-common/install-setuid boolean false" | "${sudo_cmd[@]}" debconf-set-selections 2>/dev/null || true
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
