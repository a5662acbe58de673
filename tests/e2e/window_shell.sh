#!/usr/bin/env bash
# End-to-end checks of the window on today's screens: the empty window's hint and Ctrl+O, F11 and
# View > Full Screen and back, the middle and Shift+left pan, the View and Render settings kept
# across a restart, and the start-up client area at 200 % (LogPixels 192, in a scratch prefix).
# Sourced by run_e2e.sh after lib.sh; it can also run alone:
#   tests/e2e/window_shell.sh

SHELL_RUN=""

window_shell_setup() {
    [ -x "$E2E_WORK/drawn_count" ] || g++ -std=c++17 -O2 -ffp-contract=off -I"$E2E_ROOT" \
        "$E2E_ROOT/tests/e2e/drawn_count.cpp" "$E2E_ROOT/build/native/libkorvex_core.a" -o "$E2E_WORK/drawn_count"
    SHELL_RUN=$E2E_WORK/window-shell
    e2e_run_folder "$SHELL_RUN"
}

# Starts korvex.exe in SHELL_MODE (default software) from the run folder with the given further
# arguments.
window_shell_start() {
    VIEWER_RC=""
    (cd "$SHELL_RUN" && exec wine "$KORVEX_EXE" --mode "${SHELL_MODE:-software}" "$@") >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
}

# The main window's id, once it shows (the mode's own title, or the FPS title after a second).
window_shell_main() {
    e2e_wait_window '^(Korvex3D\(Software\)|OpenGL|Direct3d|Korvex3D  FPS: +[0-9]+  )$' 30
}

# The window rectangle and client size the probe reports: "L T R B W H". The main window is
# found by its class: "KV3D Class", or "OpenGL" in OpenGL mode.
window_shell_geometry() {
    local geometry
    if [ "${SHELL_MODE:-software}" = opengl ]; then
        geometry=$(wine "$PROBE_EXE" window OpenGL 2>/dev/null | tr -d '\r')
    else
        geometry=$(wine "$PROBE_EXE" window 2>/dev/null | tr -d '\r')
    fi
    echo "$(sed -n 's/^window //p' <<<"$geometry") $(sed -n 's/^client //p' <<<"$geometry")"
}

# Polls until the probe reports GEOMETRY ("L T R B W H").
window_shell_expect_geometry() {
    local expected=$1 label=$2 got deadline=$((SECONDS + 10))
    while :; do
        got=$(window_shell_geometry)
        [ "$got" = "$expected" ] && return 0
        [ $SECONDS -lt $deadline ] || e2e_fail "$label: window and client [$got], expected [$expected]" "$label"
        sleep 0.2
    done
}

# The settings file of the prefix's user.
window_shell_settings() {
    find "$WINEPREFIX/drive_c/users" -path '*/Korvex3D/korvex.ini' 2>/dev/null | head -1
}

# Polls until the settings file holds every key=value line given.
window_shell_expect_settings() {
    local label=$1 file line deadline=$((SECONDS + 10))
    shift
    while :; do
        file=$(window_shell_settings)
        local all=1
        for line in "$@"; do
            [ -n "$file" ] && tr -d '\r' <"$file" | grep -qx -- "$line" || all=0
        done
        [ $all = 1 ] && return 0
        [ $SECONDS -lt $deadline ] || e2e_fail "$label: the settings file lacks [$*]: $(cat "$file" 2>/dev/null)" "$label"
        sleep 0.2
    done
}

test_empty_window_hint() {
    window_shell_setup
    local main shot=$E2E_WORK/hint.png
    window_shell_start
    main=$(window_shell_main)
    e2e_wait_title "$main" '^Korvex3D  FPS:  0  $' 10 >/dev/null
    e2e_expect_empty_hint "$main" hint
    e2e_ok "no model: a black client area with the hint centred in it"

    e2e_press "$main" ctrl+o
    e2e_wait_window '^Open ASE$' >/dev/null
    xdotool type --delay 20 assimp_RotatingCube.ASE
    xdotool key Return
    e2e_wait_no_window '^Open ASE$'
    e2e_expect_frame "$main" hint-gone "$SHELL_RUN/data/assimp_RotatingCube.ASE" 4 0,0,0 0,0,-320 on
    e2e_ok "Ctrl+O opens the dialog; the opened model's frame has no trace of the hint"
    e2e_press "$main" Escape
    e2e_expect_exit_zero hint-quit
}

test_full_screen() {
    window_shell_setup
    local main before screen
    window_shell_start
    main=$(window_shell_main)
    before=$(window_shell_geometry)
    screen=$(wine "$PROBE_EXE" screen 2>/dev/null | tr -d '\r')
    read -r _ screenWidth screenHeight <<<"$screen"
    e2e_press "$main" F11
    window_shell_expect_geometry "0 0 $screenWidth $screenHeight $screenWidth $screenHeight" f11-on
    e2e_expect_empty_hint "$main" hint-full-screen "$screenWidth" "$screenHeight" "0 0"
    e2e_press "$main" F11
    window_shell_expect_geometry "$before" f11-off
    e2e_ok "F11: borderless over the whole ${screenWidth} x ${screenHeight} screen, hint centred; F11 again: [$before] as before"

    e2e_press "$main" alt+v
    xdotool key u
    window_shell_expect_geometry "0 0 $screenWidth $screenHeight $screenWidth $screenHeight" menu-full-screen
    e2e_press "$main" Escape
    window_shell_expect_geometry "$before" escape-full-screen
    kill -0 "$VIEWER_PID" 2>/dev/null || e2e_fail "Esc in full screen ended the program" escape-full-screen
    e2e_ok "View > Full Screen, then Esc: back to [$before], still running"
    # The menu is back on the window: its mnemonics work again.
    e2e_press "$main" alt+h
    xdotool key a
    e2e_wait_window '^About$' >/dev/null
    e2e_press "$(e2e_wait_window '^About$')" Return
    e2e_wait_no_window '^About$'
    e2e_press "$main" Escape
    e2e_expect_exit_zero full-screen-quit
    e2e_ok "the menu is back after full screen; a second Esc quits with exit code 0"

    local mode
    for mode in opengl direct3d; do
        SHELL_MODE=$mode window_shell_start
        main=$(window_shell_main)
        before=$(SHELL_MODE=$mode window_shell_geometry)
        e2e_press "$main" F11
        SHELL_MODE=$mode window_shell_expect_geometry "0 0 $screenWidth $screenHeight $screenWidth $screenHeight" "f11-$mode"
        e2e_press "$main" F11
        SHELL_MODE=$mode window_shell_expect_geometry "$before" "f11-$mode-off"
        e2e_press "$main" Escape
        e2e_expect_exit_zero "full-screen-$mode-quit"
        e2e_ok "$mode mode: F11 covers the screen, F11 again gives back [$before]"
    done
}

