#!/usr/bin/env bash
# Opens the help windows of the real program under Xvfb the way a user does: "&Hilfe" /
# "&Regeln" and "&Hilfe" / "&Info" with the keyboard, then the author window by a click on the
# copyright line. Takes a screenshot of each window and checks that it shows something.
# Arguments: the einsiedler program, the source folder, a scratch folder.
set -euo pipefail
source "$(dirname "$0")/xserver.bash"

programm=$(readlink -f "$1")
quellen=$(readlink -f "$2")
ablage=$3

# The help menu belongs to the main window; until it exists there is nothing to open.
if ! grep -rqsF -- '"&Hilfe"' "$quellen/ui" --include='*.cpp' \
        --exclude-dir=Regeln --exclude-dir=Info --exclude-dir=About; then
    echo "skipped: the main window has no menu \"&Hilfe\" yet"
    exit 0
fi

for werkzeug in Xvfb xdotool xwd od; do
    command -v "$werkzeug" >/dev/null || { echo "missing tool: $werkzeug" >&2; exit 1; }
done

rm -rf "$ablage"
mkdir -p "$ablage"
ablage=$(readlink -f "$ablage")

trap aufraeumen EXIT

xserver_starten "$ablage" || exit 1

# Its data folder lies in the scratch folder, away from the user's own.
(cd "$ablage" && XDG_DATA_HOME="$ablage/daten" QT_QPA_PLATFORM=xcb exec "$programm" \
    >"$ablage/programm.log" 2>&1) &
programm_pid=$!

# Prints the id of the visible window whose title is exactly $1, waiting up to $2 s (15) for it.
fenster() {
    local id
    id=$(timeout "${2:-15}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null |
        head -n1) || true
    [ -n "$id" ] || { echo "window \"$1\" did not appear" >&2; return 1; }
    echo "$id"
}

# Succeeds once no window titled exactly $1 is visible, waiting up to 3 s.
verschwunden() {
    for _ in $(seq 30); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

# Reads a big-endian 32-bit field at byte offset $1 of file $2.
feld() { od -An -j "$1" -N4 -tu1 "$2" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }'; }

# Screenshot of window $1 into $2.xwd; checks its size against "$3" (w x h) and that it holds
# more than a handful of colours.
bild_pruefen() {
    local id=$1 name=$2 groesse=$3 datei="$ablage/$2.xwd"
    sleep 1
    xwd -silent -id "$id" -out "$datei"
    local kopf breite hoehe tiefe farben
    kopf=$(feld 0 "$datei")
    breite=$(feld 16 "$datei")
    hoehe=$(feld 20 "$datei")
    tiefe=$(feld 44 "$datei")
    farben=$(feld 76 "$datei")
    [ "${breite}x${hoehe}" = "$groesse" ] ||
        { echo "$name: screenshot is ${breite}x${hoehe}, expected $groesse" >&2; return 1; }
    [ "$tiefe" = 32 ] || { echo "$name: unexpected $tiefe bits per pixel" >&2; return 1; }
    local verschieden
    verschieden=$(tail -c +$((kopf + farben * 12 + 1)) "$datei" | od -An -v -tx4 -w4 |
        sort -u | wc -l)
    echo "$name: ${breite}x${hoehe}, $verschieden colours"
    [ "$verschieden" -ge 16 ] || { echo "$name: the window looks blank" >&2; return 1; }
}

# Gives window $1 the keyboard and types the keys that follow, one by one.
tippen() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id"
    for taste in "$@"; do
        xdotool key --clearmodifiers "$taste"
        sleep 0.3
    done
}

# Runs the command that follows until a window titled $1 appears and prints its id. On a busy
# machine a key can reach the menu before it is open, or a click can go astray, so a missed try
# closes any open menu and runs the command again.
oeffnen() {
    local titel=$1 versuch id
    shift
    for versuch in 1 2 3; do
        "$@"
        if id=$(fenster "$titel" 5 2>/dev/null); then
            echo "$id"
            return 0
        fi
        echo "try $versuch: window \"$titel\" did not appear" >&2
        [ "$1" = menue ] && tippen "$haupt" Escape Escape
    done
    return 1
}

# Picks the command with access key $1 from the main window's menu "&Hilfe".
menue() { tippen "$haupt" alt+h "$1"; }

# Closes window $1 titled $2 with Esc, trying again if the key went astray.
schliessen() {
    local versuch
    for versuch in 1 2 3; do
        tippen "$1" Escape
        verschwunden "$2" && return 0
        echo "try $versuch: window \"$2\" is still open" >&2
    done
    return 1
}

haupt=$(timeout 15 xdotool search --sync --onlyvisible --pid "$programm_pid" 2>/dev/null |
    head -n1) || true
[ -n "$haupt" ] || { echo "the main window did not appear" >&2; cat "$ablage/programm.log"; exit 1; }
sleep 0.5

regeln=$(oeffnen Spielregeln menue r)
bild_pruefen "$regeln" regeln 414x512
schliessen "$regeln" Spielregeln

info=$(oeffnen Info menue i)
xdotool mousemove --window "$info" 4 4
bild_pruefen "$info" info 344x304

# The web link lights up under the pointer and looks as before once the pointer has left.
xdotool mousemove --window "$info" 170 224
bild_pruefen "$info" info_hell 344x304
xdotool mousemove --window "$info" 4 4
bild_pruefen "$info" info_zurueck 344x304
! cmp -s "$ablage/info.xwd" "$ablage/info_hell.xwd" ||
    { echo "the web link does not light up under the pointer" >&2; exit 1; }
cmp -s "$ablage/info.xwd" "$ablage/info_zurueck.xwd" ||
    { echo "the web link does not return to its look" >&2; exit 1; }

# The copyright line sits on the panel at (16, 8) + (108, 187); click into its middle.
autor=$(oeffnen "Der Autor" xdotool mousemove --window "$info" 150 201 click 1)
bild_pruefen "$autor" autor 186x189
schliessen "$autor" "Der Autor"
fenster Info 1 >/dev/null
schliessen "$info" Info

kill -0 "$programm_pid" || { echo "the program ended early" >&2; exit 1; }
echo "help windows: ok"
