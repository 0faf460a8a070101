#!/bin/busybox sh
# /init of a guest that runs cardsnap on a real kernel, with its own
# /dev/mem.  The boot (cardsnap.boot= on the kernel's command line) picks
# its cases from the table below; each case leaves in /results, the first
# virtio disk: <case>.st (the status), .out, .err, .bin (the dump file),
# .before and .after (the watched bytes, one devmem line each, read
# through a mapping as cardsnap reads), .iomem (/proc/iomem as cardsnap
# saw it) and, where asked, .window (the window before the dump, as
# 64-bit devmem words).  The host checks them.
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
# busybox's can't), to whom the kernel shows /proc/iomem with every address zero.
as() {
    case $1 in
    root) shift; "$@" ;;
    user) shift; /usr/bin/setpriv --reuid=1000 --regid=1000 --clear-groups "$@" ;;
    nosysadmin) shift; /usr/bin/setpriv --bounding-set=-sys_admin "$@" ;;
    esac
}

# case addr who disk window watched...
run_case() {
    name=$1 addr=$2 who=$3 disk=$4 window=$5
    shift 5
    out=/results/$name
    file=$out.bin
    # The text screen's first cell and the byte after it, set apart from
    # what page 511's stores leave there.
    { devmem 0xB8000 8 0x11; devmem 0xB8001 8 0x22; devmem 0xB8002 8 0x33; } 2>/dev/null
    if [ "$disk" != - ]; then
        fs=${disk#*:} device=/dev/${disk%:*}
        mount -t "$fs" "$device" /full || echo "cardsnap guest: can't mount $device"
        file=/full/$name.bin
    fi
    [ "$window" = - ] || peek_window $((0x$window)) > "$out.window"
    [ "$1" = - ] || peek "$@" > "$out.before"
    as "$who" cardsnap "$addr" "$file" > "$out.out" 2> "$out.err"
    echo $? > "$out.st"
    [ "$1" = - ] || peek "$@" > "$out.after"
    as "$who" cat /proc/iomem > "$out.iomem"
    if [ "$disk" != - ]; then
        # What is on the disk, not what the page cache held.
        umount /full && mount -t "$fs" "$device" /full && cp "$file" "$out.bin"
        umount /full
    fi
    echo "cardsnap guest: $name: status $(cat "$out.st")"
}

# The watched bytes are the would-be page registers (window + 0x2000 to
# + 0x2002); for fe and ff, where a store that wrapped at 1 MiB would land
# (above it STRICT_DEVMEM lets nothing map RAM).  9f's fall in VGA memory
# that text mode leaves unmapped, which reads FF whatever is stored: there
# the status and the empty file tell.
grep -v '^#' <<CASES | while read -r case_boot name addr who disk window watched; do
# boot    case        addr  who         disk       window  watched
plain     c0          c0    root        -          C0000   C2000 C2001 C2002
plain     b6          b6    root        -          -       B8000 B8001 B8002
plain     ram10       10    root        -          -       12000 12001 12002
plain     ram9f       9f    root        -          -       A1000 A1001 A1002
plain     fe          fe    root        -          -       00000 00001 00002
plain     ff          ff    root        -          -       01000 01001 01002
plain     user        b6    user        -          -       B8000 B8001 B8002
plain     nosysadmin  10    nosysadmin  -          -       12000 12001 12002
plain     vfat        c0    root        vdb:vfat   -       -
plain     ext4        c0    root        vdc:ext4   -       -
lockdown  lockdown    b6    root        -          -       -
CASES
    [ "$case_boot" = "$boot" ] && run_case "$name" "$addr" "$who" "$disk" "$window" $watched
done

umount /results
echo "cardsnap guest: $boot: all cases ran"
poweroff -f
