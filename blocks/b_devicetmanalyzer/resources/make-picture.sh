#!/bin/sh
# Draws the instrument picture B_DeviceTMAnalyzer.jpg (353 x 231) with ImageMagick.
# The JPEG is committed; run this only after changing the drawing.
#   usage: ./make-picture.sh [output.jpg]
set -eu
case "${1:-}" in -h | --help)
  echo "usage: $0 [output.jpg]   (default: B_DeviceTMAnalyzer.jpg beside this script)"
  exit 0 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/B_DeviceTMAnalyzer.jpg}
font=DejaVu-Sans

# A spectrum with a flat-topped channel, adjacent-channel shoulders and noise,
# as polyline points inside the screen (x 24..200, y 40..130).
trace=$(awk 'BEGIN {
  srand(7)
  for (x = 24; x <= 200; x += 2) {
    d = (x - 112) / 88; if (d < 0) d = -d
    if (d < 0.25) y = 58
    else if (d < 0.55) y = 58 + (d - 0.25) * 150
    else y = 103 + (d - 0.55) * 40
    y += (rand() - 0.5) * (d < 0.25 ? 3 : 7)
    printf "%d,%d ", x, y
  }
}')

grid=""
for x in 42 60 78 96 114 132 150 168 186; do grid="$grid line $x,38 $x,132"; done
for y in 50 62 74 86 98 110 122; do grid="$grid line 22,$y 202,$y"; done

keys=""
for row in 0 1 2 3; do
  for col in 0 1 2; do
    x=$((222 + col * 22)); y=$((40 + row * 18))
    keys="$keys roundrectangle $x,$y $((x + 16)),$((y + 11)) 2,2"
  done
done

convert -size 353x231 xc:'#d7dadd' \
  -fill '#4a4f55' -draw 'roundrectangle 4,4 348,226 10,10' \
  -fill '#b9bec4' -draw 'roundrectangle 10,10 342,220 8,8' \
  -fill '#30353b' -draw 'rectangle 14,30 210,140' \
  -fill '#0b1f2e' -draw 'rectangle 20,36 204,134' \
  -stroke '#24465c' -strokewidth 1 -fill none -draw "$grid" \
  -stroke '#f2d64b' -strokewidth 1.5 -fill none -draw "polyline $trace" \
  -stroke none -fill '#7fd0ff' -font "$font" -pointsize 8 \
  -draw "text 24,46 'Ref 29.50 dBm   Att 10 dB'" \
  -draw "text 24,131 'CF 1.92 GHz       Span 50 MHz'" \
  -fill '#1d2126' -font "$font" -pointsize 12 -draw "text 16,24 'TM Analyzer'" \
  -pointsize 8 -draw "text 250,24 'ET / DPD  Q27'" \
  -fill '#eef0f2' -stroke '#6b7178' -strokewidth 1 -draw "$keys" \
  -fill '#8c939a' -stroke '#4a4f55' -draw 'circle 300,70 300,50' \
  -fill '#a9b0b7' -draw 'circle 300,70 300,60' \
  -stroke none -fill '#2e7d32' -draw 'circle 326,40 326,36' \
  -fill '#1d2126' -pointsize 7 \
  -draw "text 316,53 'POWER'" \
  -fill '#c8a24a' -stroke '#5d4a1e' -strokewidth 1 \
  -draw 'circle 40,185 40,173' -draw 'circle 90,185 90,178' -draw 'circle 125,185 125,178' \
  -draw 'circle 160,185 160,178' -draw 'circle 200,185 200,178' -draw 'circle 235,185 235,178' \
  -draw 'circle 270,185 270,178' \
  -fill '#2b2f33' -stroke none \
  -draw 'circle 40,185 40,179' -draw 'circle 90,185 90,182' -draw 'circle 125,185 125,182' \
  -draw 'circle 160,185 160,182' -draw 'circle 200,185 200,182' -draw 'circle 235,185 235,182' \
  -draw 'circle 270,185 270,182' \
  -fill '#1d2126' -pointsize 8 \
  -draw "text 26,210 'RF IN'" -draw "text 80,210 'BB_I'" -draw "text 114,210 'BB_Q'" \
  -draw "text 146,210 'TRIG 1'" -draw "text 186,210 'TRIG 2'" -draw "text 221,210 'TRIG 3'" \
  -draw "text 254,210 '10MHz in'" \
  -fill '#e0e3e6' -stroke '#6b7178' -draw 'rectangle 222,118 332,160' \
  -stroke none -fill '#1d2126' -pointsize 7 -draw "text 228,130 'ZR9 / ZR4 / ZR6'" \
  -draw "text 228,142 'HiSLIP  |  raw socket'" -draw "text 228,154 'SCPI over LAN'" \
  -strip -quality 90 -sampling-factor 4:2:0 -interlace none "$out"
echo "wrote $out"
