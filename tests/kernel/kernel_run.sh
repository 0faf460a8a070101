#!/bin/sh
# build/cardsnap on a real Linux kernel: Debian's packaged kernel boots in
# QEMU (TCG, no network) from an initramfs made here, once as it comes
# and once with lockdown=integrity, both at the same time; guest_init.sh
# runs the cases inside and leaves their results on a disk image, which
# is checked here.  Nothing touches this machine's own memory.
#   kernel_run.sh <cardsnap> <folder of the guest scripts> <work folder> <map_hold>
# Skips, with the reason (tests/skip.sh), where a program it needs is
# missing; a kernel image that is missing or can't be read is a failure.
cardsnap=$1 scripts=$2 work=$3 map_hold=$4
. "$scripts/../skip.sh"
. "$scripts/../expect.sh"

PATH=$PATH:/sbin:/usr/sbin
missing=
for tool in qemu-system-x86_64:qemu-system-x86 busybox:busybox-static setpriv:util-linux \
            mkfs.vfat:dosfstools mkfs.ext4:e2fsprogs debugfs:e2fsprogs python3:python3 \
            dmsetup:dmsetup mdadm:mdadm; do
    command -v "${tool%:*}" >/dev/null 2>&1 || missing="$missing ${tool%:*} (Debian: ${tool#*:})"
done
[ -z "$missing" ] || skip "not installed:$missing"

# The newest kernel that has its modules beside it.
kernel=
for image in $(ls /boot/vmlinuz-* 2>/dev/null | sort -V); do
    [ -d "/lib/modules/${image#/boot/vmlinuz-}/kernel" ] && kernel=$image
done
[ -n "$kernel" ] || {
    echo "FAIL: no /boot/vmlinuz-* with its /lib/modules tree; install linux-image-amd64"; exit 1; }
[ -r "$kernel" ] || {
    echo "FAIL: can't read $kernel (it is $(ls -l "$kernel" | cut -d' ' -f1,3)); the real-kernel cases need it readable"; exit 1; }
