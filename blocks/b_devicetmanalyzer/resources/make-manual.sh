#!/bin/sh
# Typesets the four-page block manual B_DeviceTMAnalyzer.pdf from
# B_DeviceTMAnalyzer.ms with groff (ms macros, tbl) and ps2pdf.
# The PDF is committed; run this only after changing the source.
#   usage: ./make-manual.sh [output.pdf]
set -eu
case "${1:-}" in -h | --help)
  echo "usage: $0 [output.pdf]   (default: B_DeviceTMAnalyzer.pdf beside this script)"
  exit 0 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/B_DeviceTMAnalyzer.pdf}
ps=$(mktemp)
trap 'rm -f "$ps"' EXIT
groff -ms -t -Tps -dpaper=a4 -P-pa4 -ww "$here/B_DeviceTMAnalyzer.ms" > "$ps"
ps2pdf -sPAPERSIZE=a4 "$ps" "$out"
pages=$(grep -ac '/Type */Page[^s]' "$out" || true)
echo "wrote $out ($pages pages)"
