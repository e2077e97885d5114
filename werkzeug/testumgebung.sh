# Sourced by testen.sh and by its own test: the home the tests run in, and the counts of a
# ctest run.

# Makes a fresh folder below $1 (or the system's temporary folder), names it in `testheim` and
# exports HOME and the XDG folders into it, so that what the tests write for a user (the file
# dialogs' history in QtProject.conf, a data folder) stays out of the user's own home.
testheim_anlegen() {
    testheim=$(mktemp -d "${1:-${TMPDIR:-/tmp}}/einsiedler-testheim.XXXXXX")
    mkdir -p "$testheim/.config" "$testheim/.local/share" "$testheim/.cache"
    export HOME=$testheim XDG_CONFIG_HOME=$testheim/.config \
        XDG_DATA_HOME=$testheim/.local/share XDG_CACHE_HOME=$testheim/.cache
}

# The counts of the ctest output in file $1 as "failed skipped total"; nothing when it holds no
# summary. Skipped (and disabled) tests are those that ctest lists as not run.
ctest_zaehlen() {
    local zahlen
    zahlen=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' \
        "$1" | tail -n1)
    [ -n "$zahlen" ] || return 0
    local fehler alle uebersprungen
    read -r fehler alle <<<"$zahlen"
    uebersprungen=$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Skipped|Disabled)\)$' "$1" || true)
    echo "$fehler $uebersprungen $alle"
}
