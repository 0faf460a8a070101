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
#
# The expectations (progress, copies, unchanged, same, fail, finish) are
# those of tests/expect.sh.

. "$batches/../skip.sh"
. "$batches/../expect.sh"
command -v dosbox >/dev/null 2>&1 || skip "dosbox is not installed (Debian: dosbox)"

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
