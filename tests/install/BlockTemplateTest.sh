#!/usr/bin/env bash
# BlockTemplateTest.sh run|refusals BUILD_DIR TEMPLATE_DIR CXX_COMPILER [COMPILER_LAUNCHER]
#   run:      installs BUILD_DIR into a temporary prefix, builds TEMPLATE_DIR
#             against it, runs its procedure with the installed varnock-run and
#             describes the block;
#   refusals: find_package(Varnock 2.0) fails with CMake's version message, a
#             document that bdfgen refuses fails the build with its FILE:LINE,
#             and the installed varnock-run refuses a library without the
#             entry points.
set -euo pipefail
mode=$1 build=$2 template=$3 compiler=$4 launcher=${5:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

fail() {
  echo "FAILED: $1" >&2
  [ -n "${2:-}" ] && cat "$2" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "install" "$work/install.log"
configure=(-DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$compiler"
           -DCMAKE_BUILD_TYPE=RelWithDebInfo)
[ -n "$launcher" ] && configure+=(-DCMAKE_CXX_COMPILER_LAUNCHER="$launcher")

case "$mode" in
run)
  cmake -S "$template" -B "$work/build" "${configure[@]}" >"$work/configure.log" 2>&1 ||
    fail "configuring the template against $prefix" "$work/configure.log"
  cmake --build "$work/build" -j2 >"$work/build.log" 2>&1 || fail "building the template" "$work/build.log"
  [ -f "$work/build/B_Template.so" ] || fail "no B_Template.so"
  # The installed runtime, reached through its bin/ link, starts the installed
  # host and simulator from its own folder; the block lies elsewhere.
  runtime=$prefix/bin/varnock-run
  [ -L "$runtime" ] || fail "$runtime is not a link"
  "$runtime" "$template/template.yaml" --library-dir "$work/build" --results "$work/results" \
    >"$work/run.log" 2>&1 || fail "the template's procedure" "$work/run.log"
  grep -q "^verdict: PASS" "$work/run.log" || fail "no passing verdict" "$work/run.log"
  grep -q "Identity = Tollmark" "$work/run.log" || fail "no identity from analyzer-sim" "$work/run.log"
  "$runtime" describe B_Template --library-dir "$work/build" >"$work/describe.log" 2>&1 ||
    fail "describe" "$work/describe.log"
  for expected in "^B_Template: A template block" "^3 functions" "^Identify: " "^Scale: "; do
    grep -q "$expected" "$work/describe.log" || fail "describe lacks '$expected'" "$work/describe.log"
  done
  "$prefix/bin/analyzer-sim" --version >/dev/null || fail "the installed analyzer-sim"
  ;;
refusals)
  mkdir -p "$work/newer"
  cat >"$work/newer/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.24)
project(Newer LANGUAGES CXX)
find_package(Varnock 2.0 REQUIRED)
CMAKE
  if cmake -S "$work/newer" -B "$work/newer/build" "${configure[@]}" \
    >"$work/newer.log" 2>&1; then
    fail "find_package(Varnock 2.0) found 1.x" "$work/newer.log"
  fi
  grep -q 'compatible with requested version "2.0"' "$work/newer.log" ||
    fail "no version message" "$work/newer.log"

  cp -r "$template" "$work/bad"
  sed -i 's/id="Value" name="Value" type="double"/id="Value" name="Value" type="float3"/' \
    "$work/bad/B_Template.bdf.xml"
  line=$(grep -n 'type="float3"' "$work/bad/B_Template.bdf.xml" | cut -d: -f1)
  cmake -S "$work/bad" -B "$work/bad/build" "${configure[@]}" >"$work/bad.log" 2>&1 ||
    fail "configuring the template with a bad document" "$work/bad.log"
  if cmake --build "$work/bad/build" >>"$work/bad.log" 2>&1; then
    fail "a document with an unknown type built" "$work/bad.log"
  fi
  grep -q "B_Template.bdf.xml:$line: Value: unknown field type 'float3'" "$work/bad.log" ||
    fail "no FILE:LINE message of bdfgen" "$work/bad.log"

  # A shared library without the entry points, in a folder of block libraries.
  mkdir -p "$work/foreign"
  cp "$prefix"/lib/*/varnock/CommunicationChannel.so "$work/foreign/B_NoEntryPoints.so"
  if "$prefix/bin/varnock-run" describe B_NoEntryPoints --library-dir "$work/foreign" \
    >"$work/foreign.log" 2>&1; then
    fail "a library without entry points was described" "$work/foreign.log"
  fi
  grep -q "B_NoEntryPoints.so has no definition document" "$work/foreign.log" ||
    fail "no refusal of a library without entry points" "$work/foreign.log"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
echo "passed: $mode"
