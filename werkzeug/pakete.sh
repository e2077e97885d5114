# Sourced by spielen.sh and testen.sh: makes sure the Debian packages the game needs are there.
# As root it installs what is missing with apt-get; otherwise it prints the one line to run.

pakete_bauen=(g++ cmake make qt6-base-dev qt6-translations-l10n fonts-liberation fonts-dejavu-core)
pakete_testen=(libgtest-dev googletest xvfb xauth xfonts-base x11-utils x11-apps xdotool openbox clang clang-format
               libclang-rt-14-dev appstream desktop-file-utils shared-mime-info
               libopenmpi-dev openmpi-bin)

pakete_sicherstellen() {
    local fehlend=()
    local paket
    for paket in "$@"; do
        dpkg-query -W -f='${Status}' "$paket" 2>/dev/null | grep -q 'install ok installed' ||
            fehlend+=("$paket")
    done
    [ ${#fehlend[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installiere: ${fehlend[*]}"
        apt-get update -qq &&
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
                "${fehlend[@]}" >/dev/null || return 1
    else
        echo "Es fehlen Pakete. Bitte einmal ausführen:" >&2
        echo "  sudo apt-get install -y ${fehlend[*]}" >&2
        return 1
    fi
}
