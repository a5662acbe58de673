#!/usr/bin/env bash
# Drives the real korvex.exe under Wine on a virtual display as a person would: the mode dialog,
# start-up failures, File > Open ASE, keys, drags, the Render and Help menus, quitting. Software
# pictures are compared pixel for pixel with korvex-render's. Needs build/windows (korvex.exe,
# korvex_probe.exe) and build/native (korvex-render, the core library); scripts/test.sh builds them.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_time=$SECONDS
for needed in "$KORVEX_EXE" "$PROBE_EXE" "$E2E_ROOT/build/windows/shell/directdraw_check.exe" \
    "$E2E_ROOT/build/windows/shell/direct3d_check.exe" "$E2E_ROOT/build/windows/thumbs/korvex_thumbs.dll" \
    "$E2E_ROOT/build/windows/thumbs/thumbs_check.exe" "$KORVEX_RENDER" "$E2E_ROOT/build/native/libkorvex_core.a"; do
    [ -e "$needed" ] || { echo "e2e: missing $needed (run scripts/build.sh)" >&2; exit 1; }
done

e2e_start
g++ -std=c++17 -O2 -ffp-contract=off -I"$E2E_ROOT" "$E2E_ROOT/tests/e2e/drawn_count.cpp" \
    "$E2E_ROOT/build/native/libkorvex_core.a" -o "$E2E_WORK/drawn_count"

run=$E2E_WORK/run
e2e_run_folder "$run"
MODEL=assimp_RotatingCube.ASE
MODEL_PATH=$run/data/$MODEL

# Mode dialog positions, in pixels from the dialog's X window (its client area): the buttons and
# radios of DIALOG_SELECTION1 as Wine lays them out in the 400 x 200 dialog.
CANCEL_AT=(310 57)
SOFTWARE_AT=(80 39)
OPENGL_AT=(70 76)

click_in() { # window id, x, y
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --sync $((X + $2)) $((Y + $3)) click 1
}

# Waits for the viewer to end with exit code 0, failing at once if a main window shows meanwhile.
expect_exit_without_main_window() { # label
    local deadline=$((SECONDS + 20))
    while kill -0 "$VIEWER_PID" 2>/dev/null; do
        e2e_window_exists 'Korvex3D\(' && e2e_fail "a main window appeared: $1" "$1"
        [ $SECONDS -lt $deadline ] || e2e_fail "korvex.exe still running after 20s" "$1"
        sleep 0.05
    done
    e2e_expect_exit_zero "$1"
}

test_dialog_endings() {
    local dialog
    e2e_start_viewer "$run"
    dialog=$(e2e_wait_window '^Korvex3D$' 60)
    local placed
    placed=$(wine "$PROBE_EXE" window Korvex3D | tr -d '\r' | grep '^window')
    [ "$placed" = "window 312 284 712 484" ] || e2e_fail "mode dialog at [$placed], expected 400 x 200 at 312,284" dialog-place
    e2e_ok "the mode dialog is 400 x 200, centred at 312,284"
    click_in "$dialog" "${CANCEL_AT[@]}"
    expect_exit_without_main_window cancel-button
    e2e_ok "Cancel ends the program with exit code 0 and no main window"

    e2e_start_viewer "$run"
    dialog=$(e2e_wait_window '^Korvex3D$')
    e2e_press "$dialog" Escape
    expect_exit_without_main_window dialog-escape
    e2e_ok "Esc in the dialog ends the program with exit code 0 and no main window"
}

test_missing_texture() {
    local bare=$E2E_WORK/bare main box dialog
    e2e_run_folder "$bare" no-texture
    e2e_start_viewer "$bare"
    dialog=$(e2e_wait_window '^Korvex3D$')
    e2e_press "$dialog" Return
    box=$(e2e_wait_window '^Error$')
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 5)
    [ -n "$main" ] || e2e_fail "the error box has no main window under it" no-texture
    e2e_window_texts Error | grep -qx 'Cannot find Texture check.bmp' ||
        e2e_fail "the box does not say 'Cannot find Texture check.bmp'" no-texture
    e2e_press "$box" Return
    e2e_expect_exit_zero no-texture
    e2e_ok "missing check.bmp: the box over the main window, then exit code 0"
}

