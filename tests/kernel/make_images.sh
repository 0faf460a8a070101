#!/bin/sh
# The guest for the real-kernel cases: an initramfs of busybox, cardsnap,
# util-linux's setpriv, the libraries ldd names and the kernel modules
# the disks and drives need, and the disks themselves.
#   make_images.sh <cardsnap> <guest init> <modules folder> <work folder> <shared cases>
# Leaves initramfs.cpio, results-plain.img, results-lockdown.img,
# vfat.img and ext4.img in the work folder; the plain boot's results
# disk starts with the shared cases' folder (tests/cases/kernel.py) as
# /cases.
cardsnap=$1 guest_init=$2 modules=$3 work=$4 shared=$5
set -eu

root=$work/root
rm -rf "$root"
mkdir -p "$root/bin" "$root/usr/bin" "$root/modules" "$root/proc" "$root/sys" "$root/dev" "$root/tmp" \
    "$root/results" "$root/full"

cp "$(command -v busybox)" "$root/bin/busybox"
cp "$cardsnap" "$root/bin/cardsnap"
cp "$(command -v setpriv)" "$root/usr/bin/setpriv"
cp "$guest_init" "$root/init"
chmod 755 "$root/init" "$root/bin/cardsnap"

# Each library where the dynamic loader looks for it, as ldd names it.
for program in "$root/bin/cardsnap" "$root/usr/bin/setpriv"; do
    ldd "$program" | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p; s/^[[:space:]]*\(\/[^ ]*\) .*/\1/p'
done | sort -u | while read -r library; do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
done

# The virtio disks, ext4 and vfat, loop devices and the empty floppy
# drive, each after what it needs (modules.dep
# names a module's needs after it, the deepest last).
needs() {
    grep "^kernel/.*/$1\.ko:" "$modules/modules.dep" | head -n 1 | tr -d ':'
}
order=$root/modules/order
: > "$order"
for module in virtio_pci virtio_blk crc32c_generic ext4 vfat nls_cp437 nls_ascii loop floppy; do
    line=$(needs "$module")
    [ -n "$line" ] || { echo "no $module.ko in $modules/modules.dep" >&2; exit 1; }
    for path in $(echo "$line" | tr ' ' '\n' | tac); do
        name=$(basename "$path")
        grep -qx "$name" "$order" && continue
        cp "$modules/$path" "$root/modules/$name"
        echo "$name" >> "$order"
    done
done

(cd "$root" && find . | busybox cpio -o -H newc > "$work/initramfs.cpio") 2>/dev/null

# A disk for each boot's results; two small ones that the dump fills.
rm -f "$work/results-plain.img" "$work/results-lockdown.img"
mkdir -p "$work/plain-disk"
rm -rf "$work/plain-disk/cases"
cp -R "$shared" "$work/plain-disk/cases"
mkfs.ext4 -q -F -L results -d "$work/plain-disk" "$work/results-plain.img" 128M > /dev/null
mkfs.ext4 -q -F -L results "$work/results-lockdown.img" 24M > /dev/null
rm -f "$work/vfat.img" "$work/ext4.img"
mkfs.vfat -C -n FULL "$work/vfat.img" 1024 > /dev/null
mkfs.ext4 -q -F -O ^has_journal -b 1024 -N 16 "$work/ext4.img" 1M > /dev/null
