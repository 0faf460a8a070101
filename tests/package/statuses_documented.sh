#!/bin/sh
# Each exit status in the tool's source has an item of its own in the
# manual page's EXIT STATUS and in the DOS text, and neither describes a
# status that the tool doesn't have.
#   statuses_documented.sh <status.h> <cardsnap.1.in> <CARDSNAP.TXT>
source=$1 page=$2 text=$3

sorted() { tr ' ' '\n' | grep . | sort -n | tr '\n' ' '; }

in_source=$(sed -n 's/^#define status_[a-z_]* \([0-9]*\)$/\1/p' "$source" | sorted)
# .TP then .B <status>, between .SH "EXIT STATUS" and the next .SH.
in_page=$(awk '/^\.SH /{inside = ($0 ~ /EXIT STATUS/)}
               inside && tp && /^\.B [0-9]+$/ {print $2}
               {tp = ($0 == ".TP")}' "$page" | sorted)
# "  <status>  <meaning>", right-aligned, under "EXIT STATUS".
in_text=$(awk '/^[A-Z]/{inside = ($0 ~ /^EXIT STATUS/)}
               inside && /^ *[0-9]+  [A-Z<]/ {print $1}' "$text" | sorted)

echo "source: $in_source"
echo "page:   $in_page"
echo "text:   $in_text"
[ -n "$in_source" ] || { echo "no statuses found in $source"; exit 1; }
[ "$in_page" = "$in_source" ] || { echo "$page disagrees with $source"; exit 1; }
[ "$in_text" = "$in_source" ] || { echo "$text disagrees with $source"; exit 1; }
