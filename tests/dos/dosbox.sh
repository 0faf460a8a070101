# What the DOSBox tests share; sourced, not run.
#
#   dosbox_session <name> <batch> [setting ...]
#       runs one headless DOSBox session with the folder $drive as C: (and
#       the image $floppy as A: when set) that calls <batch> and exits;
#       each setting is a line of the [dos] section, such as umb=true
#       (the defaults: xms on, no EMS page frame, no upper memory).
#   check_cases
#       reads lines "<case> <status> <standard output>" (a file in
#       $expected, - for none, or console when it was not redirected) and
#       checks the <case>.ST and <case>.OUT that STATUS.BAT and the batch
#       left on C:.
#   same <file> <file> <what>
#   progress <window> <file> <pages>
#       the banner with DOS line ends, then each page's count after a
#       lone CR, up to the page given.
#
# fail counts into $failures; finish ends the script with the count.

. "$batches/../skip.sh"
command -v dosbox >/dev/null 2>&1 || skip "dosbox is not installed (Debian: dosbox)"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
same() { cmp -s "$1" "$2" || fail "$3"; }

progress() {
    printf "Dumping Card at %s to '%s'\r\n\r\n" "$1" "$2"
    page=1
    while [ "$page" -le "$3" ]; do
        printf '\rPage %3d of 512.' $page
        page=$((page + 1))
    done
}

dosbox_session() {
    name=$1 batch=$2
    shift 2
    conf=$work/$name.conf
    {
        cat <<CONF
[sdl]
fullscreen=false
output=surface
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=auto
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
tandy=off
disney=false
[sblaster]
sbtype=none
[gus]
gus=false
[midi]
mpu401=none
mididevice=none
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[ipx]
ipx=false
[dos]
xms=true
CONF
        for setting in ems=false umb=false; do
            case " $* " in *" ${setting%%=*}="*) ;; *) echo "$setting" ;; esac
        done
        for setting in "$@"; do echo "$setting"; done
        echo "[autoexec]"
        echo "mount c \"$drive\""
        [ -z "${floppy:-}" ] || echo "imgmount a \"$floppy\" -t floppy"
        echo "c:"
        echo "call $batch"
        echo "exit"
    } > "$conf"
    rm -f "$drive/END.ST"
    # A hung DOSBox ignores SIGTERM: SIGKILL 5 s after.
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
        timeout -k 5 60 dosbox -conf "$conf" > "$work/$name.log" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "FAIL: dosbox ended with $rc (124 or 137: it ran past 60 s); see $work/$name.log"; exit 1; }
    [ -f "$drive/END.ST" ] || { echo "FAIL: $batch did not run to its end; see $work/$name.log"; exit 1; }
}

check_cases() {
    while read -r case status output; do
        got=$(tr -d '\r\n' < "$drive/$case.ST" 2>/dev/null)
        [ "$got" = "$status" ] || fail "$case: status ${got:-missing}, not $status"
        if [ "$output" = console ]; then
            :
        elif [ "$output" = - ]; then
            [ -f "$drive/$case.OUT" ] && [ ! -s "$drive/$case.OUT" ] || fail "$case: standard output is not empty"
        else
            same "$expected/$output" "$drive/$case.OUT" "$case: standard output is not the banner and the counts"
        fi
    done
}

finish() {
    [ $failures -eq 0 ] || { echo "$failures failures; the results are in $drive"; exit 1; }
    echo "$1"
    exit 0
}
