#!/usr/bin/env bash
# Fresh machine to passing tests: installs what is missing (the test-only
# packages too), configures, builds (warnings are errors) and runs the whole
# CTest suite.
#   scripts/test.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
shift || true

"$here/scripts/install-deps.sh" --test
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNOCK_WERROR=ON -DBUILD_TESTING=ON "$@"
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
