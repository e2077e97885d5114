#!/usr/bin/env bash
# Builds the fuzz harnesses of the file reading with clang into build-fuzz and runs each of them
# for the given number of seconds (both at once), seeded with the shipped templates and
# positions. Prints the executions of each harness; a finding is kept in build-fuzz/funde and
# ends the script with a failure.
set -euo pipefail
cd "$(dirname "$0")/.."

sekunden=${1:?Aufruf: tests/fuzz.sh SEKUNDEN}
bau=build-fuzz
funde=$PWD/$bau/funde

cmake -S tests/fuzz -B "$bau" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=None >/dev/null
cmake --build "$bau" -j "$(nproc)" >/dev/null

# The seed corpus lives in a scratch folder: libFuzzer adds what it finds to it.
korpus=$(mktemp -d)
trap 'rm -rf "$korpus"' EXIT
mkdir -p "$korpus/lesen" "$korpus/laden" "$funde"
n=0
for fld in Schablonen/*.fld; do
    cp "$fld" "$korpus/lesen/"
    for sol in Stellungen/*/*.sol; do
        # Every template with every position: matching pairs load, the others are refused.
        n=$((n + 1))
        { cat "$fld"; printf '\001'; cat "$sol"; } >"$korpus/laden/paar$n"
    done
done
for sol in Stellungen/*/*.sol; do
    cp "$sol" "$korpus/lesen/$(basename "$(dirname "$sol")")-$(basename "$sol")"
done

laufen() {
    local name=$1
    "$bau/$name" -max_total_time="$sekunden" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$funde/$name-" "$korpus/${name#fuzz_}" \
        >"$korpus/$name.log" 2>&1
}

status=0
laufen fuzz_lesen &
lesen=$!
laufen fuzz_laden &
laden=$!
wait "$lesen" || status=1
wait "$laden" || status=1

summe=0
for name in fuzz_lesen fuzz_laden; do
    ausfuehrungen=$(sed -n 's/^stat::number_of_executed_units: *//p' "$korpus/$name.log" | tail -1)
    echo "$name: ${ausfuehrungen:-?} Ausführungen in $sekunden Sek."
    summe=$((summe + ${ausfuehrungen:-0}))
done
echo "Fuzzing: $summe Ausführungen insgesamt"
if [ "$status" -ne 0 ]; then
    for name in fuzz_lesen fuzz_laden; do tail -n 40 "$korpus/$name.log"; done
    echo "Fund(e) in $funde:" >&2
    ls -l "$funde" >&2
fi
exit "$status"
