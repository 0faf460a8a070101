#!/bin/busybox sh
# /init of a guest that runs cardsnap on a real kernel, with its own
# /dev/mem.  The boot (cardsnap.boot= on the kernel's command line) picks
# its cases from the table below; each case leaves in /results, the first
# virtio disk: <case>.st (the status), .out, .err, .bin (the dump file),
# .before and .after (the watched bytes, one devmem line each, read
# through a mapping as cardsnap reads), .iomem (/proc/iomem as cardsnap
# saw it) and, where asked, .window (the window before the dump, as
# 64-bit devmem words) and, for the full disks, .free (before the run:
# the disk's block size, its free blocks, and those of them that ext4
# keeps back even from root).  The host checks them.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t securityfs security /sys/kernel/security
while read -r module; do
    insmod "/modules/$module" || echo "cardsnap guest: insmod $module failed"
done < /modules/order

boot=$(sed -n 's/.*cardsnap\.boot=\([a-z]*\).*/\1/p' /proc/cmdline)
mount -t ext4 /dev/vda /results || { echo "cardsnap guest: no results disk"; poweroff -f; }
chmod 1777 /results
cat /sys/kernel/security/lockdown > /results/lockdown.state

peek() {
    for address; do devmem "0x$address" 8; done
}

# The window's 8,192 bytes as 1,024 little-endian 64-bit words.
peek_window() {
    word=0
    while [ $word -lt 1024 ]; do
        devmem $(($1 + word * 8)) 64
        word=$((word + 1))
    done
}

# Who runs it: root; a user without privileges; root without
# CAP_SYS_ADMIN in its bounding set (util-linux's setpriv, in /usr/bin;
# busybox's can't), to whom the kernel shows /proc/iomem with every
# address zero; root without CAP_SYS_RAWIO, which opening /dev/mem needs.
as() {
    case $1 in
    root) shift; "$@" ;;
    user) shift; /usr/bin/setpriv --reuid=1000 --regid=1000 --clear-groups "$@" ;;
    nosysadmin) shift; /usr/bin/setpriv --bounding-set=-sys_admin "$@" ;;
    norawio) shift; /usr/bin/setpriv --bounding-set=-sys_rawio "$@" ;;
    esac
}

# /dev/mem by another name, for a case to give as the file.
mknod /tmp/physical c 1 1

# case addr who file disk window watch
run_case() {
    name=$1 addr=$2 who=$3 file=$4 disk=$5 window=$6 watch=$7
    out=/results/$name
    [ "$file" != - ] || file=$out.bin
    watched=
    if [ "$watch" != - ]; then
        at=$((0x${watch#*:}))
        watched="$(printf '%X %X %X' $at $((at + 1)) $((at + 2)))"
        # Known bytes, set apart from what page 511's stores leave (FF,
        # then 01): the host finds them there before the run.
        devmem $at 8 0x11; devmem $((at + 1)) 8 0x22; devmem $((at + 2)) 8 0x33
    fi
    if [ "$disk" != - ]; then
        fs=${disk#*:} device=/dev/${disk%:*}
        mount -t "$fs" "$device" /full || echo "cardsnap guest: can't mount $device"
        file=/full/$name.bin
        kept=$(cat "/sys/fs/ext4/${disk%:*}/reserved_clusters" 2>/dev/null || echo 0)
        echo "$(stat -f -c '%S %f' /full) $kept" > "$out.free"
    fi
    [ "$window" = - ] || peek_window $((0x$window)) > "$out.window"
    [ -z "$watched" ] || peek $watched > "$out.before"
    as "$who" cardsnap "$addr" "$file" > "$out.out" 2> "$out.err"
    echo $? > "$out.st"
    [ -z "$watched" ] || peek $watched > "$out.after"
    as "$who" cat /proc/iomem > "$out.iomem"
    if [ "$disk" != - ]; then
        # What is on the disk, not what the page cache held.
        umount /full && mount -t "$fs" "$device" /full && cp "$file" "$out.bin"
        umount /full
    fi
    echo "cardsnap guest: $name: status $(cat "$out.st")"
}

# The watched bytes are the three at the would-be page registers (the
# window + 0x2000 to + 0x2002), where a store would land, each set to
# 11 22 33 just before:
#   ram:    RAM at 12000, low memory that the kernel reserves and leaves
#           unused; or at CC000, the shadow RAM that the BIOS leaves
#           writable past the adapter ROM at CA000, whose window is ROM
#           and reads the same whatever is stored
#   screen: the text screen's first cell and the byte after it; where
#           /dev/mem is the file, the dump would reach them too
# 9f's registers would fall in VGA memory that text mode leaves
# unmapped, which reads FF whatever is stored, and fe's and ff's past
# 1 MiB, which the Linux program can't reach at all: there the status,
# the message and the empty file tell, with nothing to watch.
grep -v '^#' <<CASES | while read -r case_boot name addr who file disk window watch; do
# boot    case         addr  who         file           disk       window  watch
plain     ca           ca    root        -              -          CA000   ram:CC000
plain     b6           b6    root        -              -          -       screen:B8000
plain     ram10        10    root        -              -          -       ram:12000
plain     ram9f        9f    root        -              -          -       -
plain     fe           fe    root        -              -          -       -
plain     ff           ff    root        -              -          -       -
plain     user         b6    user        -              -          -       screen:B8000
plain     nosysadmin   10    nosysadmin  -              -          -       ram:12000
plain     norawio      b6    norawio     -              -          -       screen:B8000
plain     devmem       ca    root        /dev/mem       -          -       screen:B8000
plain     alias        ca    root        /tmp/physical  -          -       screen:B8000
plain     vfat         ca    root        -              vdb:vfat   -       -
plain     ext4         ca    root        -              vdc:ext4   -       -
lockdown  lockdown     b6    root        -              -          -       -
lockdown  locknorawio  b6    norawio     -              -          -       -
CASES
    [ "$case_boot" = "$boot" ] && run_case "$name" "$addr" "$who" "$file" "$disk" "$window" "$watch"
done

umount /results
echo "cardsnap guest: $boot: all cases ran"
poweroff -f
