#!/usr/bin/env bash
# Checks the naming style of .clang-tidy over every product and test source
# of the tree: each source in BUILD_DIR's compile_commands.json that lies in
# one of the repository's code folders (the build's generated sources do
# not), and the headers of those folders that they include. Any finding is an
# error and makes the script fail.
#
#   scripts/tidy.sh [BUILD_DIR]                 check (default BUILD_DIR: build)
#   scripts/tidy.sh --fix BUILD_DIR FOLDER...   rename in FOLDER... (e.g. sim tests/sim)
#   TIDY_JOBS=N: N checks at a time (default: one per core)
#
# Configure BUILD_DIR first (cmake writes compile_commands.json), and build it
# once, so that the generated headers exist. A build configured with
# -DVARNOCK_FUZZ=ON (clang) covers the fuzz targets too. --fix needs
# clang-apply-replacements (Debian's clang-tools); it renames every use in
# the TUs of the given folders and in their headers, so name every folder
# whose sources use the renamed names.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
fix=()
if [ "${1:-}" = "--fix" ]; then
  fix=(-fix)
  shift
  if [ $# -lt 2 ]; then
    echo "usage: scripts/tidy.sh --fix BUILD_DIR FOLDER..." >&2
    exit 2
  fi
fi
build=$(cd "${1:-$here/build}" 2>/dev/null && pwd) || {
  echo "tidy.sh: no build folder ${1:-$here/build}: configure one first (cmake -S . -B build)" >&2
  exit 2
}
shift || true
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy.sh: $build/compile_commands.json not found: configure with cmake first" >&2
  exit 2
fi

folders="common|toolkit|tools|blocks|channel|host|runtime|sim|tests|bench|fuzz"
if [ ${#fix[@]} -gt 0 ]; then
  folders=$(IFS='|'; echo "$*")
fi
# The repository's path as a literal inside the regular expressions.
root=$(printf '%s' "$here" | sed 's/[][\.*^$+?(){}|]/\\&/g')
pattern="^$root/($folders)/"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
# -Wno-unknown-warning-option: a gcc build's database holds gcc-only warning flags.
run-clang-tidy -quiet -p "$build" -j"${TIDY_JOBS:-$(nproc)}" "${fix[@]}" -header-filter="$pattern" \
  -extra-arg=-Wno-unknown-warning-option "$pattern" >"$log" 2>&1 || status=$?

# The findings, each once (a header's appear once per source that includes it).
findings=$(sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^/.*: (warning|error): ' | sort -u || true)
count=$(printf '%s' "$findings" | grep -c . || true)
if [ "$count" -gt 0 ]; then
  printf '%s\n' "$findings"
fi
if [ "$status" -ne 0 ] && [ "$count" -eq 0 ]; then
  # clang-tidy failed without a finding of its own: show what it said.
  sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -v '^clang-tidy' | head -50
fi
sources=$(grep -c '^clang-tidy' "$log" || true)
if [ ${#fix[@]} -gt 0 ]; then
  echo "tidy: ${count} findings in ($folders), renames applied"
  exit 0
fi
echo "tidy: ${count} findings in ${sources} sources"
if [ "$status" -ne 0 ] || [ "$count" -gt 0 ]; then
  exit 1
fi
