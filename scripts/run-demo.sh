#!/usr/bin/env bash
# Fresh machine to a finished demo run: installs what the build and the demo
# need when it is missing, builds the runtime with the host, the block and the
# simulated analyzer (into build/bin/), and runs the demo procedure against the
# simulated analyzer.
#   scripts/run-demo.sh [PROCEDURE] [varnock-run options...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
procedure=${1:-"$here/examples/demo.yaml"}
shift || true

"$here/scripts/install-deps.sh"
# A fresh build folder builds no tests (scripts/test.sh turns them on and
# installs what they need); one that has them keeps them.
testing=()
[ -f "$build/CMakeCache.txt" ] || testing=(-DBUILD_TESTING=OFF)
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${testing[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target varnock-run
# The results go to <repository>/results unless the options name a folder.
results=(--results "$here/results")
for argument in "$@"; do
  case "$argument" in
    --results|--results=*) results=() ;;
  esac
done
exec "$build/bin/varnock-run" "$procedure" "${results[@]}" "$@"
