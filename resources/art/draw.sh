#!/bin/sh
# Draws the skin's images and the application icon with ImageMagick.
#   resources/art/draw.sh [SKIN_DIR] [ICON_DIR]
# The results are kept in the repository; run this again after changing a shape or colour
# and commit the script together with what it drew. Shapes are drawn at four times their size
# and scaled down, which gives clean anti-aliased edges; the skin's images are also scaled down
# to 1.5 and 2 times their size from the same drawings, for scaled displays. Date chunks are
# left out so that the same script gives the same bytes.
set -eu
HERE="$(cd "$(dirname "$0")" && pwd)"
SKIN="${1:-$HERE/../skin}"
ICON="${2:-$HERE/../icon}"
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$SKIN/bk" "$SKIN/btn" "$SKIN/opt" "$ICON"

# Palette: deep blue to teal accent on white and light grey.
BLUE='#1D5FD1'; TEAL='#12B3C4'; BLUE_HOT='#2A70E6'; BLUE_PUSH='#184FB0'
INK='#2B2F36'; GREY='#8A93A0'; LINE='#D5DBE3'; PAPER='#F3F5F8'
RED='#F0564A'; ORANGE='#F5A03A'; GREEN='#1FB57A'
# The header band behind white text and icons: the accent gradient taken deep enough that white
# reaches 4.5:1 (WCAG 2.x body text) everywhere on it, its soft circles included.
HEAD_BLUE="$BLUE"; HEAD_TEAL='#0B7285'

OUT() { convert "$@"; }
PNG() { printf '%s' "-define png:exclude-chunks=date,time,tIME -strip"; }

# save IN OUT W H: scale a 4x drawing down to W x H and store it as 8-bit RGBA.
save() {
  convert "$1" -filter Box -resize "$3x$4!" -depth 8 $(PNG) "PNG32:$2"
}

# save_skin IN OUT W H: a skin image at W x H, and beside it the same drawing at 150 % and
# 200 % (OUT@1.5x.png, OUT@2x.png) for displays set to those scales. Every size here is even,
# so each variant is exactly 1.5 or 2 times the image.
save_skin() {
  save "$1" "$2" "$3" "$4"
  save "$1" "${2%.png}@1.5x.png" $(($3 * 3 / 2)) $(($4 * 3 / 2))
  save "$1" "${2%.png}@2x.png" $(($3 * 2)) $(($4 * 2))
}

# gradient_rounded W H R FROM TO ANGLE OUT: a rounded rectangle filled with a linear gradient (4x).
gradient_rounded() {
  w=$1 h=$2 r=$3
  convert -size "${w}x${h}" -define gradient:angle="$6" gradient:"$4-$5" "$TMP/g.png"
  convert -size "${w}x${h}" xc:none -fill white -draw "roundrectangle 0,0 $((w-1)),$((h-1)) $r,$r" "$TMP/m.png"
  convert "$TMP/g.png" "$TMP/m.png" -alpha off -compose CopyOpacity -composite "$7"
}

# ---------------------------------------------------------------- icon file writer
# le16 N / le32 N: little-endian bytes on stdout.
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }

# ico_image PNG OUT: the image as stored in an icon file. 256 x 256 stays PNG-compressed;
# smaller sizes become 32-bit bottom-up bitmaps (BGRA, alpha used) with an empty AND mask.
ico_image() {
  s=$(identify -format '%w' "$1")
  if [ "$s" -ge 256 ]; then cp "$1" "$2"; return; fi
  mask_row=$(( (s + 31) / 32 * 4 ))
  {
    le32 40; le32 "$s"; le32 $((s * 2)); le16 1; le16 32; le32 0
    le32 $((s * s * 4 + mask_row * s)); le32 0; le32 0; le32 0; le32 0
    convert "$1" -flip -depth 8 bgra:-
    head -c $((mask_row * s)) /dev/zero
  } > "$2"
}

# write_ico OUT PNG...: an icon file with one entry per image, in the order given.
write_ico() {
  out=$1; shift
  n=$#; off=$((6 + 16 * n)); i=0
  for p in "$@"; do ico_image "$p" "$TMP/ico_$i.bin"; i=$((i + 1)); done
  {
    le16 0; le16 1; le16 "$n"
    i=0
    for p in "$@"; do
      s=$(identify -format '%w' "$p"); [ "$s" -ge 256 ] && s=0
      len=$(wc -c < "$TMP/ico_$i.bin")
      printf "$(printf '\\%03o\\%03o' "$s" "$s")"; printf '\000\000'
      le16 1; le16 32; le32 "$len"; le32 "$off"
      off=$((off + len)); i=$((i + 1))
    done
    i=0
    for p in "$@"; do cat "$TMP/ico_$i.bin"; i=$((i + 1)); done
  } > "$out"
}

