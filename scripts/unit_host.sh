# Sourced from the project root by the scripts that stand a unit up on this
# machine (run, unit, card, wakeups): the host device tree, the helpers in
# place of the board's GPS, serial ports and sensors, the card of slot 0,
# and the waits on what the unit reports. The caller sets ROOT (the device
# root), BIN (the build folder) and LOG (the unit's standard output) before
# it uses them, and may define its own fail (which must not return).

fail() {
    echo "${0#"$PWD"/}: $*" >&2
    exit 1
}

# TARROW_PATIENCE (1 unless set) multiplies every limit of the waits below.
PATIENCE="${TARROW_PATIENCE:-1}"
if ! [[ $PATIENCE =~ ^[0-9]+([.][0-9]+)?$ ]] || [[ $PATIENCE =~ ^0+([.]0*)?$ ]]; then
    echo "${0#"$PWD"/}: TARROW_PATIENCE must be a positive number, not '$PATIENCE'" >&2
    exit 1
fi
patience_ms=$(awk -v p="$PATIENCE" 'BEGIN { printf "%d", p * 1000 }')
clock() { local t=${EPOCHREALTIME/[.,]/}; NOW=$(( 10#$t / 1000 )); }

# A pause without a process: a read on a FIFO nobody writes to.
nap_open() {
    [ -p "$ROOT/.nap" ] || mkfifo "$ROOT/.nap"
    exec {napfd}<>"$ROOT/.nap"
}
nap() { read -r -t "$1" -u "$napfd" _ || true; }

# A process still there and not a zombie (the helpers of scripts/unit
# outlive the script that started them, and nobody may reap them).
alive() {
    local s
    read -r s 2>/dev/null < "/proc/$1/stat" || return 1
    s=${s##*) }
    [ "${s%% *}" != Z ]
}
# When the process started (clock ticks after boot), in $started; fails
# when there is none.
start_time() { # pid
    local s
    local -a fields
    read -r s 2>/dev/null < "/proc/$1/stat" || return 1
    read -r -a fields <<< "${s##*) }" # from the state on: the start time is the 20th
    started=${fields[19]}
}

# ---- the unit's log ------------------------------------------------------------

# Read as it grows through one open descriptor into log_lines: the waits
# look at it without starting a process each time.
log_open() {
    : >> "$LOG"
    exec {logfd}<"$LOG"
    log_lines=() log_partial=
}
drain() {
    local line
    while :; do
        if IFS= read -r -u "$logfd" line; then
            line=$log_partial$line
            log_lines+=("${line%$'\r'}") # the unit ends its lines with CR LF
            log_partial=
        else
            log_partial+=$line
            return 0
        fi
    done
}
log_end() { drain; log_mark=${#log_lines[@]}; } # the log's current end, in $log_mark
# The log's lines are read here alone, each reader handed the regex it
# looks for (tests/scripts/log_lines_test.py checks every one a script hands
# them against what the unit prints). A line at or after line index MARK
# matches the regex.
seen_after() { # mark regex
    local i
    for (( i = $1; i < ${#log_lines[@]}; i++ )); do
        [[ ${log_lines[i]} =~ $2 ]] && return 0
    done
    return 1
}
# The first line at or after MARK that matches: its index in $found_at, the
# line in $found_line, its groups in BASH_REMATCH.
first_after() { # mark regex
    local i
    for (( i = $1; i < ${#log_lines[@]}; i++ )); do
        if [[ ${log_lines[i]} =~ $2 ]]; then
            found_at=$i found_line=${log_lines[i]}
            return 0
        fi
    done
    return 1
}
# The last line at or after MARK that matches: as first_after.
last_after() { # mark regex
    local i
    for (( i = ${#log_lines[@]} - 1; i >= $1; i-- )); do
        if [[ ${log_lines[i]} =~ $2 ]]; then
            found_at=$i found_line=${log_lines[i]}
            return 0
        fi
    done
    return 1
}
# The line first_after or last_after found matches this regex too (its groups in BASH_REMATCH).
found_is() { [[ $found_line =~ $1 ]]; } # regex
# How many lines at or after MARK match, in $found_count.
count_after() { # mark regex
    local i
    found_count=0
    for (( i = $1; i < ${#log_lines[@]}; i++ )); do
        if [[ ${log_lines[i]} =~ $2 ]]; then found_count=$(( found_count + 1 )); fi
    done
}
show_log() {
    echo "--- $LOG:" >&2
    tail -n 15 "$LOG" >&2 || true
}

# ---- helpers and the unit ------------------------------------------------------

# Helpers started here: pid, name and log, checked at every wait. With
# detach set (scripts/unit) each runs in a session of its own under
# supervise, which outlives this script; its pid is then the session's.
unit_ending= detach=
declare -A loaded=() # id read from the tree -> its start time there ("-": none)
# No helper and no unit known: an earlier tree's ids forgotten.
no_helpers() { helpers=() helper_names=() helper_logs=() unit= loaded=(); }
no_helpers
helper() { # name log command...
    local name=$1 log=$2
    shift 2
    if [ -n "$detach" ]; then
        setsid bash -c '. scripts/unit_host.sh && supervise "$@"' _ "$ROOT" "$name" "$log" "$@" \
            > "$log" 2>&1 < /dev/null &
    else
        "$@" > "$log" 2>&1 &
    fi
    helpers+=($!) helper_names+=("$name") helper_logs+=("$log")
}

# In a session of its own: runs the command, and when it ends writes its
# status beside its pid in ROOT/procs and, unless a stop is under way,
# says so in ROOT/unit.log and on the terminal scripts/unit was started
# from (descriptor 3, when it was one).
supervise() { # root name log command...
    local root=$1 name=$2 log=$3 p st
    shift 3
    mkdir -p "$root/procs"
    # Its start time with its name: the session's id alone may name another
    # process by the time it is read.
    start_time $$
    printf '%s\n%s\n%s\n' "$name" "$log" "$started" > "$root/procs/$$.name"
    "$@" &
    p=$!
    echo "$p" > "$root/procs/$$.pid"
    trap 'kill "$p" 2>/dev/null' TERM INT HUP
    while :; do
        st=0
        wait "$p" || st=$?
        alive "$p" || break
    done
    echo "$st" > "$root/procs/$$.status"
    if [ ! -e "$root/procs/stopping" ]; then
        echo "scripts/unit: $name ended with status $st at $(date +%T); its output: $log" >> "$root/unit.log"
        { echo "scripts/unit: $name ended with status $st; its output: $log" >&3; } 2>/dev/null || true
    fi
}

# The detached helpers and unit of ROOT, as scripts/unit left them.
load_detached() {
    local f pg
    local -a record
    no_helpers
    for f in "$ROOT"/procs/*.name; do
        [ -e "$f" ] || continue
        pg=${f##*/}
        pg=${pg%.name}
        mapfile -t record 2>/dev/null < "$f" || continue # name, log, start time
        loaded[$pg]=${record[2]:--}
        if [ "$pg" = "$(cat "$ROOT/unit.pid" 2>/dev/null)" ]; then
            unit=$pg
        else
            helpers+=("$pg") helper_names+=("${record[0]:-}") helper_logs+=("${record[1]:-}")
        fi
    done
}

check_helpers() {
    local i
    for i in "${!helpers[@]}"; do
        if ! ours_alive "${helpers[$i]}"; then
            echo "--- ${helper_logs[$i]}:" >&2
            tail -n 5 "${helper_logs[$i]}" >&2 || true
            fail "${helper_names[$i]} died"
        fi
    done
}

stop_helpers() {
    local p
    if [ -n "$detach" ]; then
        signal_sessions TERM "${helpers[@]}"
    else
        for p in "${helpers[@]}"; do kill "$p" 2>/dev/null || true; done
    fi
}

# The process runs for the unit of ROOT: scripts/unit starts everything
# with ROOT (a real path) as the device root in its environment. Anyone may
# have that in theirs too: a session's id read from the tree is told by
# recorded_session as well.
of_this_unit() { # pid
    local e
    while IFS= read -r -d '' e; do
        [ "$e" = "TARROW_DEVROOT=$ROOT" ] && return 0
    done 2>/dev/null < "/proc/$1/environ"
    return 1
}
# A session id read from the tree still names the session supervise began
# there (ids are reused): a process with that id started when the record
# says. With none, what is left of the session is still the one recorded:
# an id is not given again while a process of its session lives. A record
# without a start time (an older script's) is not told here. Ids of this
# script's own children pass.
recorded_session() { # session
    local t=${loaded[$1]:--}
    [ "$t" != - ] || return 0
    start_time "$1" || return 0
    [ "$started" = "$t" ]
}
# A process still runs for this unit: an id loaded from the tree is its
# recorded session's leader and runs with the unit's device root. (This
# script's own children are checked by id alone: until their exec their
# environment is still the script's first one.)
ours_alive() { # pid
    alive "$1" && { [ -z "${loaded[$1]:-}" ] || { recorded_session "$1" && of_this_unit "$1"; }; }
}
# The processes of the sessions given that run for this unit (zombies
# aside), in $procs; fails when there are none.
session_procs() { # session...
    local f line s
    local -a fields
    local -A wanted=()
    procs=()
    for s in "$@"; do
        if recorded_session "$s"; then wanted[$s]=1; fi
    done
    for f in /proc/[0-9]*/stat; do
        IFS= read -r line 2>/dev/null < "$f" || continue
        read -r -a fields <<< "${line##*) }" # state ppid pgrp session ...
        if [ "${fields[0]}" != Z ] && [ -n "${wanted[${fields[3]}]:-}" ]; then
            s=${f#/proc/}
            of_this_unit "${s%/stat}" && procs+=("${s%/stat}")
        fi
    done
    ((${#procs[@]}))
}
# The signal sent to each process of the sessions given that runs for this
# unit, and to nothing else.
signal_sessions() { # signal session...
    local sig=$1 p
    shift
    (($#)) && session_procs "$@" || return 0
    for p in "${procs[@]}"; do kill -"$sig" "$p" 2>/dev/null || true; done
}
# Until every process of this unit in the sessions given has ended (asked
# to end already): a supervisor ending late would write into what comes
# after, a helper still writing would trip the removal of its tree. What is
# left of them after 5 s (x TARROW_PATIENCE) is killed; fails when
# something outlives that too.
sessions_ended() { # session...
    local round deadline
    (($#)) || return 0
    [ -n "${napfd:-}" ] || nap_open
    for round in term kill; do
        clock
        deadline=$(( NOW + 5 * patience_ms ))
        while session_procs "$@"; do
            clock
            (( NOW <= deadline )) || break
            nap 0.02
        done
        session_procs "$@" || return 0
        if [ $round = term ]; then signal_sessions KILL "$@"; fi
    done
    return 1
}

# The unit's status once it has ended, in $status: the status its
# supervisor wrote, or the script's own child's.
reap() {
    status=0
    if [ -n "$detach" ]; then
        local i=0
        while [ ! -s "$ROOT/procs/$unit.status" ] && (( i++ < 100 )); do nap 0.02; done
        status=$(cat "$ROOT/procs/$unit.status" 2>/dev/null || echo unknown)
    else
        wait "$unit" || status=$?
    fi
    unit=
}

# The unit (when one runs) and every helper still running, or the script ends here.
check_all() {
    check_helpers
    if [ -n "$unit" ] && [ -z "$unit_ending" ] && ! ours_alive "$unit"; then
        reap
        show_log
        fail "${wait_context:+$wait_context: }the unit ended early with status $status"
    fi
}

# "wait_for SECONDS WHAT COMMAND...": runs COMMAND (on the log read so far,
# the unit's files, the screen) until it succeeds, looking again every 20 ms;
# when the unit or a helper dies, or the limit runs out, the script ends
# saying which.
wait_for() {
    local seconds=$1 what=$2 deadline
    shift 2
    clock
    deadline=$(( NOW + seconds * patience_ms ))
    while :; do
        drain
        "$@" && return 0
        check_all
        clock
        if (( NOW > deadline )); then
            show_log
            fail "${wait_context:+$wait_context: }$what (gave up after $seconds s x TARROW_PATIENCE $PATIENCE)"
        fi
        nap 0.02
    done
}
# A line matching the regex in the log at or after line MARK.
wait_log_after() { # mark regex what [seconds]
    wait_for "${4:-30}" "$3" seen_after "$1" "$2"
}

# ---- the device tree -----------------------------------------------------------

# The board's devices as files under ROOT: the beeper a plain file that
# collects the tone frequencies, the paddle wheel a cumulative pulse count
# (0 here), the keypad a FIFO; the card slots' mount points and MMC hosts.
make_device_root() { # [root]
    local r=${1:-$ROOT}
    mkdir -p "$r/dev/input" "$r/app" "$r/serial" "$r/mnt/mmc0" "$r/mnt/mmc1" \
        "$r/sys/class/mmc_host/mmc0" "$r/sys/class/mmc_host/mmc1" "$r/sys/class/mmc_host/mmc2"
    : > "$r/dev/buzzer0"
    head -c 4 /dev/zero > "$r/dev/paddlewheel"
    mkfifo "$r/dev/input/event6"
}

# The screen as it was when the script failed, for whoever looks into it:
# ROOT/screens/failed.png, named on stderr once (not as fbshot says it).
failed_screen() {
    if [ -s "$ROOT/dev/fb0.pan" ] && "$BIN/tools/fbshot" "$ROOT/dev/fb0" - "$ROOT/screens/failed.png" >/dev/null 2>&1; then
        echo "${0#"$PWD"/}: the screen at that moment: ${ROOT#"$PWD"/}/screens/failed.png" >&2
    fi
}

# ---- the tools -----------------------------------------------------------------

# A tool run beside the unit: what it says, the chart and map libraries'
# debug lines included, goes to TOOL_LOG (ROOT/tools.log unless set) under a
# line naming it, not to the terminal; tool_out leaves its standard output
# to the caller. One that fails is named on stderr with its status, its last
# lines and the log.
tool() { tool_run log "$@"; }
tool_out() { tool_run out "$@"; }
tool_run() { # log|out command...
    local keep=$1 log=${TOOL_LOG:-$ROOT/tools.log} st=0
    shift
    printf '== %s\n' "$*" >> "$log"
    if [ "$keep" = out ]; then "$@" 2>> "$log" || st=$?; else "$@" >> "$log" 2>&1 || st=$?; fi
    if [ "$st" != 0 ]; then
        echo "--- ${log#"$PWD"/}:" >&2
        tail -n 5 "$log" >&2 || true
        echo "${0#"$PWD"/}: '${*//"$PWD"\//}' ended with status $st; its output: ${log#"$PWD"/}" >&2
    fi
    return "$st"
}

# The unit's own charts in the application root: the built-in vector-tile
# base map (around the simulated GPS's start at 50 N 1 W) and the world
# chart the view choice takes where no card chart reaches.
install_unit_charts() {
    tool python3 tools/zuzwriter.py --all-themes "$ROOT/app" || fail "zuzwriter failed"
    tool python3 tools/chartcard.py --world "50.0,-1.0;49.66154,9.01387" --internal world.nv2 \
        --internal-root "$ROOT/app" "$ROOT/worldcard" || fail "chartcard --world failed"
}

# Serial ports: the PC link (ttyO4, 4800 baud) and the external NMEA port
# (ttyO3) are PTY pairs whose far ends are ROOT/serial/*; what the unit
# sends on the external port is read all along into serial/ttyO3.out (a
# port nobody reads fills and holds the unit's output up).
start_ports() {
    local port
    command -v socat >/dev/null || fail "socat is missing (scripts/install-deps installs it)"
    for port in ttyO4 ttyO3; do
        helper "socat for $port" "$ROOT/serial/$port.log" \
            socat "pty,raw,echo=0,link=$ROOT/dev/$port" "pty,raw,echo=0,link=$ROOT/serial/$port"
    done
    # A helper makes its link in milliseconds; the limit only bounds a helper
    # that hangs, so it leaves room for a start starved for many seconds.
    for port in ttyO4 ttyO3; do wait_for 30 "socat made no $ROOT/dev/$port" test -e "$ROOT/dev/$port"; done
    helper "reader of ttyO3" "$ROOT/serial/ttyO3.out" cat "$ROOT/serial/ttyO3"
}

# The internal receiver's port (ttyO1) is the simulated GPS itself; moved
# to another place, it is started again there.
move_gps() { # lat lon [knots [rate: seconds of its way each second [course]]]
    local i
    for i in "${!helpers[@]}"; do
        if [ "${helper_names[$i]}" = "nmeafeed (the simulated GPS)" ]; then
            kill "${helpers[$i]}" 2>/dev/null || true
            wait "${helpers[$i]}" 2>/dev/null || true
            unset 'helpers[i]' 'helper_names[i]' 'helper_logs[i]'
        fi
    done
    rm -f "$ROOT/dev/ttyO1"
    helper "nmeafeed (the simulated GPS)" "$ROOT/nmeafeed.log" "$BIN/tools/nmeafeed" --pty-link "$ROOT/dev/ttyO1" \
        --lat "$1" --lon "$2" --speed "${3:-6}" --rate "${4:-1}" ${5:+--course "$5"}
    wait_for 30 "nmeafeed made no $ROOT/dev/ttyO1" test -e "$ROOT/dev/ttyO1"
}

# The board's sensors: a healthy 12.6 V supply, water at 18.5 C and a
# paddle wheel turning slowly (3 pulses a second), written into
# ROOT/dev/ainput0..2 and ROOT/dev/paddlewheel by tools/sensorfeed all along.
start_sensors() {
    printf '# seconds volts celsius pulses-per-second\n0 12.6 18.5 3\n' > "$ROOT/sensors.txt"
    helper "sensorfeed (the board's sensors)" "$ROOT/sensorfeed.log" "$BIN/tools/sensorfeed" "$ROOT/sensors.txt"
    wait_for 30 "sensorfeed made no $ROOT/dev/ainput0" test -e "$ROOT/dev/ainput0"
}

# ---- the card of slot 0 --------------------------------------------------------

# The chart task looked at slot 0 after its card was mounted (since line MARK).
slot_looked_at() { # mark
    first_after "$1" 'dd_sd:[0-9]+ type = SD' && seen_after "$found_at" 'EstablishChartTypesInSlots: update CSL0'
}
# A card (a folder, ROOT/cards/slot0 unless given as an absolute path) put
# in slot 0 and pulled again, as the card-watch thread sees it. With a unit
# running, until the chart task has taken the change (the log's line after
# it in $card_mark); with card_wait=slot, only until the card task has
# mounted or unmounted the card (the chart task runs only once the start-up
# screens are passed).
card_wait=chart
card_in() { # [folder]
    local entry="$ROOT/sys/class/mmc_host/mmc0/mmc0:0001" folder=${1:-$ROOT/cards/slot0}
    log_end
    mkdir -p "$entry/block/mmcblk0"
    echo SD > "$entry/type"
    ln -s "$folder" "$ROOT/dev/mmcblk0"
    ln -s "$folder" "$ROOT/dev/mmcblk0p1"
    if [ -n "$unit" ]; then
        if [ "$card_wait" = slot ]; then
            wait_log_after "$log_mark" "CSD0 to TRUE" "the card put in slot 0 was not mounted"
        else
            wait_for 30 "the card put in slot 0 was not taken" slot_looked_at "$log_mark"
        fi
        log_end
        card_mark=$log_mark
    fi
}
card_out() {
    log_end
    rm -f "$ROOT/dev/mmcblk0p1" "$ROOT/dev/mmcblk0"
    rm -rf "$ROOT/sys/class/mmc_host/mmc0/mmc0:0001"
    if [ -n "$unit" ]; then
        if [ "$card_wait" = slot ]; then
            wait_log_after "$log_mark" "CSD0 to FALSE" "the card pulled from slot 0 was not unmounted"
        else
            wait_log_after "$log_mark" "update CSL0 -1" "the card pulled from slot 0 was not missed"
        fi
        log_end
        card_mark=$log_mark
    fi
}
# The folder in slot 0, or nothing.
card_folder() { readlink "$ROOT/dev/mmcblk0p1" 2>/dev/null || true; }

# ---- one owner a folder ----------------------------------------------------------

# A run, a unit's start or stop and a card move each hold the folder they
# work in (made when missing) while they run, and with it what lies in it and
# around it: the script as started (the holder) takes a lock of its own on
# the folder and a shared one on each folder around it, and runs the script
# again (the worker) without them, so nothing the worker starts holds them
# on. A folder held, one in it (its shared lock fails) and one around it (the
# shared locks keep it from a lock of its own) are refused: the holder is
# named and the script ends with status 1, the folder as it was. What the
# worker starts carries the hold's marks in its environment (TARROW_HOLD_DIR,
# TARROW_HOLD_ID): once the worker has ended, however that was, the holder
# ends what of it still runs before it lets go, and ends with status 1 when
# something outlives that; an interrupt or a TERM ends the worker first (its
# own clean-up runs), the locks last. A holder killed outright leaves that
# to the next script on the folder, or on one in or around it. A folder
# taken is emptied, never removed: the lock stays on it. What is said here
# goes to stdout and stderr only: nothing into a folder held by another. As
# root, a folder another user can write in (or on whose way they can put
# something of theirs) is refused before anything is made or written.
hold_folder() { # dir name-of-its-variable script [words...]
    local dir=$1 me=${0#"$PWD"/} up made= fd st i=0 worker= worker_started=- term_pending= ign= k v
    local reset=--default-signal=INT unsafe
    local -a around=() fds=()
    if [ -z "$dir" ]; then echo "$me: $2 may not be /" >&2; exit 1; fi
    shift 2
    # The worker, run by its holder.
    if [ "${TARROW_HOLD_DIR:-}" = "$dir" ] && [ "${TARROW_HOLD_ID%%.*}" = "$PPID" ]; then return 0; fi
    root_safe "$dir" || { echo "$me: $unsafe: as root, nothing is written in $dir" >&2; exit 1; }
    up=$dir
    while [ -n "$up" ]; do
        up=${up%/*}
        around=("${up:-/}" "${around[@]}")
    done
    # The folders around it that are there; the others once made.
    while ((i < ${#around[@]})) && [ -d "${around[i]}" ]; do share_folder "${around[i++]}"; done
    if [ ! -d "$dir" ]; then
        made=${around[i]:-$dir}
        mkdir -p -- "$dir" || { echo "$me: cannot make the folder $dir" >&2; exit 1; }
        # Another user may have put one of theirs there meanwhile.
        root_safe "$dir" || { echo "$me: $unsafe: as root, nothing is written in $dir" >&2; unmake; exit 1; }
    fi
    while ((i < ${#around[@]})); do share_folder "${around[i++]}"; done
    exec {fd}<"$dir"
    fds+=("$fd")
    st=0
    flock -n -x -E 99 "$fd" || st=$?
    if [ "$st" = 99 ]; then refuse_held "$dir" "$dir"; fi
    [ "$st" = 0 ] || { echo "$me: cannot lock the folder $dir" >&2; unmake; exit 1; }
    start_time $$
    hold_id=$$.$started
    end_left_running "$dir" before || { unmake; exit 1; }

    # An interrupt from the terminal reaches the worker too; a TERM or a
    # hang-up is passed on to it while it runs (once it has ended its id may
    # be another's), and one that comes before this script knows the worker's
    # id, as soon as it does. Started in the background, it would ignore
    # interrupts, unless this script was started so.
    trap 'if [ -z "$worker" ]; then term_pending=1; elif same_process "$worker" "$worker_started"; then kill -TERM "$worker" 2>/dev/null || true; fi' TERM HUP
    trap : INT
    while read -r k v; do [ "$k" != SigIgn: ] || ign=$v; done < "/proc/$$/status"
    (( (16#${ign:-0} & 2) == 0 )) || reset=--
    (
        for fd in "${fds[@]}"; do exec {fd}<&-; done
        export TARROW_HOLD_DIR=$dir TARROW_HOLD_ID=$hold_id
        exec env "$reset" "$@"
    ) <&0 &
    worker_started=-
    if start_time "$!"; then worker_started=$started; fi
    worker=$!
    if [ -n "$term_pending" ] && same_process "$worker" "$worker_started"; then kill -TERM "$worker" 2>/dev/null || true; fi
    # A wait that a TERM cut short is waited again; one cut short as the
    # worker ended leaves its status to the next wait.
    while :; do
        st=0
        wait "$worker" || st=$?
        same_process "$worker" "$worker_started" || break
    done
    if ((st > 128)); then
        k=0
        wait "$worker" 2>/dev/null || k=$?
        ((k == 127)) || st=$k
    fi
    worker=
    # What outlives the KILL keeps the script from success, whatever the worker said.
    end_left_running "$dir" after || exit 1
    exit "$st"
}
# A shared lock on a folder around the one to hold (hold_folder's fds); one
# that cannot be opened is passed over: none of these scripts holds it.
share_folder() { # folder
    local fd st=0
    { exec {fd}<"$1"; } 2>/dev/null || return 0
    flock -n -s -E 99 "$fd" || st=$?
    if [ "$st" = 99 ]; then refuse_held "$dir" "$1"; fi
    if [ "$st" = 0 ]; then fds+=("$fd"); else exec {fd}<&-; fi
}
# The folders hold_folder made go again (those still empty), from the folder up.
unmake() {
    local d=$dir
    [ -n "$made" ] || return 0
    while rmdir -- "$d" 2>/dev/null && [ "$d" != "$made" ]; do d=${d%/*}; done
}
# A refusal of the folder, held or in or around one held; the script ends.
refuse_held() { # dir held
    local me=${0#"$PWD"/} d=${1#"$PWD"/} h
    if [ "$2" != "$1" ]; then
        echo "$me: $d lies in ${2#"$PWD"/}, which is in use by $(hold_worker "$2"): not touched" >&2
    elif h=$(held_inside "$1"); then
        echo "$me: $d holds ${h#"$PWD"/}, which is in use by $(hold_worker "$h"): not touched" >&2
    else
        echo "$me: $d is in use by $(hold_worker "$1"): not touched" >&2
    fi
    unmake
    exit 1
}

# Every process of this user that carries a hold's marks: "pid start-time
# hold-id dir" in $marked; those of other users (only root sees them) as
# "pid uid hold-id dir" in $others. A process of this user is one whose real,
# effective and saved ids are all this script's.
marked_procs() {
    local f pid e dir id k v r u s
    marked=() others=()
    for f in $(grep -l -z -e '^TARROW_HOLD_ID=' /proc/[0-9]*/environ 2>/dev/null || true); do
        pid=${f#/proc/}
        pid=${pid%/environ}
        dir= id= v=
        while IFS= read -r -d '' e; do
            case $e in
            TARROW_HOLD_DIR=*) dir=${e#*=} ;;
            TARROW_HOLD_ID=*) id=${e#*=} ;;
            esac
        done 2>/dev/null < "$f"
        while read -r k v; do [ "$k" != Uid: ] || break; v=; done 2>/dev/null < "/proc/$pid/status" || v=
        read -r r u s _ <<< "$v"
        if [ -n "$dir" ] && [ -n "$id" ] && [ -n "$r" ] && alive "$pid" && start_time "$pid"; then
            if [ "$r" = "$EUID" ] && [ "$u" = "$EUID" ] && [ "$s" = "$EUID" ]; then
                marked+=("$pid $started $id $dir")
            else
                others+=("$pid $r $id $dir")
            fi
        fi
    done
}
# The process still runs, the one that started then (an id may be another's by now).
same_process() { # pid start-time
    alive "$1" && start_time "$1" && [ "$started" = "$2" ]
}
# The hold's holder still runs: its id is the holder's id and start time.
hold_live() { # hold-id
    same_process "${1%%.*}" "${1#*.}"
}
# One folder is the other, in it or around it.
in_or_around() { # dir dir
    [ "$1" = "$2" ] || [[ $1 == "$2"/* ]] || [[ $2 == "$1"/* ]]
}
# The worker of a live hold of DIR, "scripts/run (process N)", or "another
# script" (one whose marks this user cannot read, or gone meanwhile).
hold_worker() { # dir
    local rec pid st id dir s
    local -a fields argv
    marked_procs
    for rec in "${marked[@]}"; do
        read -r pid st id dir <<< "$rec"
        [ "$dir" = "$1" ] && hold_live "$id" || continue
        read -r s 2>/dev/null < "/proc/$pid/stat" || continue
        read -r -a fields <<< "${s##*) }" # state ppid ...
        [ "${fields[1]}" = "${id%%.*}" ] || continue
        mapfile -d '' -t argv 2>/dev/null < "/proc/$pid/cmdline" || continue
        echo "${argv[1]#"$PWD"/} (process $pid)"
        return
    done
    echo "another script"
}
# A folder in DIR that a live hold holds, printed; fails when there is none.
held_inside() { # dir
    local rec pid st id dir
    marked_procs
    for rec in "${marked[@]}"; do
        read -r pid st id dir <<< "$rec"
        if [[ $dir == "$1"/* ]] && hold_live "$id"; then
            echo "$dir"
            return 0
        fi
    done
    return 1
}
# As root, a folder that another user can write into, or one around it
# that they can (but a sticky one, as the system's temporary folder) or that
# is theirs, may hold anything they put there meanwhile: fails, the first
# such folder on the way (or a link there) said in $unsafe. Any other user
# writes only where the system lets them: every folder passes.
root_safe() { # folder
    local p=$1 first=1 st u m
    unsafe=
    ((EUID == 0)) || return 0
    while :; do
        if [ -L "${p:-/}" ]; then unsafe="${p:-/} is a link"; return 1; fi
        if st=$(stat -c '%u %a' -- "${p:-/}" 2>/dev/null); then
            read -r u m <<< "$st"
            m=$((8#$m))
            if [ "$u" != 0 ]; then unsafe="${p:-/} belongs to user $u"; return 1; fi
            if ((m & 8#022)) && { [ -n "$first" ] || ((!(m & 8#1000))); }; then
                unsafe="${p:-/} can be written by other users"
                return 1
            fi
        fi
        [ -n "$p" ] || return 0
        p=${p%/*} first=
    done
}
# A hold's mark (procs/kept, procs/stopping, unit.pid) is a plain file or
# none: a link, a FIFO or anything else there is named and refused (a link
# is not followed, a FIFO not opened).
plain_mark() { # path
    local what
    if [ -L "$1" ]; then what="a link: not followed"
    elif [ -p "$1" ]; then what="a FIFO: not opened"
    elif [ -e "$1" ] && [ ! -f "$1" ]; then what="not a plain file: not opened"
    else return 0
    fi
    echo "${0#"$PWD"/}: $1 is $what" >&2
    return 1
}
# A mark read (its first line, in $mark; empty when there is none).
read_mark() { # path
    mark=
    plain_mark "$1" || return 1
    read -r mark 2>/dev/null < "$1" || true
}
# A mark made as an empty file where there is none: only ever made afresh,
# never opened through a link. One there already is left as it is.
make_mark() { # path
    if [ -L "${1%/*}" ]; then echo "${0#"$PWD"/}: ${1%/*} is a link: not followed" >&2; return 1; fi
    ( set -C; : > "$1" ) 2>/dev/null || plain_mark "$1"
}
# What scripts that held DIR, or a folder in or around it, left running
# (their holders gone) ends, and with "after" what this hold's worker did:
# TERM, and KILL to what is left after 5 s (x TARROW_PATIENCE). Only this
# user's processes: another user's that carry such marks (root sees them)
# are named and left alone. A unit scripts/unit left running on purpose (its
# folder's procs/kept names the hold that started it) stays: in DIR itself
# the script sees to it; in a folder in or around DIR it refuses DIR
# ("before": status 1, said why). Fails too, ending nothing, when a folder's
# marks are not plain files or (as root) another user can write there; and
# when something outlives the KILL.
end_left_running() { # dir before|after
    local me=${0#"$PWD"/} rec pid st id dir kept d u session i round deadline mark unsafe
    local -a pids=() starts=() names=()
    local -A quiet=() safe=()
    marked_procs
    if [ "$2" = before ]; then
        for rec in "${others[@]}"; do
            read -r pid u id dir <<< "$rec"
            in_or_around "$dir" "$1" && ! hold_live "$id" || continue
            echo "$me: process $pid ($(cat "/proc/$pid/comm" 2>/dev/null)) of user $u carries the marks of a" \
                "script on $dir: left alone" >&2
        done
    fi
    for rec in "${marked[@]}"; do
        read -r pid st id dir <<< "$rec"
        [ "$pid" != $$ ] && in_or_around "$dir" "$1" || continue
        # Another script's that holds its folder still (one this user may not see).
        [ "$id" = "$hold_id" ] || ! hold_live "$id" || continue
        if [ -L "$dir/procs" ]; then echo "$me: $dir/procs is a link: not followed" >&2; return 1; fi
        if [ -z "${safe[$dir]:-}" ] && { ! root_safe "$dir" || ! root_safe "$dir/procs"; }; then
            echo "$me: $unsafe: as root, the marks there of process $pid (left running for ${1#"$PWD"/})" \
                "are not read and nothing is ended" >&2
            return 1
        fi
        safe[$dir]=1
        read_mark "$dir/procs/kept" || return 1
        kept=$mark
        if [ "$kept" = "$id" ]; then
            [ "$dir" != "$1" ] && [ "$2" = before ] || continue
            d=${1#"$PWD"/} u=${dir#"$PWD"/}
            read_mark "$dir/unit.pid" || return 1
            session=$mark
            if [[ $dir == "$1"/* ]]; then d="$d holds $u"; else d="$d lies in $u"; fi
            echo "$me: $d, where a unit scripts/unit started runs${session:+ (its session $session)}: not touched" \
                "(UNIT_DIR=$u scripts/unit stop ends it)" >&2
            return 1
        fi
        pids+=("$pid") starts+=("$st")
        # A unit's helpers say nothing of an end they were sent.
        if [ -d "$dir/procs" ] && [ ! -e "$dir/procs/kept" ]; then
            plain_mark "$dir/procs/stopping" || return 1
            quiet[$dir]=1
        fi
    done
    ((${#pids[@]})) || return 0
    for dir in "${!quiet[@]}"; do make_mark "$dir/procs/stopping" || return 1; done
    for round in TERM KILL; do
        for i in "${!pids[@]}"; do
            if same_process "${pids[i]}" "${starts[i]}"; then
                [ "$round" = KILL ] || names+=("$(cat "/proc/${pids[i]}/comm" 2>/dev/null)")
                kill -"$round" "${pids[i]}" 2>/dev/null || true
            else
                unset 'pids[i]' 'starts[i]'
            fi
        done
        ((${#pids[@]})) || break
        clock
        deadline=$(( NOW + 5 * patience_ms ))
        while :; do
            for i in "${!pids[@]}"; do
                same_process "${pids[i]}" "${starts[i]}" || unset 'pids[i]' 'starts[i]'
            done
            ((${#pids[@]})) || break
            clock
            (( NOW <= deadline )) || break
            sleep 0.02
        done
        ((${#pids[@]})) || break
    done
    if [ "$2" = before ] && ((${#names[@]})); then
        echo "$me: ended what an earlier script left running for ${1#"$PWD"/}: $(printf '%s\n' "${names[@]}" | sort | uniq -c |
            awk '{ printf "%s%s", sep, $2 ($1 > 1 ? " x" $1 : ""); sep = ", " }')"
    fi
    if ((${#pids[@]})); then
        echo "$me: processes ${pids[*]} left running for ${1#"$PWD"/} did not end" >&2
        return 1
    fi
}
# A unit scripts/unit started in ROOT, or a helper of it, still runs: its
# session in $running. The tree's records are read and forgotten again.
unit_running_here() {
    local s
    running=
    [ -d "$ROOT/procs" ] || return 1
    load_detached
    for s in $unit "${helpers[@]}"; do
        if ours_alive "$s"; then running=$s; break; fi
    done
    no_helpers
    [ -n "$running" ]
}

# A fresh folder for a unit's files: an earlier run's (marked by the file
# .tarrow-run, or holding a unit's log) is emptied, saying so; any other
# folder that is not empty is left alone and the script ends.
fresh_run_dir() { # dir name-of-its-variable
    local dir=$1
    [ -n "$dir" ] || fail "$2 may not be /"
    if [ -e "$dir" ]; then
        if [ -e "$dir/.tarrow-run" ] || [ -e "$dir/tarrow.log" ]; then
            echo "${0#"$PWD"/}: removing the previous run in $dir"
            find "$dir" -mindepth 1 -maxdepth 1 -exec rm -rf -- {} + || fail "the previous run in $dir was not removed"
        elif [ -n "$(ls -A "$dir" 2>/dev/null)" ]; then
            fail "$dir holds files of no earlier run: not removed (set $2 to another folder)"
        fi
    fi
    mkdir -p "$dir"
    : > "$dir/.tarrow-run"
}

# ---- keys ------------------------------------------------------------------------

# A failure in the step under way (wait_context: "run 3"), so named.
fail_step() { fail "${wait_context:+$wait_context: }$*"; }

# The keyboard task logs each key event and the mailbox it went to ("key
# MENU down, mailbox 15"), and the tone task each click a task answers a key
# with ("key click good").
# sendkey fails while the unit has not opened its keypad yet (just started).
send() { wait_for 10 "sendkey $* failed (the unit never opened its keypad)" sendkey_quiet "$@"; }
sendkey_quiet() { "$BIN/tools/sendkey" "$@" 2>/dev/null; }
key_log_name() { key_n=${1%%_*}; [ "$key_n" = CURSOR ] || key_n=$1; }
# The task a mailbox belongs to, as the log names it.
declare -A task_of=([5]=VIEWTASK [6]=VIEWKEYTASK [15]=MENUTASK [16]=NAVTASK [17]=STARTTASK [20]=ALARMTASK
                    [76]=CHARTSELECTTASK)
# Since the key went down at or after MARK (that line's index in
# $key_down_at): it went up, and the unit answered it: the menu held it off
# (a sideways move just after a menu opened or moved, EXIT just after one
# closed: $key_held_off); or a click; or keys taken for a new screen (the
# menu opens one of another task without a click). A key that went to
# another task than the menu's may be answered by a line of that task too (an
# action that answers with no click: a screen opened, a list loaded), or,
# last, by a changed screen (the character editor steps a letter silently).
# The menu holds a key off late at times, after the screen changed (the menu
# that just closed still drawn), and a line of its task may be the last
# key's late answer.
key_answered() { # mark name
    local down task=${task_of[$key_to]:-none}
    key_held_off=
    first_after "$1" "key $2 down" || return 1
    key_down_at=$found_at
    down=$(( found_at + 1 ))
    seen_after "$down" "key $2 up" || return 1
    if seen_after "$down" 'key held off'; then
        key_held_off=1
        return 0
    fi
    seen_after "$down" 'key click' || seen_after "$down" ' taken by mailbox ' && return 0
    [ "$key_to" != 15 ] || return 1
    seen_after "$down" " $task " || changed
}
# A note of the alarm task (an alarm, the timer's warning) held the keys
# when line LINE came: a note takes every key but POWER at once, the task's
# Timer Setup screen takes the cursor apart (it follows the cursor's
# changes). The keyboard logs both in the order it hands keys on; a unit
# starts without either.
note_held_at() { # line
    local from=0 held=
    if last_after 0 'tarrow start$'; then from=$found_at; fi
    while first_after "$from" 'keys 0x[0-9A-F]+ (taken by|given back by) mailbox 20$' && (( found_at < $1 )); do
        if found_is 'keys 0x3FE taken by'; then held=1; else held=; fi
        from=$(( found_at + 1 ))
    done
    [ -n "$held" ]
}
# The mailbox the key's down edge went to (16 the navigation task, 15 the
# menus, 20 the alarms), or "none".
key_owner() { # mark name
    if first_after "$1" "key $2 down, " && found_is "key $2 down, mailbox ([0-9]+)"; then
        echo "${BASH_REMATCH[1]}"
    else
        echo none
    fi
}
# A key put down and let go by sendkey as soon as the unit has logged it
# down: a wait here could outlast the repeat delay on a loaded machine.
tap_once() { # key
    local st=0
    "$BIN/tools/sendkey" --log "$LOG" --wait "$(( 10 * patience_ms ))e-3" "$1" tap 2>/dev/null || st=$?
    [ "$st" != 3 ] || fail_step "the unit never saw $1 go down"
    return "$st"
}
tap() { wait_for 10 "sendkey $1 tap failed (the unit never opened its keypad)" tap_once "$1"; }
key_mark=0 key_to=none key_down_at=0 for_note=
# Keys pressed one after the other as a finger would: each held until the
# unit has seen it go down (tap), let go, and answered (above) before the next.
# A key the menu held off (EXIT too: the screen it is meant for lies under
# the menu that just closed) is pressed again until it gets through, and so
# is one a note up when it went down took (and went down with), unless
# for_note is set; for 10 s (x TARROW_PATIENCE) at most. A key for the
# alarm task's Timer Setup screen goes to mailbox 20 too.
key() {
    local k deadline
    for k in "$@"; do
        key_log_name "$k"
        clock
        deadline=$(( NOW + 10 * patience_ms ))
        while :; do
            check_all
            screen_before=$(screen_hash)
            log_end
            key_mark=$log_mark
            tap "$k"
            drain
            key_to=$(key_owner "$key_mark" "$key_n")
            wait_for 10 "the unit never saw $k go up, or nothing answered it" key_answered "$key_mark" "$key_n"
            if [ -z "$key_held_off" ]; then
                [ "$key_to" = 20 ] && [ -z "$for_note" ] && note_held_at "$key_down_at" || break
            fi
            clock
            (( NOW <= deadline )) || fail_step "$k never got through (held off, or alarms)"
        done
    done
}
# A key that opens a screen of another task (INFO's or GOTO's menu, which
# the navigation task asks the menu task for after its click): pressed, and
# waited for until that task has taken the keys (mailbox BOX), so the next
# key reaches the screen and not what lies under it.
key_opening() { # mailbox key
    key "$2"
    wait_log_after "$key_mark" "keys 0x[0-9A-F]+ taken by mailbox $1\$" "$2 opened no screen that took the keys" 10
}
# A key put down (and left down) or let go.
key_down() {
    key_log_name "$1"
    check_all
    screen_before=$(screen_hash)
    log_end
    key_mark=$log_mark
    send "$1" down
    wait_log_after "$key_mark" "key $key_n down" "the unit never saw $1 go down" 10
}
key_up() {
    key_log_name "$1"
    log_end
    send "$1" up
    wait_log_after "$log_mark" "key $key_n up" "the unit never saw $1 go up" 10
}
# A key that no task owns yet (on the splash) is pressed again once the unit
# has answered the first press.
key_owned() {
    local tries=0
    while :; do
        key "$1"
        seen_after "$key_mark" "key $1 down, no owner" || return 0
        (( ++tries < 50 )) || fail_step "nobody took $1"
    done
}

# The page shown, as a checksum: its 480 lines from the pan position.
screen_hash() {
    local x y r
    read -r x y r 2>/dev/null < "$ROOT/dev/fb0.pan" || { echo none; return; }
    dd if="$ROOT/dev/fb0" bs=1600 skip="$y" count=480 2>/dev/null | cksum
}
changed() { [ "$(screen_hash)" != "$screen_before" ]; }

# ---- start-up and shutdown -----------------------------------------------------

# Through the start-up menu into normal run ("Normal", the chart warning
# passed with EXIT), where the live track is kept in flash; a first start
# (fresh settings) shows its quick set-up, closed with EXIT.
to_normal_run() { # [quick]
    local mark
    log_end
    mark=$log_mark
    key_owned MENU
    key CURSOR_UP CURSOR_RIGHT EXIT
    wait_log_after "$mark" "system state 3" "the unit did not start in normal run"
    if [ "${1:-}" = quick ]; then
        wait_log_after "$mark" "quick setup open" "no quick set-up on a first start"
        key EXIT
    fi
}

# POWER held until the unit shuts down in order (3 s), let go; the unit's
# status in $status, the milliseconds from POWER let go to its end in
# $power_ms.
unit_ended() { ! ours_alive "$unit"; }
power_down() {
    local t
    key_down POWER
    wait_log_after "$key_mark" "orderly shutdown" "POWER held did not shut the unit down" 15
    clock
    t=$NOW
    unit_ending=1
    # The unit may be gone already, its keypad with it.
    "$BIN/tools/sendkey" POWER up 2>/dev/null || true
    wait_for 15 "the unit did not end after POWER" unit_ended
    unit_ending=
    reap
    clock
    power_ms=$(( NOW - t ))
}
