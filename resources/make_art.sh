#!/usr/bin/env bash
# Draws the launcher's pictures with ImageMagick. The generated files are
# committed, so building the program never needs ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
IM=${IM:-/usr/bin/convert}
BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
REGULAR=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# Title art, 1937x786 with transparency: the name over a soft leafy band.
"$IM" -size 1937x786 xc:none \
  -fill '#f3c77a' -draw 'roundrectangle 60,150 1877,670 160,160' \
  -fill '#e9a94f' -draw 'roundrectangle 380,538 1557,652 57,57' \
  -fill '#6f9a3a' -draw 'ellipse 160,210 120,70 0,360' -draw 'ellipse 1780,220 120,70 0,360' \
  -fill '#8cbf4a' -draw 'ellipse 250,170 90,55 0,360' -draw 'ellipse 1690,175 90,55 0,360' \
  -fill '#6f9a3a' -draw 'ellipse 140,620 100,55 0,360' -draw 'ellipse 1800,610 100,55 0,360' \
  -font "$BOLD" -pointsize 300 -gravity center \
  -stroke '#5a3a1e' -strokewidth 22 -fill '#5a3a1e' -annotate +0-40 'Pelloran' \
  -stroke none -fill '#ff9a2e' -annotate +0-40 'Pelloran' \
  -font "$BOLD" -pointsize 96 -fill '#5a3a1e' -annotate +0+200 'Tup-Tup Tanglewood' \
  PNG32:title_art.png

# Card art, 220x220 without transparency: a round orange friend in a wood.
"$IM" -size 220x220 gradient:'#fff4d6-#ffd79a' \
  -fill '#9fcf6a' -draw 'ellipse 60,230 120,70 0,360' -draw 'ellipse 190,240 110,80 0,360' \
  -fill '#7a5230' -draw 'rectangle 170,60 184,170' \
  -fill '#5f9a3a' -draw 'circle 177,60 177,22' -fill '#78b44a' -draw 'circle 160,75 160,50' \
  -fill '#ff9a2e' -stroke '#5a3a1e' -strokewidth 5 -draw 'circle 92,130 92,72' \
  -stroke none -fill '#ffd8a8' -draw 'ellipse 92,150 34,22 0,360' \
  -fill white -draw 'circle 72,115 72,100' -draw 'circle 112,115 112,100' \
  -fill '#3a2614' -draw 'circle 75,117 75,109' -draw 'circle 115,117 115,109' \
  -fill '#5a3a1e' -draw 'ellipse 92,152 10,6 0,180' \
  -fill '#ff7a1e' -draw 'ellipse 56,74 12,22 -20,200' -draw 'ellipse 128,74 12,22 -20,200' \
  -alpha off PNG24:card_art.png

# Animation, 498x294: the friend hops along the path and back, looping;
# 51 frames, 3.74 s per loop.
frames=()
count=51
for i in $(seq 0 $((count - 1))); do
  phase=$(awk -v i="$i" -v n="$count" 'BEGIN { printf "%.4f", i / n }')
  x=$(awk -v p="$phase" 'BEGIN { printf "%d", 249 + 150 * sin(6.2832 * p) }')
  hop=$(awk -v p="$phase" 'BEGIN { s = sin(6.2832 * p * 3); if (s < 0) s = -s; printf "%d", 70 * s }')
  y=$((200 - hop))
  squash=$(awk -v h="$hop" 'BEGIN { printf "%d", (h < 10) ? 8 : 0 }')
  rx=$((42 + squash)); ry=$((42 - squash))
  f=$(printf 'frame_%02d.png' "$i")
  "$IM" -size 498x294 xc:'#fffbf0' \
    -fill '#cfe8a8' -draw 'ellipse 249,300 320,70 0,360' \
    -fill '#e6cfa0' -draw 'ellipse 249,262 240,18 0,360' \
    -fill '#d9c08c' -draw "ellipse $x,258 $((30 + hop / 4)),8 0,360" \
    -fill '#ff9a2e' -stroke '#5a3a1e' -strokewidth 4 -draw "ellipse $x,$y $rx,$ry 0,360" \
    -stroke none -fill white -draw "circle $((x - 14)),$((y - 8)) $((x - 14)),$((y - 18))" \
    -draw "circle $((x + 14)),$((y - 8)) $((x + 14)),$((y - 18))" \
    -fill '#3a2614' -draw "circle $((x - 12)),$((y - 7)) $((x - 12)),$((y - 12))" \
    -draw "circle $((x + 16)),$((y - 7)) $((x + 16)),$((y - 12))" \
    "$f"
  frames+=("$f")
done
args=()
for i in "${!frames[@]}"; do
  # Short frames while moving, longer pauses at the turns.
  case $i in 0) d=15 ;; 12 | 25 | 38) d=10 ;; *) d=7 ;; esac
  args+=(-delay "$d" "${frames[$i]}")
done
"$IM" -loop 0 "${args[@]}" launcher_animation.gif
rm -f "${frames[@]}"
