#!/bin/sh
# The picture renders as an image, without a word from the renderer.
#   render_picture.sh <picture.svg> <scratch folder>
picture=$1 scratch=$2
. "$(dirname "$0")/../skip.sh"
command -v rsvg-convert >/dev/null 2>&1 ||
    skip "rsvg-convert is not installed (Debian: librsvg2-bin)"

mkdir -p "$scratch"
png=$scratch/$(basename "$picture" .svg).png
rm -f "$png"
said=$(rsvg-convert --format=png --output="$png" "$picture" 2>&1) ||
    { echo "rsvg-convert failed: $said"; exit 1; }
[ -z "$said" ] || { echo "rsvg-convert says: $said"; exit 1; }

[ -s "$png" ] || { echo "rsvg-convert left no image"; exit 1; }
echo "$picture: rendered"
