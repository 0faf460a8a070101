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
export PATH=/bin:/usr/bin:/usr/sbin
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

# <count> little-endian 64-bit words from <address>; a window's 8,192
# bytes are 1,024.
peek_words() {
    word=0
    while [ $word -lt $2 ]; do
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
# state can't be read; root in a user namespace whose map, written by
# its parent, is the whole range, as the first namespace's is; nobody
# in a user namespace of its own, to whom /dev/mem's mode says no
# (EACCES, not root's EPERM); root with another process holding the
# dump's device mapped (map_hold); root once the lockdown is raised
# after boot and securityfs unmounted, which leaves the plain boot no
# /dev/mem: its last case.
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
    wholemap)
        shift
        rm -f /tmp/mapped
        unshare -U sh -c 'while [ ! -e /tmp/mapped ]; do sleep 0.1; done; exec "$@"' sh "$@" &
        child=$!
        while [ "$(readlink "/proc/$child/ns/user")" = "$(readlink /proc/self/ns/user)" ]; do sleep 0.1; done
        echo '0 0 4294967295' > "/proc/$child/uid_map" && echo '0 0 4294967295' > "/proc/$child/gid_map" ||
            echo "cardsnap guest: can't write the whole map"
        : > /tmp/mapped
        wait $child ;;
    nobodyns) shift; /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups unshare -r "$@" ;;
    held)
        shift
        rm -f /tmp/held
        /usr/bin/map_hold "$3" > /tmp/held &
        holder=$!
        while ! grep -q held /tmp/held 2>/dev/null && kill -0 $holder 2>/dev/null; do sleep 0.1; done
        "$@"
        set -- $?
        { kill $holder; wait $holder; } 2>/dev/null
        return "$1" ;;
    raised)
        shift
        echo integrity > /sys/kernel/security/lockdown && umount /sys/kernel/security && "$@" ;;
    esac
}

# Storage through a stack, each over loops over files of zeros but the
# flakey ones', which hold FF so that a lost write shows: dm-linear
# (lin) over loop3 over lin.img; md RAID1 (md0) over loop4 over
# md.img and loop5 (superblock at the end, no resync); dm-flakey
# dropping every write (fl, flheld) over loop6 and loop7.  And the
# first partition of the disk of two (vdd) mounted on /part.
stacks() {
    export DM_DISABLE_UDEV=1 MDADM_NO_UDEV=1
    for image in lin md md2; do dd if=/dev/zero of=/tmp/$image.img bs=1M count=5 2>/dev/null; done
    for image in fl flheld; do
        dd if=/dev/zero bs=1M count=4 2>/dev/null | tr '\0' '\377' > /tmp/$image.img
    done
    losetup /dev/loop3 /tmp/lin.img && losetup /dev/loop4 /tmp/md.img && losetup /dev/loop5 /tmp/md2.img &&
        losetup /dev/loop6 /tmp/fl.img && losetup /dev/loop7 /tmp/flheld.img ||
        echo "cardsnap guest: can't attach the stacks' loops"
    dmsetup create lin --table "0 8192 linear /dev/loop3 0" &&
        dmsetup create fl --table "0 8192 flakey /dev/loop6 0 0 1 1 drop_writes" &&
        dmsetup create flheld --table "0 8192 flakey /dev/loop7 0 0 1 1 drop_writes" ||
        echo "cardsnap guest: can't make the device mapper's stacks"
    mdadm --create /dev/md0 --quiet --run --level=1 --raid-devices=2 --metadata=1.0 --assume-clean \
        /dev/loop4 /dev/loop5 || echo "cardsnap guest: can't make /dev/md0"
    mount -t ext4 /dev/vdd1 /part || echo "cardsnap guest: can't mount /dev/vdd1"
}

# /dev/mem by another name, for a case to give as the file.
mknod /tmp/physical c 1 1
# A megabyte of zeros to bind over /dev/mem.
dd if=/dev/zero of=/tmp/boundmem bs=64k count=16 2>/dev/null
# Storage under two names, each with room for the dump: a file with two
# loop devices over it; a disk image with one partition (sectors 8 to
# 1031 in its MBR), which losetup -P finds.
if [ "$boot" = plain ]; then
    dd if=/dev/zero of=/tmp/loop.img bs=64k count=64 2>/dev/null
    losetup /dev/loop0 /tmp/loop.img && losetup /dev/loop1 /tmp/loop.img ||
        echo "cardsnap guest: can't attach /tmp/loop.img"
    dd if=/dev/zero of=/tmp/disk.img bs=64k count=64 2>/dev/null
    printf '\0\0\0\0\203\0\0\0\010\0\0\0\0\004\0\0' | dd of=/tmp/disk.img bs=1 seek=446 conv=notrunc 2>/dev/null
    printf '\125\252' | dd of=/tmp/disk.img bs=1 seek=510 conv=notrunc 2>/dev/null
    losetup -P /dev/loop2 /tmp/disk.img || echo "cardsnap guest: can't attach /tmp/disk.img"
    [ -b /dev/loop2p1 ] || echo "cardsnap guest: no partition on /dev/loop2"
    stacks
fi

