#!/usr/bin/env bash
# The real program on a virtual X server with a real window manager (openbox), driven by the
# keyboard as a user drives it. Every check reads the geometry from the X server and the window
# manager (xwininfo, _NET_FRAME_EXTENTS), not from Qt:
# - from several fresh starts, the first "&Start" (and a second one) puts the move display
#   16 pixels right of the main window, top edges level, its client area as high as its layout;
# - in "&Mensch" the move display ends below its memo, so that no part of the delay row shows;
# - the info and author windows stand with their frames centred on the screen;
# - during a long "&Assembler" search the main window still answers: the close question comes,
#   and Yes ends the search and the program.
# Arguments: the einsiedler program, the source folder, a scratch folder.
set -euo pipefail
source "$(dirname "$0")/xserver.bash"

programm=$(readlink -f "$1")
quellen=$(readlink -f "$2")
ablage=$3
frische_starts=${EINSIEDLER_FRISCHE_STARTS:-5}

for werkzeug in Xvfb openbox xdotool xwininfo xprop; do
    command -v "$werkzeug" >/dev/null || { echo "missing tool: $werkzeug" >&2; exit 1; }
done

rm -rf "$ablage"
mkdir -p "$ablage"
ablage=$(readlink -f "$ablage")
cp -r "$quellen/Schablonen" "$quellen/Stellungen" "$ablage/"

trap aufraeumen EXIT

xserver_starten "$ablage" || exit 1
export XDG_RUNTIME_DIR="$ablage/laufzeit"
mkdir -m 700 "$XDG_RUNTIME_DIR"

openbox --sm-disable >"$ablage/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
    { echo "openbox did not start" >&2; cat "$ablage/openbox.log" >&2; exit 1; }
read -r schirm_breite schirm_hoehe < <(xdotool getdisplaygeometry)

# Ends the test with a message and the list of the windows on the screen.
fehler() {
    local id
    echo "$*" >&2
    for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
        echo "  window $id: $(xdotool getwindowname "$id" 2>/dev/null)" >&2
    done
    exit 1
}

# Prints the id of the visible window whose title matches $1, waiting up to $2 s (15) for it.
fenster() {
    local id
    id=$(timeout "${2:-15}" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null |
        head -n1) || true
    [ -n "$id" ] || { echo "no window \"$1\" appeared" >&2; return 1; }
    echo "$id"
}

# Prints the frame of window $1 as "x y width height" and its client area as "width height",
# as the X server and the window manager have them; fails while the frame is not yet known.
geometrie() {
    local info x y b h extents l r o u
    info=$(xwininfo -id "$1") || return 1
    x=$(awk '/Absolute upper-left X/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ { print $4 }' <<<"$info")
    b=$(awk '/^ *Width:/ { print $2 }' <<<"$info")
    h=$(awk '/^ *Height:/ { print $2 }' <<<"$info")
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS) || return 1
    [[ $extents == *=* ]] || return 1
    read -r l r o u <<<"$(sed 's/.*= *//; s/,/ /g' <<<"$extents")"
    echo "$((x - l)) $((y - o)) $((b + l + r)) $((h + o + u)) $b $h"
}

# Like geometrie, once two readings 0.2 s apart agree (at most 3 s).
ruhige_geometrie() {
    local vorher="" jetzt
    for _ in $(seq 15); do
        jetzt=$(geometrie "$1") || jetzt=""
        [ -n "$jetzt" ] && [ "$jetzt" = "$vorher" ] && { echo "$jetzt"; return 0; }
        vorher=$jetzt
        sleep 0.2
    done
    echo "window $1 does not come to rest: ${jetzt:-no frame}" >&2
    return 1
}

# Gives window $1 the keyboard and types the keys that follow, one by one.
tippen() {
    local id=$1 taste
    shift
    xdotool windowactivate --sync "$id" 2>/dev/null || xdotool windowfocus --sync "$id"
    for taste in "$@"; do
        xdotool key --clearmodifiers "$taste"
        sleep 0.15
    done
}

# Opens a file with the dialog that menu access key $1 and item key $2 open: types the name $3.
# "&Stellungen" shares its key with "&Start": the key only highlights it, and Return opens it.
# On a busy machine a key can reach the menu before it is open: a missed try closes any open
# menu and tries again.
laden() {
    local dialog="" versuch oeffnen=()
    [ "$1" = s ] && oeffnen=(Return)
    for versuch in 1 2 3; do
        tippen "$haupt" "alt+$1" "${oeffnen[@]}" "$2"
        dialog=$(fenster '^Deine Solitär' 5 2>/dev/null) && break
        echo "try $versuch: no file dialog for $3" >&2
        tippen "$haupt" Escape Escape
    done
    [ -n "$dialog" ] || fehler "no file dialog for $3"
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    xdotool type --delay 10 "$3"
    xdotool key Return
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name '^Deine Solitär' >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fehler "the file dialog for $3 stays open"
}

# "&Start" shares its access key with "&Stellungen": the second press moves the highlight on to
# it, and Return starts.
starten_klick() { tippen "$haupt" alt+s alt+s Return; }

