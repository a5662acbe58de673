#!/usr/bin/env bash
# A load never freezes the window. A binary PLY of about thirty million faces (a korvex-sphere sphere
# through korvex-convert, its faces repeated by repeat_ply_faces.py: made at test time, never
# committed) opened through File > Open ASE while a small model is shown: the title counts the
# load's progress, a bar runs along the bottom of the client area and the small model is still
# drawn above it; Esc cancels the load and keeps the model (the program goes on); a normal open
# afterwards shows its model framed, and Esc then quits.
# Sourced by run_e2e.sh after lib.sh; it can also run alone:
#   tests/e2e/loading.sh            (E2E_DISPLAY=75 picks the X display number)

LOADING_SPHERE_TRIANGLES=${LOADING_SPHERE_TRIANGLES:-100000}
# Enough copies that the load (binary PLY read in blocks, a few seconds under Wine) is still running
# when Esc comes after the checks made during it.
LOADING_COPIES=${LOADING_COPIES:-300}
LOADING_BAR_HEIGHT=4
# The bar's two colours as the screen shows them (model_load_thread.cpp).
LOADING_BAR_COLOURS='#0078D7 #303030'

loading_open() { # main window, Windows path
    e2e_press "$1" alt+f
    xdotool key o
    e2e_wait_window '^Open ASE$' >/dev/null
    xdotool type --delay 20 "$2"
    xdotool key Return
    e2e_wait_no_window '^Open ASE$'
}

test_loading_in_background() {
    local folder=$E2E_WORK/loading main title shot=$E2E_WORK/loading-shot.png colours colour
    local small=$E2E_ROOT/tests/models/formats/assimp_box.obj
    local other=$E2E_ROOT/tests/models/formats/trimesh_suzanne.ply
    mkdir -p "$folder"
    cp "$E2E_TEXTURE" "$folder/"
    [ -x "$E2E_WORK/drawn_count" ] || g++ -std=c++17 -O2 -ffp-contract=off -I"$E2E_ROOT" \
        "$E2E_ROOT/tests/e2e/drawn_count.cpp" "$E2E_ROOT/build/native/libkorvex_core.a" -o "$E2E_WORK/drawn_count"
    local tools=$E2E_ROOT/build/native/tools
    "$tools/korvex-sphere" "$LOADING_SPHERE_TRIANGLES" 200 "$folder/sphere.ase" >/dev/null &&
        "$tools/korvex-convert" "$folder/sphere.ase" "$folder/sphere.ply" >/dev/null &&
        python3 "$E2E_ROOT/tests/e2e/repeat_ply_faces.py" "$folder/sphere.ply" "$LOADING_COPIES" "$folder/big.ply" ||
        e2e_fail "cannot make the large PLY" loading-model
    rm -f "$folder/sphere.ase"
    e2e_log "the large model: $(stat -c %s "$folder/big.ply") bytes"

    VIEWER_RC=""
    (cd "$folder" && exec wine "$KORVEX_EXE" --mode software "$(winepath -w "$small")") >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    # The first FPS title replaces the window's own after a second: either title is the window's.
    main=$(e2e_wait_window '^(Korvex3D\(Software\)|Korvex3D  FPS: +[0-9]+  )$' 60)
    e2e_expect_frame "$main" loading-before "$small" 4 0,0,0 0,0,-320 on 30

    loading_open "$main" "$(winepath -w "$folder/big.ply")"
    title=$(e2e_wait_title "$main" '^Loading big\.ply\.\.\. [0-9]+%$' 60)
    e2e_log "while the large model loads the title reads [$title]"
    title=$(e2e_wait_title "$main" '^Loading big\.ply\.\.\. [1-9][0-9]?%$' 60)
    e2e_log "then [$title]"
    e2e_client_shot "$main" "$shot"
    colours=$(convert "$shot" -crop "${CLIENT_WIDTH}x${LOADING_BAR_HEIGHT}+0+$((CLIENT_HEIGHT - LOADING_BAR_HEIGHT))" +repage \
        -unique-colors -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | sort -u)
    for colour in $colours; do
        [[ " $LOADING_BAR_COLOURS " == *" $colour "* ]] ||
            { cp "$shot" "$E2E_ARTIFACTS/loading-bar.png"; e2e_fail "the bottom strip holds $colour, not only the bar's colours" loading-bar; }
    done
    [ -n "$colours" ] || e2e_fail "no bar along the bottom of the client area" loading-bar
    local expected=$E2E_WORK/expected-loading-before.ppm above=$((CLIENT_HEIGHT - LOADING_BAR_HEIGHT)) differing
    convert "$shot" -crop "${CLIENT_WIDTH}x${above}+0+0" +repage "$E2E_WORK/loading-above.ppm"
    convert "$expected" -crop "${CLIENT_WIDTH}x${above}+0+0" +repage "$E2E_WORK/loading-expected-above.ppm"
    differing=$(compare -metric AE "$E2E_WORK/loading-above.ppm" "$E2E_WORK/loading-expected-above.ppm" null: 2>&1 || true)
    [ "$differing" = 0 ] ||
        { cp "$shot" "$E2E_ARTIFACTS/loading-during.png"; e2e_fail "during the load $differing pixels above the bar differ from the shown model" loading-during; }
    e2e_ok "while the large model loads the title counts, the bar shows and the small model is still drawn"

    e2e_press "$main" Escape
    e2e_wait_title "$main" '^Korvex3D(\(Software\)|  FPS)' 10 >/dev/null
    e2e_expect_frame "$main" loading-cancelled "$small" 4 0,0,0 0,0,-320 on 10
    kill -0 "$VIEWER_PID" 2>/dev/null || e2e_fail "Esc during the load ended the program" loading-escape
    e2e_ok "Esc cancels the load, keeps the small model and leaves the program running"

    loading_open "$main" "$(winepath -w "$other")"
    e2e_expect_frame "$main" loading-other "$other" 4 0,0,0 0,0,-320 on 30
    e2e_ok "a normal open afterwards shows its model framed"

    e2e_press "$main" Escape
    e2e_expect_exit_zero loading-quit 30
    e2e_ok "Esc with no load running quits"
    rm -rf "$folder"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    source "$(dirname "$0")/lib.sh"
    for needed in "$KORVEX_EXE" "$PROBE_EXE" "$KORVEX_RENDER" "$E2E_ROOT/build/native/libkorvex_core.a"; do
        [ -e "$needed" ] || { echo "loading: missing $needed (run scripts/build.sh)" >&2; exit 1; }
    done
    E2E_ARTIFACTS=$E2E_ROOT/build/loading-artifacts # the suite's own folder may be in use meanwhile
    e2e_start
    test_loading_in_background
fi