# band CX CY R HALF FROM TO: draw primitives for a stroke of width 2*HALF along a circular
# arc (angles in degrees, clockwise from east) with round ends, as one filled polygon.
band() {
  awk -v cx="$1" -v cy="$2" -v r="$3" -v h="$4" -v a="$5" -v b="$6" 'BEGIN {
    pi = atan2(0, -1); n = 96; pts = ""
    for (i = 0; i <= n; i++) { t = (a + (b - a) * i / n) * pi / 180
      pts = pts sprintf(" %.2f,%.2f", cx + (r + h) * cos(t), cy + (r + h) * sin(t)) }
    for (i = n; i >= 0; i--) { t = (a + (b - a) * i / n) * pi / 180
      pts = pts sprintf(" %.2f,%.2f", cx + (r - h) * cos(t), cy + (r - h) * sin(t)) }
    printf "polygon%s", pts
    for (k = 0; k < 2; k++) { t = (k ? b : a) * pi / 180; x = cx + r * cos(t); y = cy + r * sin(t)
      printf " circle %.2f,%.2f %.2f,%.2f", x, y, x + h, y }
  }'
}

# ---------------------------------------------------------------- application icon
# A rounded square in the accent gradient with a white speedometer: arc, scale and needle.
icon_master() {
  S=1024
  gradient_rounded $S $S 230 "$BLUE" "$TEAL" 135 "$TMP/ic_base.png"
  # Soft highlight in the upper half.
  convert -size ${S}x${S} xc:none -fill 'rgba(255,255,255,0.10)' \
    -draw "ellipse 512,180 620,330 0,360" "$TMP/ic_glow.png"
  # Gauge: a 270-degree band open at the bottom, brighter for the speed already reached,
  # and a needle from the hub towards the bright end.
  convert -size ${S}x${S} xc:none -fill white -draw "$(band 512 542 280 42 135 405)" \
      -channel A -evaluate multiply 0.45 +channel \
      -fill white -draw "$(band 512 542 280 42 135 300)" \
      -draw "circle 512,542 512,606" \
      -draw "polygon 474,520 550,564 626,345" \
      "$TMP/ic_gauge.png"
  convert "$TMP/ic_base.png" "$TMP/ic_glow.png" -compose Atop -composite "$TMP/ic_gauge.png" -compose Over -composite "$TMP/icon_1024.png"
}
icon_master
for s in 256 48 36 24 16; do
  save "$TMP/icon_1024.png" "$TMP/icon_$s.png" $s $s
done
write_ico "$ICON/kavro.ico" "$TMP/icon_256.png" "$TMP/icon_48.png" "$TMP/icon_24.png"
# The header logo of the windows, at the sizes it is shown: 24 pixels at 100 %, 36 and 48 at
# 150 and 200 %.
save_skin "$TMP/icon_1024.png" "$SKIN/bk/logo.png" 24 24

# ---------------------------------------------------------------- main window background
# 600 x 400: a header band in the deep accent gradient with soft circles, white body below.
W=2400; H=1600; HB=680
convert -size ${W}x${H} xc:white \
  \( -size ${W}x${HB} -define gradient:angle=120 gradient:"$HEAD_BLUE-$HEAD_TEAL" \) -geometry +0+0 -composite \
  \( -size ${W}x${HB} xc:none -fill 'rgba(255,255,255,0.07)' \
       -draw "circle 2050,120 2050,620" -draw "circle 1800,640 1800,900" \
       -fill 'rgba(255,255,255,0.05)' -draw "circle 300,700 300,1050" \) -geometry +0+0 -composite \
  -fill "$PAPER" -draw "rectangle 0,$((H-4)) $W,$H" \
  "$TMP/bg.png"
save_skin "$TMP/bg.png" "$SKIN/bk/bg.png" 600 400

# Message box background 400 x 210: white, a thin accent bar on top and a light frame.
convert -size 1600x840 xc:white \
  \( -size 1600x20 -define gradient:angle=90 gradient:"$BLUE-$TEAL" \) -geometry +0+0 -composite \
  -fill none -stroke "$LINE" -strokewidth 4 -draw "rectangle 2,2 1597,837" \
  "$TMP/msg.png"
save_skin "$TMP/msg.png" "$SKIN/bk/msg_bg.png" 400 210

# ---------------------------------------------------------------- faces of the message boxes
# face COLOUR MOUTH OUT [TEAR]: a round face, 64 x 64; TEAR adds a drop below the right eye.
face() {
  tear="M 0,0"
  [ "${4:-}" = tear ] && tear="M 172,126 C 160,146 160,158 172,160 C 184,158 184,146 172,126 Z"
  convert -size 256x256 xc:none -fill "$1" -draw "circle 128,128 128,10" \
    -fill white -draw "circle 88,104 88,122" -draw "circle 168,104 168,122" \
    -fill '#BFE3FF' -draw "path '$tear'" \
    -fill none -stroke white -strokewidth 16 -draw "stroke-linecap round $2" \
    "$TMP/face.png"
  save_skin "$TMP/face.png" "$3" 64 64
}
face "$GREEN" "arc 72,112 184,196 20,160" "$SKIN/bk/smile.png"
face "$RED" "arc 84,178 172,238 205,335" "$SKIN/bk/cry.png" tear