# A place's bytes that a case must leave as they were, before and
# after it: text:ADDR, the text screen's first 4 KiB from there, as
# 64-bit words; pci:DEVICE, the first 64 bytes of that PCI device's
# configuration space.
look() {
    case $1 in
    text:*) peek_words $((0x${1#text:})) 512 ;;
    pci:*) od -An -v -tx1 -N64 "/sys/bus/pci/devices/${1#pci:}/config" ;;
    esac
}

# What a dump left on storage that is no file of /results, the file or
# device named: its first 4 MiB, the dump's size, once every cache is
# written back and dropped, so that what reached the storage shows.
keep() {
    sync
    echo 3 > /proc/sys/vm/drop_caches
    head -c 4194304 "$1" > "$2"
}

# case addr who file disk window watch console keep
run_case() {
    name=$1 addr=$2 who=$3 file=$4 disk=$5 window=$6 watch=$7 console=$8 keep_from=$9
    out=/results/$name
    [ "$file" != - ] || file=$out.bin
    watched= looked=
    case $watch in
    text:* | pci:*)
        looked=$watch watch=-
        look "$looked" > "$out.seen" ;;
    esac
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
    [ "$window" = - ] || peek_words $((0x$window)) 1024 > "$out.window"
    [ -z "$watched" ] || peek $watched > "$out.before"
    if [ "$console" = - ]; then
        as "$who" cardsnap "$addr" "$file" > "$out.out" 2> "$out.err"
    else
        : > "$out.out"
        as "$who" cardsnap "$addr" "$file" 1<> "$console" 2> "$out.err"
    fi
    echo $? > "$out.st"
    [ -z "$watched" ] || peek $watched > "$out.after"
    [ -z "$looked" ] || look "$looked" > "$out.seen.after"
    # A console on another disk's file system: what it took.
    case $console in /part/*) cp "$console" "$out.out" ;; esac
    [ "$keep_from" = - ] || keep "$keep_from" "$out.bin"
    # The memory map as the case's user sees it; a holder or a lockdown
    # is set up once, for cardsnap.
    case $who in held | raised) ;; *) as "$who" cat /proc/iomem > "$out.iomem" ;; esac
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
    peek_words 0xD0000 1024 > "$cases/d0.window"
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
grep -v '^#' <<CASES | while read -r case_boot name addr who file disk window watch console keep; do
# boot    case         addr  who         file           disk       window  watch         console           keep
plain     ca           ca    root        -              -          -       ram:CC000     -                 -
plain     b6           b6    root        -              -          -       screen:B8000  -                 -
plain     user         d0    user        -              -          -       -             -                 -
plain     nosysadmin   10    nosysadmin  -              -          -       ram:12000     -                 -
plain     norawio      d0    norawio     -              -          -       -             -                 -
plain     unshared     d0    unshared    -              -          -       -             -                 -
plain     boundmem     d0    boundmem    -              -          -       -             -                 -
plain     wholemap     d0    wholemap    -              -          -       -             -                 -
plain     nobodyns     d0    nobodyns    -              -          -       -             -                 -
plain     devmem       d0    root        /dev/mem       -          -       screen:B8000  -                 -
plain     alias        d0    root        /tmp/physical  -          -       screen:B8000  -                 -
plain     memout       d0    root        -              -          -       console:0     /dev/mem          -
plain     portout      d0    root        -              -          -       -             /dev/port         -
plain     loopfile     d0    root        /tmp/loop.img  -          -       -             /dev/loop0        /tmp/loop.img
plain     twoloops     d0    root        /dev/loop1     -          -       -             /dev/loop0        /dev/loop1
plain     partition    d0    root        /dev/loop2     -          -       -             /dev/loop2p1      /dev/loop2
plain     floppy       d0    root        /dev/fd0       -          -       -             -                 -
plain     terminal     d0    root        /dev/console   -          -       -             -                 -
plain     dmlinear     d0    root        /tmp/lin.img   -          -       -             /dev/mapper/lin   /tmp/lin.img
plain     dmloop       d0    root        /dev/loop3     -          -       -             /dev/mapper/lin   -
plain     mdraid       d0    root        /tmp/md.img    -          -       -             /dev/md0          /tmp/md.img
plain     flakey       d0    root        /dev/mapper/fl -          -       -             -                 -
plain     flheld       d0    held        /dev/mapper/flheld -      -       -             -                 -
plain     vcs          d0    root        /dev/vcs1      -          -       text:B8000    -                 -
plain     vcsout       d0    root        -              -          -       text:B8000    /dev/vcs1         -
plain     pci          d0    root        /sys/bus/pci/devices/0000:00:01.1/config - - pci:0000:00:01.1 - -
plain     pciout       d0    root        -              -          -       pci:0000:00:01.1 /sys/bus/pci/devices/0000:00:01.1/config -
plain     sysrq        d0    root        /proc/sysrq-trigger -     -       -             -                 -
plain     adjacent     d0    root        /dev/vdd2      -          -       -             /part/console.txt /dev/vdd2
plain     wholedisk    d0    root        /dev/vdd       -          -       -             -                 -
plain     vfat         d0    root        -              vdb:vfat   -       -             -                 -
plain     ext4         d0    root        -              vdc:ext4   -       -             -                 -
plain     raised       d0    raised      -              -          -       -             -                 -
lockdown  lockdown     d0    root        -              -          -       -             -                 -
lockdown  locknorawio  d0    norawio     -              -          -       -             -                 -
lockdown  lockunshared d0    unshared    -              -          -       -             -                 -
lockdown  nosecfs      d0    nosecfs     -              -          -       -             -                 -
CASES
    [ "$case_boot" = "$boot" ] &&
        run_case "$name" "$addr" "$who" "$file" "$disk" "$window" "$watch" "$console" "$keep"
done

umount /results
echo "cardsnap guest: $boot: all cases ran"
poweroff -f
