#!/usr/bin/env bash
# Builds the fuzz harnesses of the file reading with clang into build-fuzz and runs each of them
# for the given number of seconds (all at once), seeded with the shipped templates and
# positions, the tables of solvable positions of small starts, the tracked corpus in tests/fuzz/korpus and what earlier runs found in
# build-fuzz/korpus. Prints the executions of each harness; a finding is kept in
# build-fuzz/funde and ends the script with a failure. After a run without a finding, what the
# run found beyond both corpora is added (minimised) to build-fuzz/korpus, outside the checkout's
# tracked files, so that the next run starts from there. Only when asked, with "behalten" as the
# second argument, is it added to the tracked corpus instead; with "neu" the tracked corpus is
# built afresh as the smallest set that covers it, the untracked one and the finds.
set -euo pipefail
cd "$(dirname "$0")/.."

sekunden=${1:?Aufruf: tests/fuzz.sh SEKUNDEN [behalten|neu]}
modus=${2:-}
case $modus in "" | behalten | neu) ;; *) echo "Aufruf: tests/fuzz.sh SEKUNDEN [behalten|neu]" >&2; exit 2 ;; esac
bau=build-fuzz
funde=$PWD/$bau/funde
verfolgt=$PWD/tests/fuzz/korpus
eigen=$PWD/$bau/korpus
# The corpus that the finds go to.
if [ -n "$modus" ]; then behalten=$verfolgt; else behalten=$eigen; fi
harnesse=(fuzz_lesen fuzz_laden fuzz_tabelle)

cmake -S tests/fuzz -B "$bau" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None >/dev/null
cmake --build "$bau" -j "${EINSIEDLER_JOBS:-$(nproc)}" >/dev/null

# libFuzzer adds what it finds to the first folder it is given: a scratch folder, so that the
# kept corpus only changes through the minimising merge at the end.
arbeit=$(mktemp -d)
trap 'rm -rf "$arbeit"' EXIT
for name in "${harnesse[@]}"; do
    mkdir -p "$arbeit/$name/neu" "$arbeit/$name/saat" "$verfolgt/$name" "$eigen/$name"
done
mkdir -p "$funde"
n=0
for fld in Schablonen/*.fld; do
    cp "$fld" "$arbeit/fuzz_lesen/saat/"
    for sol in Stellungen/*/*.sol; do
        # Every template with every position: matching pairs load, the others are refused.
        n=$((n + 1))
        { cat "$fld"; printf '\001'; cat "$sol"; } >"$arbeit/fuzz_laden/saat/paar$n"
    done
done
for sol in Stellungen/*/*.sol; do
    cp "$sol" "$arbeit/fuzz_lesen/saat/$(basename "$(dirname "$sol")")-$(basename "$sol")"
done
# The tables of solvable positions of the harness's small starts, as the count builds them.
"$bau/fuzz_tabelle" --saat "$arbeit/fuzz_tabelle/saat"

# The longest input: a table of the small starts takes up to 2.2 KB.
laenge() { if [ "$1" = fuzz_tabelle ]; then echo 4096; else echo 1024; fi; }

laufen() {
    local name=$1
    "$bau/$name" -max_total_time="$sekunden" -max_len="$(laenge "$name")" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$funde/$name-" \
        "$arbeit/$name/neu" "$arbeit/$name/saat" "$verfolgt/$name" "$eigen/$name" \
        >"$arbeit/$name.log" 2>&1
}

# Adds to the corpus $behalten the inputs of this run that reach what neither the seeds nor the
# two corpora reach (libFuzzer's -merge=1 picks a small set of them); what is kept stays, so
# that a run changes the folder only when it found something. With "neu" the tracked corpus is
# instead built afresh as the smallest set that covers both corpora and the finds.
behaltenErgaenzen() {
    local name=$1
    local ziel=$arbeit/$name/ziel
    mkdir -p "$ziel"
    # Seeds placed in the target count as covered; every run adds them again anyway.
    for saat in "$arbeit/$name/saat"/*; do cp "$saat" "$ziel/saat-$(basename "$saat")"; done
    local quellen=("$verfolgt/$name" "$eigen/$name" "$arbeit/$name/neu")
    if [ "$modus" != neu ]; then
        # Both corpora count as covered: only what lies beyond them is added.
        cp -r "$verfolgt/$name"/. "$ziel/"
        cp -r "$eigen/$name"/. "$ziel/"
        quellen=("$arbeit/$name/neu")
    fi
    "$bau/$name" -merge=1 -max_len="$(laenge "$name")" -timeout=10 -rss_limit_mb=2048 \
        "$ziel" "${quellen[@]}" >"$arbeit/$name-merge.log" 2>&1 || return 1
    rm -f "$ziel"/saat-*
    if [ "$modus" = neu ]; then
        find "$verfolgt/$name" "$eigen/$name" -maxdepth 1 -type f -delete
        cp -r "$ziel"/. "$verfolgt/$name/"
        return 0
    fi
    # The inputs already in one of the corpora stay where they are.
    local datei
    for datei in "$ziel"/*; do
        [ -e "$datei" ] || continue
        local basis
        basis=$(basename "$datei")
        [ -e "$verfolgt/$name/$basis" ] || [ -e "$eigen/$name/$basis" ] ||
            cp "$datei" "$behalten/$name/"
    done
}

status=0
pids=()
for name in "${harnesse[@]}"; do
    laufen "$name" &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

summe=0
for name in "${harnesse[@]}"; do
    ausfuehrungen=$(sed -n 's/^stat::number_of_executed_units: *//p' "$arbeit/$name.log" | tail -1)
    echo "$name: ${ausfuehrungen:-?} Ausführungen in $sekunden Sek."
    summe=$((summe + ${ausfuehrungen:-0}))
done
echo "Fuzzing: $summe Ausführungen insgesamt"
if [ "$status" -ne 0 ]; then
    for name in "${harnesse[@]}"; do tail -n 40 "$arbeit/$name.log"; done
    echo "Fund(e) in $funde:" >&2
    ls -l "$funde" >&2
    exit "$status"
fi

for name in "${harnesse[@]}"; do
    if behaltenErgaenzen "$name"; then
        echo "$name: $(find "$verfolgt/$name" -type f | wc -l) Eingaben im verfolgten Korpus," \
            "$(find "$eigen/$name" -type f | wc -l) in $bau/korpus"
    else
        # The kept corpus stays as it was; a failed merge is no finding of the harness.
        tail -n 20 "$arbeit/$name-merge.log" >&2
    fi
done