# Finished page: a check in a circle, 72 x 72.
convert -size 288x288 xc:none -fill "$GREEN" -draw "circle 144,144 144,8" \
  -fill none -stroke white -strokewidth 24 \
  -draw "stroke-linecap round stroke-linejoin round polyline 84,150 126,192 206,108" "$TMP/done.png"
save_skin "$TMP/done.png" "$SKIN/bk/done.png" 72 72

# ---------------------------------------------------------------- caption buttons (white glyphs on the header)
# 32 x 32; the hot state adds a rounded backdrop (red for close).
glyph_close="-stroke white -strokewidth 9 -draw 'stroke-linecap round line 44,44 84,84' -draw 'stroke-linecap round line 84,44 44,84'"
glyph_min="-stroke white -strokewidth 9 -draw 'stroke-linecap round line 42,66 86,66'"
cap_button() {
  eval convert -size 128x128 xc:none $2 $1 "$TMP/cap.png"
  save_skin "$TMP/cap.png" "$3" 32 32
}
cap_button "$glyph_close" "" "$SKIN/btn/close.png"
cap_button "$glyph_close" "-fill '$RED' -draw 'roundrectangle 4,4 123,123 20,20'" "$SKIN/btn/close_hot.png"
cap_button "$glyph_min" "" "$SKIN/btn/min.png"
cap_button "$glyph_min" "-fill 'rgba(255,255,255,0.22)' -draw 'roundrectangle 4,4 123,123 20,20'" "$SKIN/btn/min_hot.png"

# ---------------------------------------------------------------- text buttons (labels come from the layouts)
# solid W H COLOUR OUT: a filled rounded button.
solid() {
  convert -size $(($1*4))x$(($2*4)) xc:none -fill "$3" \
    -draw "roundrectangle 0,0 $(($1*4-1)),$(($2*4-1)) 16,16" "$TMP/b.png"
  save_skin "$TMP/b.png" "$4" "$1" "$2"
}
# outline W H BORDER FILL OUT: a light button with a thin border.
outline() {
  convert -size $(($1*4))x$(($2*4)) xc:none -fill "$4" -stroke "$3" -strokewidth 4 \
    -draw "roundrectangle 2,2 $(($1*4-3)),$(($2*4-3)) 16,16" "$TMP/b.png"
  save_skin "$TMP/b.png" "$5" "$1" "$2"
}
solid 180 44 "$BLUE" "$SKIN/btn/install_nor.png"
solid 180 44 "$BLUE_HOT" "$SKIN/btn/install_hot.png"
solid 180 44 "$BLUE_PUSH" "$SKIN/btn/install_push.png"
solid 96 34 "$BLUE" "$SKIN/btn/ok_nor.png"
solid 96 34 "$BLUE_HOT" "$SKIN/btn/ok_hot.png"
solid 96 34 "$BLUE_PUSH" "$SKIN/btn/ok_push.png"
outline 96 34 "$LINE" white "$SKIN/btn/cancel_nor.png"
outline 96 34 "$BLUE_HOT" '#EEF4FE' "$SKIN/btn/cancel_hot.png"
outline 96 34 "$BLUE_PUSH" '#E1ECFD' "$SKIN/btn/cancel_push.png"
outline 84 34 "$LINE" white "$SKIN/btn/browse_nor.png"
outline 84 34 "$BLUE_HOT" '#EEF4FE' "$SKIN/btn/browse_hot.png"
outline 84 34 "$BLUE_PUSH" '#E1ECFD' "$SKIN/btn/browse_push.png"

# Frame of the install-folder field, 424 x 34.
outline 424 34 "$LINE" white "$SKIN/bk/edit_nor.png"

# ---------------------------------------------------------------- check box of the options, 18 x 18
convert -size 72x72 xc:none -fill white -stroke '#B4BDC9' -strokewidth 5 \
  -draw "roundrectangle 3,3 68,68 12,12" "$TMP/o.png"
save_skin "$TMP/o.png" "$SKIN/opt/opt1_nor.png" 18 18
convert -size 72x72 xc:none -fill "$BLUE" -draw "roundrectangle 1,1 70,70 13,13" \
  -fill none -stroke white -strokewidth 8 \
  -draw "stroke-linecap round stroke-linejoin round polyline 18,37 31,50 54,24" "$TMP/o.png"
save_skin "$TMP/o.png" "$SKIN/opt/opt1_sel.png" 18 18

# ---------------------------------------------------------------- progress bar: track and fill, 440 x 8
convert -size 1760x32 xc:none -fill '#E3E8EF' -draw "roundrectangle 0,0 1759,31 16,16" "$TMP/t.png"
save_skin "$TMP/t.png" "$SKIN/bk/progress_bg.png" 440 8
gradient_rounded 1760 32 16 "$BLUE" "$TEAL" 90 "$TMP/f.png"
save_skin "$TMP/f.png" "$SKIN/bk/progress_fg.png" 440 8
echo "drawn into $SKIN and $ICON"
