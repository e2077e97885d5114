#!/usr/bin/env bash
# Starts the real program on a virtual X server, finds its window, checks in a screenshot that
# the board shows 81 red cells, and ends it. Arguments: the program, the source folder, a
# scratch folder. The X server is stopped whatever happens.
set -euo pipefail
source "$(dirname "$0")/xserver.bash"
programm=$1
kratz=$3
pruefer=${EINSIEDLER_BILDPRUEFER:-$(dirname "$kratz")/bildschirm_pruefen}
mkdir -p "$kratz"

trap aufraeumen EXIT

xserver_starten "$kratz" || exit 1
export QT_QPA_PLATFORM=xcb

# Called in the scratch folder, which holds no Schablonen/, the program works in its data
# folder, which lies in the scratch folder as well.
(cd "$kratz" && XDG_DATA_HOME="$kratz/daten" exec "$programm") >"$kratz/programm.log" 2>&1 &
programm_pid=$!

if ! timeout 20 xdotool search --sync --onlyvisible --name 'Solit' >"$kratz/fenster" 2>/dev/null; then
    echo "Das Fenster erscheint nicht" >&2
    cat "$kratz/programm.log" >&2
    exit 1
fi
echo "Fenster: $(head -n1 "$kratz/fenster") $(xdotool getwindowname "$(head -n1 "$kratz/fenster")")"

"$pruefer" "$kratz/bildschirm.png"

kill -0 "$programm_pid" || { echo "Das Programm lief nicht mehr" >&2; exit 1; }