# Opens File > Open ASE with the keyboard and types NAME into the dialog.
open_model() {
    local main=$1 name=$2
    e2e_press "$main" alt+f
    xdotool key o
    e2e_wait_window '^Open ASE$' >/dev/null
    xdotool type --delay 20 "$name"
    xdotool key Return
    e2e_wait_no_window '^Open ASE$'
}

# Render > Fog through the keyboard (the Render menu has no mnemonic: File, then Right).
toggle_fog() {
    e2e_press "$1" alt+f
    xdotool key Right
    xdotool key Return
}

# Opens the Render popup, captures the corner of the client area it covers into OUT once the
# popup has appeared and stopped changing, and closes it again.
render_menu_shot() {
    local main=$1 out=$2 origin area before=$E2E_WORK/menu-before.png previous=$E2E_WORK/menu-previous.png
    origin=$(e2e_client_origin "$main")
    area=120x40+$((${origin% *} + 30))+${origin#* }
    import -window root -crop "$area" +repage "$before"
    e2e_press "$main" alt+f Right
    local deadline=$((SECONDS + 5))
    cp "$before" "$previous"
    while :; do
        import -window root -crop "$area" +repage "$out"
        if [ "$(compare -metric AE "$out" "$before" null: 2>&1 || true)" != 0 ] &&
           [ "$(compare -metric AE "$out" "$previous" null: 2>&1 || true)" = 0 ]; then
            break
        fi
        [ $SECONDS -lt $deadline ] || e2e_fail "the Render popup did not appear" render-menu
        cp "$out" "$previous"
        sleep 0.1
    done
    xdotool key Escape Escape
}

test_software_session() {
    local dialog main geometry rot eye
    e2e_start_viewer "$run"
    dialog=$(e2e_wait_window '^Korvex3D$')
    click_in "$dialog" "${OPENGL_AT[@]}"
    click_in "$dialog" "${SOFTWARE_AT[@]}"
    e2e_press "$dialog" Return
    main=$(e2e_wait_window 'Korvex3D\(Software\)')
    e2e_ok "OpenGL then Software before OK starts Software mode"

    geometry=$(wine "$PROBE_EXE" window | tr -d '\r')
    read -r _ left top right bottom <<<"$(grep '^window' <<<"$geometry")"
    read -r _ clientWidth clientHeight <<<"$(grep '^client' <<<"$geometry")"
    read -r _ screenWidth screenHeight <<<"$(grep '^screen' <<<"$geometry")"
    [ "$clientWidth x $clientHeight" = "640 x 480" ] || e2e_fail "client area is $clientWidth x $clientHeight" geometry
    [ "$left" = $(((screenWidth - (right - left)) / 2)) ] && [ "$top" = $(((screenHeight - (bottom - top)) / 2)) ] ||
        e2e_fail "window $left,$top-$right,$bottom is not centred on $screenWidth x $screenHeight" geometry
    e2e_ok "client area 640 x 480, window centred at $left,$top"

    e2e_wait_title "$main" '^Korvex3D  FPS:  0  $' 5 >/dev/null
    e2e_expect_empty_hint "$main" before-model
    e2e_ok "before a model: black client with the hint, title \"Korvex3D  FPS:  0  \""

    open_model "$main" "$MODEL"
    e2e_expect_frame "$main" opened "$MODEL_PATH" 4 0,0,0 0,0,-320 on
    e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 5 >/dev/null
    e2e_ok "FPS above 0: $(xdotool getwindowname "$main")"

    for method in 0 1 2 3 5 6; do
        e2e_press "$main" "$method"
        e2e_expect_frame "$main" "method-$method" "$MODEL_PATH" "$method" 0,0,0 0,0,-320 on
    done
    e2e_press "$main" space
    e2e_expect_frame "$main" space-after-6 "$MODEL_PATH" 0 0,0,0 0,0,-320 on
    e2e_press "$main" 4

    e2e_press "$main" Left Left Up
    e2e_expect_frame "$main" arrows "$MODEL_PATH" 4 0,0,0 -10,5,-320 on
    e2e_press "$main" Right Right Down

    e2e_drag "$main" 1 300 240 330 250
    rot=10,30,0
    e2e_expect_frame "$main" left-drag "$MODEL_PATH" 4 "$rot" 0,0,-320 on
    e2e_drag "$main" 3 300 240 300 210
    eye=0,0,-310
    e2e_expect_frame "$main" right-drag "$MODEL_PATH" 4 "$rot" "$eye" on

    toggle_fog "$main"
    e2e_expect_frame "$main" fog-off "$MODEL_PATH" 4 "$rot" "$eye" off
    # The check mark: the Render popup with fog off differs from the one with fog on.
    render_menu_shot "$main" "$E2E_WORK/menu-off.png"
    cp "$E2E_WORK/menu-off.png" "$E2E_ARTIFACTS/fog-menu-unchecked.png"
    toggle_fog "$main"
    e2e_expect_frame "$main" fog-on-again "$MODEL_PATH" 4 "$rot" "$eye" on
    render_menu_shot "$main" "$E2E_WORK/menu-on.png"
    cp "$E2E_WORK/menu-on.png" "$E2E_ARTIFACTS/fog-menu-checked.png"
    [ "$(compare -metric AE "$E2E_WORK/menu-off.png" "$E2E_WORK/menu-on.png" null: 2>&1 || true)" != 0 ] ||
        { cp "$E2E_WORK"/menu-*.png "$E2E_ARTIFACTS/"; e2e_fail "the Fog check mark does not change" fog-menu; }
    e2e_ok "Render > Fog toggles the picture and the check mark"

    test_failed_opens "$main" "$rot" "$eye"

    e2e_press "$main" alt+h
    xdotool key a
    local about box
    box=$(e2e_wait_window '^About$')
    about=$(e2e_window_texts About)
    for line in 'Korvex 3D' 'Mode: Software'; do
        grep -q "$line" <<<"$about" || e2e_fail "About box lacks '$line': $about" about
    done
    e2e_press "$box" Return
    e2e_wait_no_window '^About$'
    e2e_ok "Help > About shows the product and Software mode lines"

    e2e_press "$main" Escape
    e2e_expect_exit_zero escape-quit
    e2e_ok "Esc ends the program with exit code 0"
}

# A file that is not an ASE export, and one that does not exist, keep the current model and
# explain themselves in a box titled Error that names the file.
test_failed_opens() {
    local main=$1 rot=$2 eye=$3 name box
    printf 'not a model\n' >"$run/data/notes.ase"
    for name in notes.ase missing.ase; do
        open_model "$main" "$name"
        box=$(e2e_wait_window '^Error$')
        e2e_window_texts Error | grep -q "$name" || e2e_fail "the failed-open box does not name $name" failed-open
        e2e_press "$box" Return
        e2e_wait_no_window '^Error$'
        e2e_expect_frame "$main" "kept-after-$name" "$MODEL_PATH" 4 "$rot" "$eye" on
    done
    rm -f "$run/data/notes.ase"
    e2e_ok "failed opens keep the model and say why"
}

source "$(dirname "$0")/display_modes.sh"
source "$(dirname "$0")/model_formats.sh"
source "$(dirname "$0")/soak.sh"
source "$(dirname "$0")/model_texture.sh"
source "$(dirname "$0")/comforts.sh"
source "$(dirname "$0")/responsive.sh"
source "$(dirname "$0")/installer.sh"
source "$(dirname "$0")/window_shell.sh"
source "$(dirname "$0")/frame_size.sh"
source "$(dirname "$0")/loading.sh"
source "$(dirname "$0")/thumbnails.sh"
source "$(dirname "$0")/unicode_names.sh"

# E2E_ONLY="test_a test_b" runs just those checks (one part while working on it); the default
# runs them all.
checks=(test_dialog_endings test_missing_texture test_software_session test_model_formats
        test_every_sample_from_command_line test_opengl_session test_direct3d_session test_point_cloud_modes
        test_modes_missing_texture test_direct3d_recreation test_directdraw_refused test_soak_short
        test_model_texture run_comforts_checks test_long_frame_responsive run_window_shell_checks
        test_frame_size test_loading_in_background test_thumbnails test_unicode_names test_installer test_directdraw_desktop) # last: it moves the prefix's programs into a virtual desktop
for check in "${checks[@]}"; do
    if [ -z "${E2E_ONLY:-}" ] || [[ " $E2E_ONLY " == *" $check "* ]]; then
        "$check"
    fi
done
e2e_log "all end-to-end checks passed in $((SECONDS - start_time))s"
