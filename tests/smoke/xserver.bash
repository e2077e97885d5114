# Sourced by the tests that start the real program: a virtual X server of their own.
# aufraeumen, set as the EXIT trap, ends what the test started and named in programm_pid,
# wm_pid and xvfb_pid: the program, then the window manager, then the X server.
# xserver_starten FOLDER starts Xvfb on a display it picks itself (it writes the number to
# FOLDER/display, so parallel tests never meet), sets xvfb_pid and exports DISPLAY.
xserver_starten() {
    local ordner=$1
    rm -f "$ordner/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$ordner/display" \
        2>"$ordner/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$ordner/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null ||
            { echo "Xvfb startet nicht" >&2; cat "$ordner/xvfb.log" >&2; return 1; }
        sleep 0.1
    done
    [ -s "$ordner/display" ] || { echo "Xvfb nennt keine Anzeige" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$ordner/display")"
}

programm_pid=
wm_pid=
xvfb_pid=
aufraeumen() {
    local pid
    for pid in $programm_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