modules=/lib/modules/${kernel#/boot/vmlinuz-}

rm -rf "$work"
mkdir -p "$work" || exit 1
shared=$scripts/../cases/kernel.py
python3 "$shared" prepare "$work/cases" &&
sh "$scripts/make_images.sh" "$cardsnap" "$scripts/guest_init.sh" "$modules" "$work" "$work/cases" "$map_hold" ||
    { echo "FAIL: can't make the guest's initramfs and disks"; exit 1; }

# boot <name> <kernel arguments> <other devices> <disk>...: the serial
# console goes to <name>.log, a hung guest ends after 90 s.
boot() {
    name=$1 arguments=$2 drives=$3
    shift 3
    for disk; do
        drives="$drives -drive file=$work/$disk,format=raw,if=virtio"
    done
    timeout 90 qemu-system-x86_64 -accel tcg -m 256M -smp 1 -nic none -nographic -no-reboot \
        -kernel "$kernel" -initrd "$work/initramfs.cpio" \
        -append "console=ttyS0 quiet panic=-1 cardsnap.boot=$name $arguments" \
        $drives < /dev/null > "$work/$name.log" 2>&1
    echo $? > "$work/$name.rc"
}
# The plain boot has a floppy drive with no disk in it.
boot plain "" "-drive if=floppy,index=0" results-plain.img vfat.img ext4.img parts.img &
boot lockdown lockdown=integrity "" results-lockdown.img &
wait

results=$work/results
for name in plain lockdown; do
    rc=$(cat "$work/$name.rc")
    [ "$rc" -eq 0 ] || fail "the $name boot ended with $rc (124: it ran past 90 s); see $work/$name.log"
    grep -q "cardsnap guest: $name: all cases ran" "$work/$name.log" ||
        fail "the $name boot did not run all its cases; see $work/$name.log"
    mkdir -p "$results/$name"
    debugfs -R "rdump / $results/$name" "$work/results-$name.img" > /dev/null 2>&1 ||
        fail "can't read the $name boot's results from its disk"
done
[ $failures -eq 0 ] || exit 1

# The shared cases, judged as the other runners judge them.
python3 "$shared" check "$results/plain/cases" || failures=$((failures + 1))

dump_size=4194304

# The free place at D0000 as the guest read it before the shared cases,
# and 512 copies of it: no card answers the page stores, and every page
# shows the same 8 KiB.
expected=$work/expected
mkdir -p "$expected"
python3 -c '
import sys
words = open(sys.argv[1]).read().split()
sys.stdout.buffer.write(b"".join(int(word, 16).to_bytes(8, "little") for word in words))
' "$results/plain/cases/d0.window" > "$expected/page" && [ "$(wc -c < "$expected/page")" -eq 8192 ] ||
    { echo "FAIL: the window at D0000 was not read"; exit 1; }
copies "$expected/page" "$expected/dump" || exit 1

# Each case's banner is built from its address and file name (window -:
# standard output went to a device, and nothing was captured); a full
# disk's page count and file size from the disk's free space, which the
# guest read before the run.  The watched bytes after the run: "same" as
# before it, or the bytes.  Before it they must be the 11 22 33 that the
# guest set, so that a store would show.  Where the file is a device, not
# one on /results, there is no file to check: the watched bytes tell,
# or the file or device that the guest kept after the run.  A place's
# bytes that the guest looked at (the screen, a PCI device's
# configuration) must be as they were.  Standard error is a message of
# tests/expect.sh, or - for none.
# boot/case           status  window     dump file         watch           standard error
while read -r case status window file after err; do
    dir=$results/${case%/*} name=${case#*/}
    at=$dir/$name
    got=$(cat "$at.st" 2>/dev/null)
    [ "$got" = "$status" ] || fail "$name: status ${got:-missing}, not $status"
    if [ "$err" = - ]; then
        [ -f "$at.err" ] && [ ! -s "$at.err" ] || fail "$name: standard error is not empty: $(cat "$at.err")"
    else
        printf '%s\n' "$err" > "$expected/$name.err"
        same "$expected/$name.err" "$at.err" "$name: standard error is '$(cat "$at.err")', not '$err'"
    fi
    size=$(wc -c 2>/dev/null < "$at.bin")
    case $status in
    0)
        if [ "$window" = - ]; then
            [ -f "$at.out" ] && [ ! -s "$at.out" ] || fail "$name: standard output was captured"
        else
            progress "$window" "$file" 512 > "$expected/$name.out"
            same "$expected/$name.out" "$at.out" "$name: standard output is not the banner and the counts"
        fi
        [ "$size" = $dump_size ] || fail "$name: the dump is ${size:-missing} bytes, not $dump_size"
        [ -z "$size" ] || same "$expected/dump" "$at.bin" "$name: the dump is not 512 copies of the window at D0000" ;;
    90)
        { progress "$window" "$file" 512; printf '\n'; } > "$expected/$name.out"
        same "$expected/$name.out" "$at.out" "$name: standard output is not the banner, the counts and a line end" ;;
    95)
        # The disk fills: the file holds all the space that root may use,
        # in whole 4 KiB pages (the page cache gives up a page that does
        # not fit whole), and the page of the dump that did not fit whole
        # ends the count and its line.
        read -r block blocks kept < "$at.free" || fail "$name: the disk's free space was not read"
        free=$((${block:-0} * (${blocks:-0} - ${kept:-0}) / 4096 * 4096))
        if [ $free -ge 8192 ] && [ $free -lt $dump_size ]; then
            { progress "$window" "$file" $((free / 8192 + 1)); printf '\n'; } > "$expected/$name.out"
            same "$expected/$name.out" "$at.out" "$name: standard output is not the counts up to the page that failed"
            head -c $free "$expected/dump" > "$expected/$name.bin"
            same "$expected/$name.bin" "$at.bin" \
                "$name: the file (${size:-no} bytes) is not the dump's first $free bytes, the disk's free space"
        else
            fail "$name: the disk had $free bytes free, not a page to $dump_size bytes"
        fi ;;
    *)
        [ -f "$at.out" ] && [ ! -s "$at.out" ] || fail "$name: standard output is not empty"
        if [ "$file" = - ]; then
            [ -n "$size" ] || fail "$name: there is no file"
            [ "${size:-0}" = 0 ] || fail "$name: the file holds $size bytes, not none"
        fi ;;
    esac
    [ ! -f "$at.seen" ] || [ ! -s "$at.seen" ] || cmp -s "$at.seen" "$at.seen.after" ||
        fail "$name: the bytes looked at before the run changed ($(cmp "$at.seen" "$at.seen.after" 2>&1 | head -n 1))"
    before=$(tr '\n' ' ' 2>/dev/null < "$at.before")
    [ "$after" = - ] || [ "$before" = "0x11 0x22 0x33 " ] ||
        fail "$name: the watched bytes hold ${before:-nothing}before the run, not 11 22 33"
    case $after in
    -) ;;
    same)
        unchanged "$at.before" "$at.after" "$name: the watched bytes" ;;
    *)
        echo "$after" | tr ',' '\n' > "$expected/$name.after"
        same "$expected/$name.after" "$at.after" "$name: the watched bytes are $(tr '\n' ' ' < "$at.after")not $after" ;;
    esac