test_pan() {
    window_shell_setup
    local main model=$SHELL_RUN/data/assimp_RotatingCube.ASE
    window_shell_start "$model"
    main=$(window_shell_main)
    e2e_expect_frame "$main" pan-start "$model" 4 0,0,0 0,0,-320 on 20
    # At the start-up eye the model's centre is 320 deep at focal 320: one world unit per pixel,
    # so a drag of (+40, +24) puts the eye at (-40, +24).
    e2e_drag "$main" 2 300 240 340 264
    e2e_expect_frame "$main" middle-pan "$model" 4 0,0,0 -40,24,-320 on
    e2e_ok "a middle drag of (40, 24) pixels moves the picture with it (eye -40, 24)"
    xdotool keydown shift
    e2e_drag "$main" 1 340 264 310 254
    xdotool keyup shift
    e2e_expect_frame "$main" shift-pan "$model" 4 0,0,0 -10,14,-320 on
    e2e_ok "Shift + left drag pans as well, and does not turn the model"
    e2e_press "$main" Escape
    e2e_expect_exit_zero pan-quit
}

test_view_settings_remembered() {
    window_shell_setup
    local main
    window_shell_start
    main=$(window_shell_main)
    e2e_press "$main" alt+f Right
    xdotool key v                      # Render > Vertex Colours: on by default, now off
    window_shell_expect_settings vertex-colours 'vertexColors=0' 'clipNearPlane=0' 'pointSize=2'
    e2e_press "$main" alt+v
    xdotool key c                      # View > Clip at Near Plane
    window_shell_expect_settings clip 'vertexColors=0' 'clipNearPlane=1' 'pointSize=2'
    e2e_press "$main" alt+v
    xdotool key p 4                    # View > Point Size > 4
    window_shell_expect_settings point-size 'vertexColors=0' 'clipNearPlane=1' 'pointSize=4'
    e2e_press "$main" Escape
    e2e_expect_exit_zero settings-quit
    e2e_ok "Vertex Colours, Clip at Near Plane and Point Size 4 are written to the settings file"

    # Restarted: each toggle flips what was read, and the point size read is written back as read.
    window_shell_start
    main=$(window_shell_main)
    e2e_press "$main" alt+f Right
    xdotool key v
    window_shell_expect_settings vertex-colours-again 'vertexColors=1' 'clipNearPlane=1' 'pointSize=4'
    e2e_press "$main" alt+v
    xdotool key c
    window_shell_expect_settings clip-again 'vertexColors=1' 'clipNearPlane=0' 'pointSize=4'
    e2e_press "$main" Escape
    e2e_expect_exit_zero settings-quit-again
    e2e_ok "after a restart the three settings are the ones kept: toggles flip them back, point size stays 4"
}

# LogPixels 192 in a scratch prefix, in a 2048 x 1536 Wine virtual desktop (a plain 1024 x 768
# screen cannot hold the window): the client area is 1280 x 960.
test_dpi_200_percent() {
    window_shell_setup
    local savedPrefix=$WINEPREFIX main geometry clientWidth clientHeight
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    export WINEPREFIX=$E2E_WORK/prefix-dpi
    mkdir -p "$WINEPREFIX"
    wineserver -p
    timeout 180 wineboot -i >"$E2E_WORK/wineboot-dpi.log" 2>&1 || e2e_fail "wineboot failed" wineboot-dpi
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
        /t REG_DWORD /d 192 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v KorvexDpi /d 2048x1536 /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d KorvexDpi /f >/dev/null 2>&1
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    wineserver -p
    window_shell_start
    main=$(window_shell_main)
    local deadline=$((SECONDS + 20))
    while :; do
        geometry=$(window_shell_geometry)
        read -r _ _ _ _ clientWidth clientHeight <<<"$geometry"
        [ "$clientWidth x $clientHeight" = "1280 x 960" ] && break
        [ $SECONDS -lt $deadline ] || e2e_fail "at LogPixels 192 the window and client are [$geometry], expected a 1280 x 960 client" dpi-200
        sleep 0.2
    done
    e2e_ok "LogPixels 192: the start-up client area is 1280 x 960 (window and client: $geometry)"
    e2e_press "$main" Escape
    e2e_expect_exit_zero dpi-quit
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    export WINEPREFIX=$savedPrefix
    wineserver -p
}

run_window_shell_checks() {
    test_empty_window_hint
    test_full_screen
    test_pan
    test_view_settings_remembered
    test_dpi_200_percent
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    source "$(dirname "$0")/lib.sh"
    e2e_start
    for check in ${E2E_ONLY:-run_window_shell_checks}; do
        "$check"
    done
    e2e_log "window checks passed"
fi
