#!/usr/bin/env bash
# Runs every libFuzzer target from its seed corpus (fuzz/corpus/<target>/)
# and prints per target its executions, coverage and findings.
#   scripts/fuzz.sh [SECONDS] [BUILD_DIR]
# SECONDS: time per target (default 60). BUILD_DIR: a clang build configured
# with -DVARNOCK_FUZZ=ON (default build-fuzz; configured here when missing).
# The corpus grown by a run is kept in BUILD_DIR/fuzz-corpus/<target>/ for the
# next one; inputs that crash, leak or hang land in BUILD_DIR/fuzz-findings/<target>/.
# Exits 1 when any target found something.
set -euo pipefail
case "${1:-}" in
  -h | --help)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${2:-"$here/build-fuzz"}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "fuzz.sh: SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  "$here/scripts/install-deps.sh"
  CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSANITIZE=address,undefined -DVARNOCK_FUZZ=ON
fi
cmake --build "$build" -j"$(nproc)" --target fuzzers

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
found=0
printf '%-36s %12s %8s %8s  %s\n' target executions cov ft findings
shopt -s nullglob
for fuzzer in "$build"/fuzzers/*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer")
  corpus="$build/fuzz-corpus/$name"
  findings="$build/fuzz-findings/$name"
  log="$build/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  [ -d "$here/fuzz/corpus/$name" ] && cp -rn "$here/fuzz/corpus/$name/." "$corpus/"
  status=0
  "$fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1 || status=$?
  executions=$(sed -nE 's/^stat::number_of_executed_units: *([0-9]+).*/\1/p' "$log" | tail -1)
  cov=$(grep -oE ' cov: [0-9]+' "$log" | tail -1 | tr -dc 0-9)
  ft=$(grep -oE ' ft: [0-9]+' "$log" | tail -1 | tr -dc 0-9)
  artifacts=("$findings"/*)
  if [ "$status" -ne 0 ] || [ ${#artifacts[@]} -gt 0 ]; then
    found=1
    printf '%-36s %12s %8s %8s  %s\n' "$name" "${executions:-?}" "${cov:-?}" "${ft:-?}" \
      "FOUND (exit $status): ${artifacts[*]:-see $log}"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | head -5 || true
  else
    printf '%-36s %12s %8s %8s  %s\n' "$name" "${executions:-?}" "${cov:-?}" "${ft:-?}" none
  fi
done
exit "$found"