done <<CASES
plain/ca             96  -          -                 same            $(message unreachable CA00:0000 "$reason_rom")
plain/b6             96  -          -                 same            $(message unreachable B600:0000 "$reason_video")
plain/user           96  -          -                 -               $(message unreachable D000:0000 "$reason_root_only")
plain/nosysadmin     96  -          -                 same            $(message unreachable 1000:0000 "$reason_map_hidden")
plain/norawio        96  -          -                 -               $(message unreachable D000:0000 "$reason_rawio")
plain/unshared       96  -          -                 -               $(message unreachable D000:0000 "$reason_user_namespace")
plain/boundmem       96  -          -                 -               $(message unreachable D000:0000 "$reason_not_the_device")
plain/wholemap       96  -          -                 -               $(message unreachable D000:0000 "$reason_user_namespace")
plain/nobodyns       96  -          -                 -               $(message unreachable D000:0000 "$reason_user_namespace")
plain/devmem         98  -          /dev/mem          same            $(message refused /dev/mem "$is_the_memory")
plain/alias          98  -          /tmp/physical     same            $(message refused /tmp/physical "$is_the_memory")
plain/memout         0   -          /results/memout.bin same          -
plain/portout        0   -          /results/portout.bin -            -
plain/loopfile       0   -          /tmp/loop.img     -               -
plain/twoloops       0   -          /dev/loop1        -               -
plain/partition      0   -          /dev/loop2        -               -
plain/floppy         98  -          /dev/fd0          -               $(message cant_open /dev/fd0)
plain/terminal       98  -          /dev/console      -               $(message refused /dev/console "$is_the_console")
plain/dmlinear       0   -          /tmp/lin.img      -               -
plain/dmloop         98  -          /dev/loop3        -               $(message refused /dev/loop3 "$is_in_use")
plain/mdraid         0   -          /tmp/md.img       -               -
plain/flakey         90  D000:0000  /dev/mapper/fl    -               $(message not_held /dev/mapper/fl 0)
plain/flheld         90  D000:0000  /dev/mapper/flheld -              $(message not_held /dev/mapper/flheld 0)
plain/vcs            98  -          /dev/vcs1         -               $(message refused /dev/vcs1 "$is_no_storage")
plain/vcsout         0   -          /results/vcsout.bin -             -
plain/pci            98  -          /sys/bus/pci/devices/0000:00:01.1/config - $(message refused /sys/bus/pci/devices/0000:00:01.1/config "$is_no_storage")
plain/pciout         0   -          /results/pciout.bin -             -
plain/sysrq          98  -          /proc/sysrq-trigger -             $(message refused /proc/sysrq-trigger "$is_no_storage")
plain/adjacent       0   D000:0000  /dev/vdd2         -               -
plain/wholedisk      98  -          /dev/vdd          -               $(message refused /dev/vdd "$is_in_use")
plain/vfat           95  D000:0000  /full/vfat.bin    -               $(message cant_write /full/vfat.bin)
plain/ext4           95  D000:0000  /full/ext4.bin    -               $(message cant_write /full/ext4.bin)
plain/raised         96  -          -                 -               $(message unreachable D000:0000 "$reason_unexplained")
lockdown/lockdown    96  -          -                 -               $(message unreachable D000:0000 "$reason_lockdown")
lockdown/locknorawio 96  -          -                 -               $(message unreachable D000:0000 "$reason_rawio")
lockdown/lockunshared 96 -          -                 -               $(message unreachable D000:0000 "$reason_user_namespace")
lockdown/nosecfs     96  -          -                 -               $(message unreachable D000:0000 "$reason_lockdown")
CASES

# What each case stands on: the hidden map, and the lockdown.
grep -qv '^ *00000000-00000000 : ' "$results/plain/nosysadmin.iomem" &&
    fail "nosysadmin: /proc/iomem showed addresses without CAP_SYS_ADMIN"
grep -q '^ *00000000-00000000 : System RAM$' "$results/plain/nosysadmin.iomem" ||
    fail "nosysadmin: /proc/iomem shows no System RAM at all"
grep -q '\[integrity\]' "$results/lockdown/lockdown.state" ||
    fail "lockdown: the kernel was not in integrity lockdown ($(cat "$results/lockdown/lockdown.state"))"
grep -q '\[none\]' "$results/plain/lockdown.state" ||
    fail "plain: the kernel was in lockdown ($(cat "$results/plain/lockdown.state"))"

finish "cardsnap on Linux $(basename "$modules"): all real-kernel cases passed" "$results"
