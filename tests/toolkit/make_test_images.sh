#!/bin/sh
# Draws the images of the toolkit's test skin into OUTDIR (ImageMagick). Each image has a
# known colour so that the tests can tell from a screenshot which one was drawn.
set -e
out="$1"
mkdir -p "$out/img"
cd "$out/img"
# Background: an opaque vertical gradient, the size of the sample window.
convert -size 600x400 gradient:'#F4F8FF'-'#C9D8F0' -depth 8 PNG32:bg.png
# Button states: opaque, one flat colour each.
convert -size 100x32 xc:'#2E6BE6' -depth 8 PNG32:btn_normal.png
convert -size 100x32 xc:'#E6452E' -depth 8 PNG32:btn_hot.png
convert -size 100x32 xc:'#1B9E3A' -depth 8 PNG32:btn_pushed.png
# A disc with a transparent surround and a half-transparent ring.
convert -size 64x64 xc:none -fill '#FF8C00' -draw 'circle 32,32 32,4' \
        -fill '#FF8C0080' -stroke none -draw 'circle 32,32 32,0' -fill '#FF8C00' -draw 'circle 32,32 32,6' \
        -depth 8 PNG32:disc.png
# Option marks.
convert -size 16x16 xc:white -fill none -stroke '#606060' -draw 'rectangle 0,0 15,15' -depth 8 PNG32:opt_nor.png
convert -size 16x16 xc:'#2E6BE6' -depth 8 PNG32:opt_sel.png
# Half-transparent white panel.
convert -size 8x8 xc:'#FFFFFFB0' -depth 8 PNG32:panel.png
# A square with variants for scaled displays, each in a colour of its own: 10 x 10 red, 150 %
# blue, 200 % green; the tests tell from the colour which one was taken.
convert -size 10x10 xc:'#FF0000' -depth 8 PNG32:sq.png
convert -size 15x15 xc:'#0000FF' -depth 8 PNG32:sq@1.5x.png
convert -size 20x20 xc:'#00FF00' -depth 8 PNG32:sq@2x.png
# Columns of one pixel, black and white in turn, 8 x 8: shrunk to half by area averaging they
# give grey; stretching would keep only one of the two.
convert -size 8x8 pattern:vertical2 -negate -depth 8 PNG32:stripes.png
