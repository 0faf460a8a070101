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
# address zero; root without CAP_SYS_RAWIO, which opening /dev/mem needs;
# root in a user namespace of its own (unshare -r), whose capabilities
# the kernel doesn't take for /dev/mem; root with a regular file bound
# over /dev/mem; root with securityfs unmounted, where the lockdown's
# state can't be read.
as() {
    case $1 in
    root) shift; "$@" ;;
    user) shift; /usr/bin/setpriv --reuid=1000 --regid=1000 --clear-groups "$@" ;;
    nosysadmin) shift; /usr/bin/setpriv --bounding-set=-sys_admin "$@" ;;
    norawio) shift; /usr/bin/setpriv --bounding-set=-sys_rawio "$@" ;;
    unshared) shift; unshare -r "$@" ;;
    boundmem)
        shift
        mount --bind /tmp/boundmem /dev/mem && "$@"
        set -- $?
        umount /dev/mem
        return "$1" ;;
    nosecfs)
        shift
        umount /sys/kernel/security && "$@"
        set -- $?
        mount -t securityfs security /sys/kernel/security
        return "$1" ;;
    esac
}

# /dev/mem by another name, for a case to give as the file.
mknod /tmp/physical c 1 1
# A megabyte of zeros to bind over /dev/mem.
dd if=/dev/zero of=/tmp/boundmem bs=64k count=16 2>/dev/null
# Storage under two names: a file with two loop devices over it; a disk
# image with one partition (sectors 8 to 1031 in its MBR), which
# losetup -P finds.
if [ "$boot" = plain ]; then
    dd if=/dev/zero of=/tmp/loop.img bs=64k count=16 2>/dev/null
    losetup /dev/loop0 /tmp/loop.img && losetup /dev/loop1 /tmp/loop.img ||
        echo "cardsnap guest: can't attach /tmp/loop.img"
    dd if=/dev/zero of=/tmp/disk.img bs=64k count=16 2>/dev/null
    printf '\0\0\0\0\203\0\0\0\010\0\0\0\0\004\0\0' | dd of=/tmp/disk.img bs=1 seek=446 conv=notrunc 2>/dev/null
    printf '\125\252' | dd of=/tmp/disk.img bs=1 seek=510 conv=notrunc 2>/dev/null
    losetup -P /dev/loop2 /tmp/disk.img || echo "cardsnap guest: can't attach /tmp/disk.img"
    [ -b /dev/loop2p1 ] || echo "cardsnap guest: no partition on /dev/loop2"
fi

# case addr who file disk window watch console
run_case() {
    name=$1 addr=$2 who=$3 file=$4 disk=$5 window=$6 watch=$7 console=$8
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
    if [ "$console" = - ]; then
        as "$who" cardsnap "$addr" "$file" > "$out.out" 2> "$out.err"
    else
        : > "$out.out"
        as "$who" cardsnap "$addr" "$file" 1<> "$console" 2> "$out.err"
    fi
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

# The shared cases (tests/cases/kernel.py made the list and the folders):
# each in its own folder, with the watched registers marked 5A A5 5A
# first, as the host asks.
run_shared_cases() {
    cases=/results/cases
    peek_window 0xD0000 > "$cases/d0.window"
    while read -r name watch words; do
        out=$cases/$name
        if [ "$watch" != - ]; then
            at=$((0x$watch))
            devmem $at 8 0x5A; devmem $((at + 1)) 8 0xA5; devmem $((at + 2)) 8 0x5A
            peek $(printf '%X %X %X' $at $((at + 1)) $((at + 2))) > "$out.bef"
        fi
        set -f
        (cd "$out" && exec cardsnap $words < /dev/null > "$out.out" 2> "$out.err")
        echo $? > "$out.st"
        set +f
        [ "$watch" = - ] || peek $(printf '%X %X %X' $at $((at + 1)) $((at + 2))) > "$out.aft"
    done < "$cases/list"
    echo "cardsnap guest: the shared cases ran"
}
[ "$boot" != plain ] || run_shared_cases

# The watched bytes are the three at the would-be page registers (the
# window + 0x2000 to + 0x2002), where a store would land, each set to
# 11 22 33 just before:
#   ram:    RAM at 12000, low memory that the kernel reserves and leaves
#           unused; or at CC000, the shadow RAM that the BIOS leaves
#           writable past the adapter ROM at CA000, whose window is ROM
#           and reads the same whatever is stored
#   screen: the text screen's first cell and the byte after it; where
#           /dev/mem is the file, the dump would reach them too
#   console: physical address 0, where standard output on /dev/mem
#           would put the banner
# The console: - for the capture files, or where standard output is
# opened (1<>) instead.  The places that every program refuses (RAM,
# past 1 MiB) are among the shared cases.
grep -v '^#' <<CASES | while read -r case_boot name addr who file disk window watch console; do
# boot    case         addr  who         file           disk       window  watch         console
plain     ca           ca    root        -              -          CA000   ram:CC000     -
plain     b6           b6    root        -              -          -       screen:B8000  -
plain     user         b6    user        -              -          -       screen:B8000  -
plain     nosysadmin   10    nosysadmin  -              -          -       ram:12000     -
plain     norawio      b6    norawio     -              -          -       screen:B8000  -
plain     unshared     b6    unshared    -              -          -       screen:B8000  -
plain     boundmem     b6    boundmem    -              -          -       screen:B8000  -
plain     devmem       ca    root        /dev/mem       -          -       screen:B8000  -
plain     alias        ca    root        /tmp/physical  -          -       screen:B8000  -
plain     memout       ca    root        -              -          -       console:0     /dev/mem
plain     portout      ca    root        -              -          -       -             /dev/port
plain     loopfile     ca    root        /tmp/loop.img  -          -       -             /dev/loop0
plain     twoloops     ca    root        /dev/loop1     -          -       -             /dev/loop0
plain     partition    ca    root        /dev/loop2     -          -       -             /dev/loop2p1
plain     floppy       ca    root        /dev/fd0       -          -       -             -
plain     terminal     ca    root        /dev/console   -          -       -             -
plain     vfat         ca    root        -              vdb:vfat   -       -             -
plain     ext4         ca    root        -              vdc:ext4   -       -             -
lockdown  lockdown     b6    root        -              -          -       -             -
lockdown  locknorawio  b6    norawio     -              -          -       -             -
lockdown  lockunshared b6    unshared    -              -          -       -             -
lockdown  nosecfs      b6    nosecfs     -              -          -       -             -
CASES
    [ "$case_boot" = "$boot" ] &&
        run_case "$name" "$addr" "$who" "$file" "$disk" "$window" "$watch" "$console"
done

umount /results
echo "cardsnap guest: $boot: all cases ran"
poweroff -f
