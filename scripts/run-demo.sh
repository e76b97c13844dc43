#!/usr/bin/env bash
# Fresh machine to a finished demo run: installs what is missing, builds the
# runtime with the host, the block and the simulated analyzer, and runs the
# demo procedure against the simulated analyzer.
#   scripts/run-demo.sh [PROCEDURE] [varnock-run options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
procedure=${1:-"$here/examples/demo.yaml"}
shift || true

"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target varnock-run
# The results go to <repository>/results unless the options name a folder.
results=(--results "$here/results")
for argument in "$@"; do
  case "$argument" in
    --results|--results=*) results=() ;;
  esac
done
exec "$build/bin/varnock-run" "$procedure" "${results[@]}" "$@"
