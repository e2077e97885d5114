#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it in the folder that holds the sample
# templates (Schablonen/) and positions (Stellungen/).
set -euo pipefail
cd "$(dirname "$0")"
source werkzeug/pakete.sh
pakete_sicherstellen "${pakete_bauen[@]}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" --target einsiedler
exec build/ui/einsiedler