# The first "&Start" of a fresh program: on a busy machine a key can reach the menu before it is
# open, so a try that brings no move display closes any open menu and tries again.
erster_start() {
    local versuch
    for versuch in 1 2 3; do
        starten_klick
        fenster '^Zuganzeige$' 5 >/dev/null 2>&1 && return 0
        echo "try $versuch: \"&Start\" showed no move display" >&2
        tippen "$haupt" Escape Escape
    done
    fehler "\"&Start\" shows no move display"
}

programm_starten() {
    (cd "$ablage" && QT_QPA_PLATFORM=xcb exec "$programm" >>"$ablage/programm.log" 2>&1) &
    programm_pid=$!
    haupt=$(fenster '^Solitär$') || fehler "the main window did not appear"
}

programm_beenden() {
    kill "$programm_pid" 2>/dev/null || true
    wait "$programm_pid" 2>/dev/null || true
    programm_pid=
}

# The move display beside the main window: frame 16 pixels right of the main window's frame,
# top edges level; its client area $1 pixels high. $2 names the situation.
zuganzeige_pruefen() {
    local hoehe=$1 wo=$2 zug h z
    zug=$(fenster '^Zuganzeige$' 10) || fehler "$wo: no move display"
    read -r hx hy hb hh _ _ <<<"$(ruhige_geometrie "$haupt")"
    read -r zx zy zb zh zcb zch <<<"$(ruhige_geometrie "$zug")"
    echo "$wo: main window frame $hx,$hy ${hb}x$hh; move display frame $zx,$zy ${zb}x$zh," \
        "client ${zcb}x$zch"
    [ "$zx" -eq $((hx + hb + 16)) ] && [ "$zy" -eq "$hy" ] ||
        fehler "$wo: the move display stands at $zx,$zy instead of $((hx + hb + 16)),$hy"
    [ "$zch" -eq "$hoehe" ] ||
        fehler "$wo: the move display's client area is $zch pixels high instead of $hoehe"
}

# The frame of window $1 centred on the screen (to a pixel, for odd sizes).
zentriert_pruefen() {
    local x y b h
    read -r x y b h _ _ <<<"$(ruhige_geometrie "$1")"
    echo "$2: frame $x,$y ${b}x$h on a ${schirm_breite}x$schirm_hoehe screen"
    [ $((2 * x + b - schirm_breite)) -ge -1 ] && [ $((2 * x + b - schirm_breite)) -le 1 ] &&
        [ $((2 * y + h - schirm_hoehe)) -ge -1 ] && [ $((2 * y + h - schirm_hoehe)) -le 1 ] ||
        fehler "$2: the frame is not centred on the screen"
}

# The client heights that the move display's layout gives: the full window shows the delay
# row (its field ends at 290) with a margin of 11 below; in "&Mensch" it ends 11 below the memo
# (which ends at 256), above the delay row (from 268 on).
ganz=301
ohne_delay=267

for start in $(seq "$frische_starts"); do
    programm_starten
    laden a l Englisch.fld
    laden s l Mitte.sol
    erster_start
    zuganzeige_pruefen $ganz "fresh start $start, first \"&Start\""
    starten_klick
    zuganzeige_pruefen $ganz "fresh start $start, second \"&Start\""
    [ "$start" -eq "$frische_starts" ] || programm_beenden
done

tippen "$haupt" alt+v m
zuganzeige_pruefen $ohne_delay "\"&Mensch\""

# The help windows: the info window, then the author window above it, both centred.
tippen "$haupt" alt+h i
info=$(fenster '^Info$' 10)
zentriert_pruefen "$info" "info window"
xdotool mousemove --window "$info" 150 201 click 1
autor=$(fenster '^Der Autor$' 10)
zentriert_pruefen "$autor" "author window"
tippen "$autor" Escape
tippen "$info" Escape
sleep 0.3

# A search of minutes: the French board from the hole above the centre, by "&Assembler".
laden a l Franzoesisch.fld
laden s l ObenMitte.sol
tippen "$haupt" alt+v a
# The move display is closed first: its coming back shows that the search has begun.
zug=$(fenster '^Zuganzeige$' 5) || fehler "no move display"
tippen "$zug" alt+F4
for _ in $(seq 30); do
    xdotool search --onlyvisible --name '^Zuganzeige$' >/dev/null 2>&1 || break
    sleep 0.1
done
starten_klick
fenster '^Zuganzeige$' 10 >/dev/null || fehler "the \"&Assembler\" search shows no progress"
sleep 1
kill -0 "$programm_pid" 2>/dev/null || fehler "the program ended early"
# The window manager's close key (Alt+F4) asks the program; a frozen window never answers.
xdotool windowactivate --sync "$haupt" 2>/dev/null || true
xdotool key alt+F4
frage=$(fenster '^Bestätigen$' 5) || fehler "no close question during the \"&Assembler\" search"
echo "close question during the search: window $frage"
tippen "$frage" Return  # Yes
warnung=$(fenster '^Warnung$' 5) || fehler "no farewell after Yes"
tippen "$warnung" Return
for _ in $(seq 50); do
    kill -0 "$programm_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$programm_pid" 2>/dev/null && fehler "the program runs on after Yes to the close question"
wait "$programm_pid" || fehler "the program ended with a failure"
programm_pid=
echo "window manager: ok"
