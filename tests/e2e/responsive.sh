#!/usr/bin/env bash
# A frame never holds the window. A binary STL of RESPONSIVE_TRIANGLES copies of one large
# triangle (written at test time by coincident_stl.py) takes seconds per method-4 frame under
# Wine. Opened in Software mode from the command line, its first frame still shows when nothing
# happens (the FPS timer and paint messages do not cut it), and in the middle of a later frame
# Help > About opens, and Esc ends the program, each within RESPONSIVE_MAX_SECONDS (generous: the
# point is that with the frame on the window thread each waits for the rest of the frame).
# Sourced by run_e2e.sh after lib.sh; it can also run alone:
#   tests/e2e/responsive.sh            (E2E_DISPLAY=73 picks the X display number)

RESPONSIVE_TRIANGLES=${RESPONSIVE_TRIANGLES:-200000}
RESPONSIVE_MAX_SECONDS=${RESPONSIVE_MAX_SECONDS:-5}
# A first frame quicker than this shows nothing about responsiveness: the model must be larger.
RESPONSIVE_MIN_FRAME_SECONDS=2

responsive_now() { date +%s.%N; }
responsive_since() { awk -v a="$1" -v b="$(responsive_now)" 'BEGIN { printf "%.2f", b - a }'; }
responsive_within() { awk -v t="$1" -v max="$RESPONSIVE_MAX_SECONDS" 'BEGIN { exit !(t <= max) }'; }

# Waits up to SECONDS for the client area of window ID to show a frame: anything but black in the
# top rows, where the frame's overlay line is and the empty window's centred hint never is.
responsive_wait_frame() {
    local id=$1 seconds=$2 shot=$E2E_WORK/responsive-shot.png
    local deadline=$((SECONDS + seconds))
    while :; do
        e2e_client_shot "$id" "$shot"
        [ "$(convert "$shot" -crop 640x16+0+0 +repage -format '%[fx:maxima.r+maxima.g+maxima.b]' info:)" != 0 ] && return 0
        [ $SECONDS -lt $deadline ] || { cp "$shot" "$E2E_ARTIFACTS/responsive-no-frame.png"
            e2e_fail "no frame of the long model shown within ${seconds}s" responsive-first-frame; }
        sleep 0.2
    done
}

test_long_frame_responsive() {
    local folder=$E2E_WORK/responsive main start frameSeconds aboutSeconds quitSeconds
    mkdir -p "$folder"
    cp "$E2E_TEXTURE" "$folder/"
    python3 "$E2E_ROOT/tests/e2e/coincident_stl.py" "$RESPONSIVE_TRIANGLES" "$folder/coincident.stl" ||
        e2e_fail "cannot write the coincident STL" responsive-model

    VIEWER_RC=""
    (cd "$folder" && exec wine "$KORVEX_EXE" --mode software coincident.stl) >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    start=$(responsive_now)
    responsive_wait_frame "$main" 600
    frameSeconds=$(responsive_since "$start")
    e2e_log "the first frame of $RESPONSIVE_TRIANGLES coincident triangles showed after ${frameSeconds}s"
    awk -v t="$frameSeconds" -v min="$RESPONSIVE_MIN_FRAME_SECONDS" 'BEGIN { exit !(t >= min) }' ||
        e2e_fail "a frame took only ${frameSeconds}s: raise RESPONSIVE_TRIANGLES" responsive-short-frame
    e2e_ok "a frame of ${frameSeconds}s finishes and shows while nothing happens"

    sleep 1 # into the next frame
    e2e_press "$main" alt+h
    xdotool key a
    start=$(responsive_now)
    local box
    box=$(e2e_wait_window '^About$' 60)
    aboutSeconds=$(responsive_since "$start")
    e2e_log "Help > About in the middle of a frame: the box showed after ${aboutSeconds}s"
    responsive_within "$aboutSeconds" || e2e_fail "the About box took ${aboutSeconds}s to show" responsive-about
    e2e_press "$box" Return
    e2e_wait_no_window '^About$' 60

    sleep 1
    e2e_press "$main" Escape
    start=$(responsive_now)
    e2e_wait_exit 120
    quitSeconds=$(responsive_since "$start")
    [ "$VIEWER_RC" = 0 ] || e2e_fail "Esc during a long frame: exit code $VIEWER_RC" responsive-quit
    e2e_log "Esc in the middle of a frame: the program ended after ${quitSeconds}s"
    responsive_within "$quitSeconds" || e2e_fail "Esc took ${quitSeconds}s to end the program" responsive-quit
    e2e_ok "during a ${frameSeconds}s frame the About box shows in ${aboutSeconds}s and Esc quits in ${quitSeconds}s"
    rm -rf "$folder"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    source "$(dirname "$0")/lib.sh"
    for needed in "$KORVEX_EXE" "$PROBE_EXE"; do
        [ -e "$needed" ] || { echo "responsive: missing $needed (run scripts/build.sh windows)" >&2; exit 1; }
    done
    E2E_ARTIFACTS=$E2E_ROOT/build/responsive-artifacts # the suite's own folder may be in use meanwhile
    e2e_start
    test_long_frame_responsive
fi
