#!/usr/bin/env bash
# Installs what is missing, builds the game with its tests and benchmarks and runs every test:
# once as a release build, once with AddressSanitizer and UndefinedBehaviorSanitizer; then
# fuzzes the file reading for a minute. The release build includes the count over MPI
# (einsiedler-zaehlen) and its tests; the sanitizer build leaves the MPI program out (the count
# spread over ranks is tested there with ranks that are threads of one process). The tests run
# in a home of their own (HOME and the XDG folders in a temporary folder, removed at the end).
# Ends with the totals of both test runs: "N passed, N failed, N skipped" alone on the last line.
# EINSIEDLER_JOBS sets the number of parallel jobs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")"
source werkzeug/pakete.sh
source werkzeug/testumgebung.sh
pakete_sicherstellen "${pakete_bauen[@]}" "${pakete_testen[@]}"

jobs=${EINSIEDLER_JOBS:-$(nproc)}
fuzz_sekunden=60
export QT_QPA_PLATFORM=offscreen

bestanden=0
durchgefallen=0
uebersprungen=0
testheim_anlegen
trap 'rm -rf "$testheim"; echo "$bestanden passed, $durchgefallen failed, $uebersprungen skipped"' EXIT

# Runs ctest in the build folder $1 (further arguments go before it, such as environment
# settings) and adds its counts to the totals.
tests_laufen() {
    local bau=$1
    shift
    local status=0
    env "$@" ctest --test-dir "$bau" --output-on-failure -j "$jobs" | tee "$bau/ctest.log" ||
        status=$?
    local zahlen
    zahlen=$(ctest_zaehlen "$bau/ctest.log")
    if [ -n "$zahlen" ]; then
        read -r fehler leer alle <<<"$zahlen"
        bestanden=$((bestanden + alle - fehler - leer))
        durchgefallen=$((durchgefallen + fehler))
        uebersprungen=$((uebersprungen + leer))
    elif [ "$status" -eq 0 ]; then
        status=1  # no summary: something went wrong before the tests ran
    fi
    return "$status"
}

echo "== Formatprüfung (clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== Release-Bau und Tests ($jobs Jobs)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DEINSIEDLER_BENCHMARKS=ON \
    -DEINSIEDLER_MPI=ON >/dev/null
cmake --build build -j "$jobs"
tests_laufen build

echo "== Sanitizer-Bau (AddressSanitizer, UndefinedBehaviorSanitizer) und Tests"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=RelWithDebInfo -DEINSIEDLER_SANITIZE=ON \
    -DBUILD_TESTING=ON -DEINSIEDLER_BENCHMARKS=ON >/dev/null
cmake --build build-san -j "$jobs"
tests_laufen build-san ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp":print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

echo "== Fuzzing des Dateilesens für $fuzz_sekunden Sekunden"
bash tests/fuzz.sh "$fuzz_sekunden"
