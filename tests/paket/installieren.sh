#!/usr/bin/env bash
# Installs the build into a scratch prefix P and checks what a user and the desktop get: both
# programs, the menu entry, the icons, the file types and the metainfo, exactly the listed
# samples (which are the tracked ones), the menu entry and the metainfo valid for the desktop's
# validators. Then starts P/bin/einsiedler on P/share/einsiedlerspiel/Stellungen/Englisch/Mitte.sol
# the way the file manager does (under Xvfb and openbox, in a home without Schablonen/) and
# checks that the board shows that position and the data folder got the samples.
# With EINSIEDLER_BILDSCHIRMFOTO=DATEI it then plays three moves by hand and saves a picture
# of the windows to DATEI.
# Arguments: the build folder, the source folder, a scratch folder, the list of samples.
set -euo pipefail
source "$(dirname "$0")/../smoke/xserver.bash"
bau=$1
quellen=$(readlink -f "$2")
kratz=$3
liste=$(readlink -f "$4")
pruefer=${EINSIEDLER_BILDPRUEFER:?EINSIEDLER_BILDPRUEFER nennt das Prüfprogramm}

for werkzeug in desktop-file-validate appstreamcli Xvfb openbox xdotool; do
    command -v "$werkzeug" >/dev/null || { echo "Es fehlt: $werkzeug" >&2; exit 1; }
done

rm -rf "$kratz"
mkdir -p "$kratz"
kratz=$(readlink -f "$kratz")
P=$kratz/prefix
cmake --install "$bau" --prefix "$P" >"$kratz/install.log"

fehler=0
falsch() {
    echo "FEHLER: $*" >&2
    fehler=1
}

for datei in bin/einsiedler bin/einsiedler-loesen; do
    [ -x "$P/$datei" ] || falsch "$datei fehlt"
done
desktop=$P/share/applications/einsiedler.desktop
metainfo=$P/share/metainfo/org.example.Einsiedlerspiel.metainfo.xml
for datei in "$desktop" "$metainfo" "$P/share/mime/packages/einsiedler-dateien.xml" \
    "$P/share/icons/hicolor/64x64/apps/einsiedler.png" \
    "$P/share/icons/hicolor/256x256/apps/einsiedler.png"; do
    [ -s "$datei" ] || falsch "${datei#"$P/"} fehlt"
done

# Exactly the listed samples, each as in the source folder; and the list names every tracked
# sample, so that nothing a user saved in the source folder gets installed.
beispiele=$P/share/einsiedlerspiel
sort "$liste" >"$kratz/gelistet"
(cd "$beispiele" && find . ! -type d | sed 's|^\./||' | sort) >"$kratz/installiert"
diff -u "$kratz/gelistet" "$kratz/installiert" || falsch "installiert wurden andere Beispiele als gelistet"
while read -r beispiel; do
    cmp -s "$quellen/$beispiel" "$beispiele/$beispiel" || falsch "$beispiel weicht ab"
done <"$kratz/gelistet"
if git -C "$quellen" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$quellen" ls-files Schablonen Stellungen | sort >"$kratz/verfolgt"
    diff -u "$kratz/verfolgt" "$kratz/gelistet" || falsch "die Liste der Beispiele ist nicht die der verfolgten Dateien"
fi

desktop-file-validate "$desktop" || falsch "die Menüeintragsdatei ist ungültig"
appstreamcli validate --no-net "$metainfo" >"$kratz/appstream.log" 2>&1 ||
    { cat "$kratz/appstream.log" >&2; falsch "die Metainfo-Datei ist ungültig"; }
grep -qx 'MimeType=application/x-einsiedler-schablone;application/x-einsiedler-stellung;' "$desktop" ||
    falsch "der Menüeintrag nennt die Dateiarten nicht"
# The install has built the desktop's caches of the file types and of who opens them.
if command -v update-mime-database >/dev/null; then
    for zeile in 'application/x-einsiedler-schablone:\*\.fld' 'application/x-einsiedler-stellung:\*\.sol'; do
        grep -q ":$zeile$" "$P/share/mime/globs2" || falsch "die Dateiart ${zeile%%:*} fehlt"
    done
