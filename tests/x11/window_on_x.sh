#!/usr/bin/env bash
# The real window on a virtual X server with a window manager (Xvfb, openbox), driven with real input events
# (xdotool): across a completed run and across a run that ends early at a missing source, both windows keep
# their X window, stay-on-top is paused and comes back, a help window moved aside stays there, a path typed
# into every folder field afterwards is saved as typed, and a folder dragged onto a field from a file manager
# replaces its text.
#
# Usage: window_on_x.sh BIN_DIR DRAG_SOURCE (the folder of the built sicherung and robocopy; the drag source
# of tests/x11).
# Every wait is for a condition, with a generous limit for a loaded machine; no step relies on a fixed pause.
set -euo pipefail

BIN_DIR=$1
DRAG_SOURCE=$2
LIMIT=${X_TEST_LIMIT:-90} # seconds for any one condition
WORK=$(mktemp -d)
PIDS=()

cleanup() {
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# Reports to the test's own standard error, also from a condition whose output waitfor discards.
exec 4>&2
fail() {
    echo "FAIL: $*" >&4
    for f in "$WORK"/*.log; do
        [ -f "$f" ] && { echo "--- $f" >&4; tail -20 "$f" >&4; }
    done
    exit 1
}

# waitfor DESCRIPTION COMMAND...: runs COMMAND until it succeeds, at most LIMIT seconds.
waitfor() {
    local what=$1
    shift
    local deadline=$((SECONDS + LIMIT))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
        sleep 0.05
    done
}

for tool in Xvfb openbox xdotool xprop xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/common.sh installs it)"
done

# start_x WIDTHxHEIGHT: an X server of that screen size with a window manager; DISPLAY names it. The server
# picks a free display and says which once it accepts clients.
start_x() {
    rm -f "$WORK/display"
    exec 3>"$WORK/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >"$WORK/xvfb-$1.log" 2>&1 &
    PIDS+=($!)
    exec 3>&-
    waitfor "the X server" test -s "$WORK/display"
    export DISPLAY=":$(head -1 "$WORK/display")"
    openbox >"$WORK/openbox-$1.log" 2>&1 &
    PIDS+=($!)
    waitfor "the window manager" wm_running
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
# A sanitizer build: a leak inside the system's D-Bus library, which Qt's X11 code uses, is not the program's.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan.supp:print_suppressions=0"
start_x 1600x1200

# The window's controls in its client area (the designed layout): the six folder fields, Hilfe and Start.
FIELD_X=200
FIELDS_Y=(173 214 255 296 342 383)
HILFE=(39 569)
START=(385 569)

# xwininfo without a window id would wait for a click: every helper wants an id.
main_window() { xdotool search --onlyvisible --name '^Sicherung 2\.2$' | head -1; }
help_window() { xdotool search --onlyvisible --name '^Hilfe$' | head -1; }
drag_source() { xdotool search --onlyvisible --name '^Ziehquelle$' | head -1; }
policy_box() { xdotool search --onlyvisible --name '^Sicherung$' | head -1; }
exists() { [ -n "$1" ] && xwininfo -id "$1" >/dev/null 2>&1; }
on_top() { [ -n "$1" ] && xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
position() {
    [ -n "$1" ] || return 1
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} END {print x "," y}'
}

# close_window NAME WINDOW PID LOG: closes the window as a user does (openbox closes the active window on
# Alt+F4) and waits for its program to end, which must have reported no sanitizer error in LOG.
ended() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null || true)
    [ -z "$state" ] || [[ $state == Z* ]]
}
close_window() {
    timeout "$LIMIT" xdotool windowactivate --sync "$2" || fail "$1: the main window cannot be activated"
    # what still shows when the program does not end (a box that it opened, or the window itself)
    shown() { xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'; }
    # Alt+F4 again every few seconds, as a user would: on a server just started and a loaded machine, the first
    # press now and then goes by (the window active and focused, a second press closed it). A program that
    # ignores the request still fails.
    local deadline=$((SECONDS + LIMIT)) again=0
    until ended "$3"; do
        [ $SECONDS -lt $deadline ] || fail "$1: the program did not end after Alt+F4; windows shown: $(shown)"
        if [ $SECONDS -ge $again ]; then
            xdotool key --clearmodifiers alt+F4
            again=$((SECONDS + 5))
        fi
        sleep 0.05
    done
    ! grep -q Sanitizer "$4" || fail "$1: the sanitizers reported an error"
}

# drop_folder NAME WINDOW Y FOLDER: drags FOLDER from a file manager's kind of drag source onto the field at
# height Y of WINDOW, as a user does with the mouse, and lets go once the field has taken the drag.
drop_folder() {
    "$DRAG_SOURCE" "$4" >"$WORK/$1-drag.log" 2>&1 &
    local source=$!
    PIDS+=("$source")
    waitfor "the drag source" drag_source
    xdotool mousemove --sync --window "$(drag_source)" 20 20 mousedown 1
    # Down beside the window, then along the field's row into it, in steps that the window system passes on as
    # the drag's positions: the first field to take the drag is this one, wherever the last step is when the
    # button goes up.
    local step
    for step in 0 1 2 3 4 5; do
        xdotool mousemove --sync --window "$2" 700 $((60 + step * ($3 - 60) / 5))
    done
    for step in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove --sync --window "$2" $((700 - step * (700 - FIELD_X - 3) / 10)) "$3"
    done
    waitfor "$1: the field taking the drag" grep -q '^aktion [1-9]' "$WORK/$1-drag.log"
    xdotool mouseup 1
    waitfor "$1: the end of the drag" grep -q '^ergebnis' "$WORK/$1-drag.log"
    kill "$source" 2>/dev/null || true
}

# run_case NAME SOURCE2: one program folder, one run with source 1 (a real tree) and SOURCE2, then typing.
run_case() {
    local name=$1 source2=$2
    local dir="$WORK/$name"
    mkdir -p "$dir/prog" "$dir/src/Eins/Unter" "$dir/ziel"
    cp "$BIN_DIR/sicherung" "$BIN_DIR/robocopy" "$dir/prog/"
    for i in 1 2 3; do echo "Datei $i" >"$dir/src/Eins/d$i.txt"; done
    echo "unten" >"$dir/src/Eins/Unter/u.txt"
    cat >"$dir/prog/sicherung.ini" <<EOF
[Zip]
Top=200
Left=300
ChkReg=1
ZipDir1=$dir/src/Eins/
ZipDir2=$source2
TargetDir=$dir/ziel/
Action=0
EOF
    (cd "$dir/prog" && exec ./sicherung) >"$WORK/$name-app.log" 2>&1 &
    local app=$!
    PIDS+=("$app")

    waitfor "the main window" main_window
    local main
    main=$(main_window)
    waitfor "the main window on top" on_top "$main"

    # The help window, moved aside by the user.
    xdotool mousemove --window "$main" "${HILFE[@]}" click 1
    waitfor "the help window" help_window
    local help
    help=$(help_window)
    xdotool windowmove "$help" 40 60
    moved_aside() { local at; at=$(position "$help") && [ "${at%,*}" -lt 100 ]; }
    waitfor "the help window moved aside" moved_aside
    local helpAt
    helpAt=$(position "$help")

    # Every change of stay-on-top during the run, as the window manager announces it.
    xprop -spy -id "$main" _NET_WM_STATE >"$WORK/$name-state.log" 2>&1 &
    local spy=$!
    PIDS+=("$spy")
    waitfor "the state watch" grep -q _NET_WM_STATE "$WORK/$name-state.log"
    xdotool mousemove --window "$main" "${START[@]}" click 1

    # Paused (a state without ABOVE), then back (a later state with it): the run has restored its windows.
    # A window made anew would never say so: its old X window is gone.
    paused_and_back() {
        exists "$main" || fail "$name: the main window was destroyed during the run"
        exists "$help" || fail "$name: the help window was destroyed during the run"
        awk '!/ABOVE/ {off=1} off && /ABOVE/ {back=1} END {exit !back}' "$WORK/$name-state.log"
    }
    waitfor "stay-on-top paused and restored" paused_and_back
    if [ -z "$source2" ]; then
        waitfor "the run's log file" test -s "$dir/prog/Copylog.txt"
    fi
    kill "$spy" 2>/dev/null || true

    [ "$(main_window)" = "$main" ] || fail "$name: the main window was made anew ($(main_window) instead of $main)"
    [ "$(help_window)" = "$help" ] || fail "$name: the help window was made anew"
    [ "$(position "$help")" = "$helpAt" ] || fail "$name: the help window moved from $helpAt to $(position "$help")"
    on_top "$main" || fail "$name: the main window is no longer on top"
    on_top "$help" || fail "$name: the help window is no longer on top"

    # A path typed into each folder field, as a user types it.
    for y in "${FIELDS_Y[@]}"; do
        xdotool mousemove --window "$main" "$FIELD_X" "$y" click 1
        xdotool key --clearmodifiers ctrl+a BackSpace
        xdotool type --delay 20 "/home/anna/Fotos"
    done
    # A folder from the file manager replaces the text of target 2; pasted as "file://..." into it, the copy
    # would go to a folder of that name.
    mkdir -p "$dir/Zweite Platte"
    drop_folder "$name" "$main" "${FIELDS_Y[5]}" "$dir/Zweite Platte"
    # Closing saves the fields.
    close_window "$name" "$main" "$app" "$WORK/$name-app.log"

    local ini="$dir/prog/sicherung.ini"
    for key in ZipDir1 ZipDir2 ZipDir3 ZipDir4 TargetDir; do
        grep -qx "$key=/home/anna/Fotos/" "$ini" || fail "$name: $key is $(grep "^$key=" "$ini")"
    done
    grep -qx "TargetDir2=$dir/Zweite Platte" "$ini" || fail "$name: TargetDir2 is $(grep "^TargetDir2=" "$ini")"
    if [ -n "$source2" ]; then
        [ ! -e "$dir/prog/Copylog.txt" ] || fail "$name: the run did not end early"
    fi
    [ -f "$dir/ziel/Eins/Unter/u.txt" ] || fail "$name: source 1 was not copied"
    echo "ok: $name"
}

# The window's frame (title bar and edges) as "left top right bottom" on the screen.
frame_of() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
    [ -n "$extents" ] || return 1
    xwininfo -id "$1" | awk -v e="$extents" '
        /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2}
        END {split(e, m, " "); print x - m[1], y - m[3], x + w + m[2], y + h + m[4]}'
}

# placement_case TOP LEFT [CHKREG]: on a laptop's screen of 1366x768, the window remembered at TOP, LEFT shows
# all of its frame, and opened again it stays where it was. With CHKREG 0, a first start: the box about the
# network drives' policy comes before the window, and is confirmed with Return.
placement_case() {
    local chkreg=${3:-1}
    local dir="$WORK/placement$1,$2,$chkreg"
    mkdir -p "$dir/prog"
    cp "$BIN_DIR/sicherung" "$dir/prog/"
    printf '[Zip]\nTop=%s\nLeft=%s\nChkReg=%s\n' "$1" "$2" "$chkreg" >"$dir/prog/sicherung.ini"
    local first=""
    for opening in 1 2; do
        (cd "$dir/prog" && exec ./sicherung) >"$WORK/placement-app.log" 2>&1 &
        local app=$!
        PIDS+=("$app")
        if [ "$chkreg" = 0 ] && [ "$opening" = 1 ]; then
            waitfor "the first start's box" policy_box
            timeout "$LIMIT" xdotool windowactivate --sync "$(policy_box)" key Return ||
                fail "placement $1,$2: the box cannot be confirmed"
        fi
        waitfor "the main window" main_window
        local main frame
        main=$(main_window)
        # as a user sees it: framed and on top, the window's set-up done
        waitfor "the main window on top" on_top "$main"
        waitfor "the main window's frame" frame_of "$main"
        frame=$(frame_of "$main")
        read -r left top right bottom <<<"$frame"
        [ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 1366 ] && [ "$bottom" -le 768 ] ||
            fail "placement $1,$2: the frame reaches off the screen: $frame"
        [ -z "$first" ] || [ "$frame" = "$first" ] || fail "placement $1,$2: opened again at $frame, not $first"
        first=$frame
        close_window "placement $1,$2" "$main" "$app" "$WORK/placement-app.log"
    done
    echo "ok: placement $1,$2 at $first"
}

run_case completed ""
run_case early-end "$WORK/fehlt/"
start_x 1366x768
placement_case 200 300  # the designed place: its buttons were below the screen's edge
placement_case -50 1200 # its title bar was above the screen
placement_case 100 300  # fits, and stays
placement_case 200 300 0 # the designed place at the first start: the box made the window before it showed
