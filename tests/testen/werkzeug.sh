#!/usr/bin/env bash
# The helpers of testen.sh on real runs: a test program that writes the file dialogs' history
# writes it into the tests' own home, not into the user's; and the counts of a real ctest run
# with a passing, a failing and a skipped test keep the skipped one apart.
# Arguments: the source folder, a test program that uses the real file dialogs.
set -euo pipefail
quellen=$(readlink -f "$1")
dialogtest=$(readlink -f "$2")
source "$quellen/werkzeug/testumgebung.sh"
kratz=$(mktemp -d)
trap 'rm -rf "$kratz"' EXIT
fehler=0
falsch() {
    echo "FALSCH: $*" >&2
    fehler=1
}

# The user's home, with a history of its own that must stay as it is.
export HOME=$kratz/benutzer XDG_CONFIG_HOME=$kratz/benutzer/.config
unset XDG_DATA_HOME XDG_CACHE_HOME
mkdir -p "$XDG_CONFIG_HOME"
printf '[FileDialog]\nhistory=/von/frueher\n' >"$XDG_CONFIG_HOME/QtProject.conf"
cp "$XDG_CONFIG_HOME/QtProject.conf" "$kratz/vorher.conf"

testheim_anlegen "$kratz"
case $testheim in "$kratz"/einsiedler-testheim.*) ;; *) falsch "the home is $testheim" ;; esac
for ordner in "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"; do
    case $ordner in "$testheim" | "$testheim"/*) ;; *) falsch "$ordner is outside $testheim" ;; esac
    [ -d "$ordner" ] || falsch "$ordner does not exist"
done
QT_QPA_PLATFORM=offscreen "$dialogtest" >"$kratz/dialoge.log" 2>&1 || {
    tail -n 20 "$kratz/dialoge.log" >&2
    falsch "the dialog test failed"
}
cmp -s "$kratz/vorher.conf" "$kratz/benutzer/.config/QtProject.conf" ||
    falsch "the user's QtProject.conf was changed"
[ -f "$XDG_CONFIG_HOME/QtProject.conf" ] ||
    falsch "the dialogs kept no history in the tests' home (are they still the real ones?)"

# A real ctest run of three tests: one passes, one fails, one is skipped.
mkdir -p "$kratz/projekt"
cat >"$kratz/projekt/CMakeLists.txt" <<'ENDE'
cmake_minimum_required(VERSION 3.16)
project(zaehlen NONE)
enable_testing()
add_test(NAME gut COMMAND true)
add_test(NAME schlecht COMMAND false)
add_test(NAME leer COMMAND sh -c "exit 77")
set_tests_properties(leer PROPERTIES SKIP_RETURN_CODE 77)
ENDE
cmake -S "$kratz/projekt" -B "$kratz/projekt/bau" >/dev/null
ctest --test-dir "$kratz/projekt/bau" >"$kratz/ctest.log" 2>&1 || true
zahlen=$(ctest_zaehlen "$kratz/ctest.log")
[ "$zahlen" = "1 1 3" ] || falsch "counts \"$zahlen\" instead of \"1 1 3\" (failed skipped total)"
: >"$kratz/leer.log"
[ -z "$(ctest_zaehlen "$kratz/leer.log")" ] || falsch "counts for a log without summary"

[ "$fehler" -eq 0 ] && echo "testen.sh helpers: ok"
exit "$fehler"