fi
if command -v update-desktop-database >/dev/null; then
    for art in schablone stellung; do
        grep -qx "application/x-einsiedler-$art=einsiedler.desktop;" \
            "$P/share/applications/mimeinfo.cache" || falsch "die Dateiart $art öffnet nicht das Spiel"
    done
fi
[ "$fehler" -eq 0 ] || exit 1

# --- The installed program, opened on an installed sample ---
heim=$kratz/heim
mkdir -p "$heim"
trap aufraeumen EXIT

xserver_starten "$kratz" || exit 1
export QT_QPA_PLATFORM=xcb  # for the program and the screenshots, whatever the caller set
HOME=$heim openbox >"$kratz/openbox.log" 2>&1 &
wm_pid=$!
# A window mapped while the window manager is still taking over the screen can stay unmapped:
# the program starts once the manager has announced itself.
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

stellung=$beispiele/Stellungen/Englisch/Mitte.sol
(cd "$heim" && exec env -u XDG_DATA_HOME HOME="$heim" "$P/bin/einsiedler" "$stellung") >"$kratz/programm.log" 2>&1 &
programm_pid=$!

# The title names the template found in the data folder and the position file.
titel='^Solit.* - Englisch - Mitte\.sol$'
if ! fenster=$(timeout 60 xdotool search --sync --onlyvisible --name "$titel" 2>/dev/null | head -n1) ||
    [ -z "$fenster" ]; then
    echo "Das Fenster „Solitär - Englisch - Mitte.sol“ erscheint nicht" >&2
    xdotool search --onlyvisible --name 'Solit' getwindowname %@ >&2 2>/dev/null || true
    cat "$kratz/programm.log" >&2
    exit 1
fi
"$pruefer" "$kratz/bildschirm.png" "$stellung" >"$kratz/brett.txt" ||
    { cat "$kratz/brett.txt" >&2; echo "Das Brett zeigt die Stellung nicht" >&2; exit 1; }
cat "$kratz/brett.txt"

daten=$heim/.local/share/einsiedlerspiel
diff -r "$beispiele" "$daten" || { echo "Der Datenordner hat nicht die Beispiele" >&2; exit 1; }
kill -0 "$programm_pid" || { echo "Das Programm lief nicht mehr" >&2; exit 1; }

if [ -n "${EINSIEDLER_BILDSCHIRMFOTO:-}" ]; then
    read -r _ x0 y0 < <(grep '^ursprung:' "$kratz/brett.txt")
    # The centre of grid cell (x, y) on the screen.
    mitte() { echo "$((x0 + 51 * $1 + 25)) $((y0 + 51 * $2 + 25))"; }
    ziehen() {
        local von nach
        von=$(mitte "$1" "$2")
        nach=$(mitte "$3" "$4")
        # shellcheck disable=SC2086
        xdotool mousemove --sync $von mousedown 1 sleep 0.2 mousemove --sync $nach sleep 0.2 mouseup 1
        sleep 0.5
    }
    xdotool windowactivate --sync "$fenster"
    xdotool key --clearmodifiers alt+v sleep 0.3 key m
    sleep 0.5
    ziehen 2 4 4 4
    ziehen 3 2 3 4
    ziehen 1 3 3 3
    xdotool mousemove 0 0
    sleep 0.5
    # The part of the screen that the program's windows cover, with their frames.
    read -r links oben rechts unten < <(
        for id in $(xdotool search --onlyvisible --pid "$programm_pid" 2>/dev/null); do
            eval "$(xdotool getwindowgeometry --shell "$id")"
            echo "$X $Y $((X + WIDTH)) $((Y + HEIGHT))"
        done | awk 'NR == 1 || $1 < l { l = $1 } NR == 1 || $2 < o { o = $2 }
                    NR == 1 || $3 > r { r = $3 } NR == 1 || $4 > u { u = $4 }
                    END { print l - 8, o - 48, r + 8, u + 8 }')
    (( links < 0 )) && links=0
    (( oben < 0 )) && oben=0
    "$pruefer" --foto "$EINSIEDLER_BILDSCHIRMFOTO" "$links" "$oben" $((rechts - links)) $((unten - oben))
    echo "Bild: $EINSIEDLER_BILDSCHIRMFOTO"
fi
