#!/bin/sh
# The guest for the real-kernel cases: an initramfs of busybox, cardsnap,
# util-linux's setpriv, Debian's dmsetup and mdadm, map_hold, the
# libraries ldd names and the kernel modules the disks, drives and stacks
# need, and the disks themselves.
#   make_images.sh <cardsnap> <guest init> <modules folder> <work folder> <shared cases> <map_hold>
# Leaves initramfs.cpio, results-plain.img, results-lockdown.img,
# vfat.img, ext4.img and parts.img in the work folder; the plain boot's
# results disk starts with the shared cases' folder (tests/cases/kernel.py)
# as /cases.
cardsnap=$1 guest_init=$2 modules=$3 work=$4 shared=$5 map_hold=$6
set -eu

root=$work/root
rm -rf "$root"
mkdir -p "$root/bin" "$root/usr/bin" "$root/usr/sbin" "$root/modules" "$root/proc" "$root/sys" "$root/dev" \
    "$root/tmp" "$root/results" "$root/full" "$root/part" "$root/run"

cp "$(command -v busybox)" "$root/bin/busybox"
cp "$cardsnap" "$root/bin/cardsnap"
cp "$(command -v setpriv)" "$root/usr/bin/setpriv"
cp "$(PATH=$PATH:/sbin:/usr/sbin command -v dmsetup)" "$root/usr/sbin/dmsetup"
cp "$(PATH=$PATH:/sbin:/usr/sbin command -v mdadm)" "$root/usr/sbin/mdadm"
cp "$map_hold" "$root/usr/bin/map_hold"
cp "$guest_init" "$root/init"
chmod 755 "$root/init" "$root/bin/cardsnap"

# Each library where the dynamic loader looks for it, as ldd names it.
for program in "$root/bin/cardsnap" "$root/usr/bin/setpriv" "$root/usr/sbin/dmsetup" "$root/usr/sbin/mdadm" \
               "$root/usr/bin/map_hold"; do
    ldd "$program" | sed -n 's/.*=> \(\/[^ ]*\) .*/\1/p; s/^[[:space:]]*\(\/[^ ]*\) .*/\1/p'
done | sort -u | while read -r library; do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
done

# The virtio disks, ext4 and vfat, loop devices, the empty floppy
# drive, device mapper's linear and flakey targets and md's RAID1, each
# after what it needs (modules.dep
# names a module's needs after it, the deepest last).
needs() {
    grep "^kernel/.*/$1\.ko:" "$modules/modules.dep" | head -n 1 | tr -d ':'
}
order=$root/modules/order
: > "$order"
for module in virtio_pci virtio_blk crc32c_generic ext4 vfat nls_cp437 nls_ascii loop floppy dm-mod dm-flakey \
              md-mod raid1; do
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

# A disk of two adjacent partitions in its MBR: ext4 at sectors 8 to
# 4103, and 8,192 sectors (the dump's 4 MiB) from 4104, the next one.
rm -f "$work/parts.img" "$work/part1.img"
dd if=/dev/zero of="$work/parts.img" bs=512 count=13312 2>/dev/null
printf '\0\0\0\0\203\0\0\0\010\0\0\0\0\020\0\0\0\0\0\0\203\0\0\0\010\020\0\0\0\040\0\0' |
    dd of="$work/parts.img" bs=1 seek=446 conv=notrunc 2>/dev/null
printf '\125\252' | dd of="$work/parts.img" bs=1 seek=510 conv=notrunc 2>/dev/null
mkfs.ext4 -q -F -O ^has_journal "$work/part1.img" 2048 > /dev/null
dd if="$work/part1.img" of="$work/parts.img" bs=512 seek=8 conv=notrunc 2>/dev/null
rm -f "$work/part1.img"
