# End-to-end cases of the software frame's size: sourced by run_e2e.sh after lib.sh, with $run,
# $MODEL, $MODEL_PATH, click_in, open_model and the mode dialog's positions defined there. The
# window is sized from inside Wine (korvex_probe), as no window manager runs; the client area is
# then compared pixel for pixel with korvex-render's frame of the client's size.

# Sizes the main window ID (its menu bar MENU rows high) with the probe (maximize, or resize W H) and waits until the probe
# reports a client area other than 640 x 480; then brings the X window, which holds the menu bar
# and the client area and which Wine does not resize by itself without a window manager, to the
# same place and size. Prints "WIDTH HEIGHT X Y" (the client's screen origin).
frame_size_apply() {
    local id=$1 menu=$2 geometry width=0 height=0 ox oy deadline=$((SECONDS + 10))
    shift 2
    while :; do
        geometry=$(wine "$PROBE_EXE" "$@" 2>/dev/null | tr -d '\r')
        read -r _ width height <<<"$(grep '^client' <<<"$geometry")"
        [ -n "$width" ] && [ "$width x $height" != "640 x 480" ] && break
        [ $SECONDS -lt $deadline ] || e2e_fail "client area still $width x $height after $*" frame-size
        sleep 0.2
    done
    read -r _ ox oy <<<"$(grep '^origin' <<<"$geometry")"
    xdotool windowmove "$id" "$ox" $((oy - menu)) windowsize "$id" "$width" $((height + menu))
    echo "$width $height $ox $oy"
}

test_frame_size() {
    local dialog main width height ox oy
    e2e_start_viewer "$run"
    dialog=$(e2e_wait_window '^Korvex3D$')
    click_in "$dialog" "${SOFTWARE_AT[@]}"
    e2e_press "$dialog" Return
    main=$(e2e_wait_window 'Korvex3D\(Software\)')
    open_model "$main" "$MODEL"
    e2e_expect_frame "$main" size-start "$MODEL_PATH" 4 0,0,0 0,0,-320 on
    local X Y WIDTH HEIGHT WINDOW SCREEN menu
    eval "$(xdotool getwindowgeometry --shell "$main")"
    menu=$((HEIGHT - CLIENT_HEIGHT)) # the menu bar's rows above the client area in the X window

    # Maximised: the frame is the whole client area, every method, pixel for pixel.
    read -r width height ox oy <<<"$(frame_size_apply "$main" "$menu" maximize)"
    (
        CLIENT_WIDTH=$width CLIENT_HEIGHT=$height E2E_CLIENT_ORIGIN="$ox $oy"
        for method in 4 0 2 6; do
            e2e_press "$main" "$method"
            e2e_expect_frame "$main" "maximized-$method" "$MODEL_PATH" "$method" 0,0,0 0,0,-320 on
        done
        # F12 saves the picture at the window's size, equal to the screen.
        rm -f "$run/data"/korvex-*.png
        e2e_press "$main" F12
        local deadline=$((SECONDS + 10))
        while [ ! -s "$run/data/korvex-0001.png" ] || ! identify "$run/data/korvex-0001.png" >/dev/null 2>&1; do
            [ $SECONDS -lt $deadline ] || e2e_fail "F12 wrote no korvex-0001.png" frame-size-save
            sleep 0.2
        done
        [ "$(identify -format '%wx%h' "$run/data/korvex-0001.png")" = "${width}x$height" ] ||
            e2e_fail "the saved picture is $(identify -format '%wx%h' "$run/data/korvex-0001.png"), not ${width}x$height" frame-size-save
        [ "$(compare -metric AE "$run/data/korvex-0001.png" "$E2E_WORK/shot-maximized-6.png" null: 2>&1 || true)" = 0 ] ||
            { cp "$run/data/korvex-0001.png" "$E2E_ARTIFACTS/"; e2e_fail "the saved picture differs from the screen" frame-size-save; }
        e2e_ok "maximised to $width x $height: the frame fills the client area; F12 saves it at that size"
    )

    # An odd size, smaller than the start-up one.
    read -r width height ox oy <<<"$(frame_size_apply "$main" "$menu" resize 333 201)"
    (
        CLIENT_WIDTH=$width CLIENT_HEIGHT=$height E2E_CLIENT_ORIGIN="$ox $oy"
        e2e_press "$main" 4
        e2e_expect_frame "$main" "resized-odd" "$MODEL_PATH" 4 0,0,0 0,0,-320 on
    )
    e2e_ok "resized to $width x $height: the frame follows"

    # Minimised (a 0 x 0 client): no frames, and the frame is kept for the restore.
    wine "$PROBE_EXE" minimize >/dev/null 2>&1
    e2e_wait_title "$main" '^Korvex3D  FPS:  0  $' 10 >/dev/null
    kill -0 "$VIEWER_PID" 2>/dev/null || e2e_fail "the viewer ended on minimising" frame-size-minimize
    wine "$PROBE_EXE" restore >/dev/null 2>&1
    xdotool windowmove "$main" "$ox" $((oy - menu)) windowsize "$main" "$width" $((height + menu))
    (
        CLIENT_WIDTH=$width CLIENT_HEIGHT=$height E2E_CLIENT_ORIGIN="$ox $oy"
        e2e_expect_frame "$main" "restored" "$MODEL_PATH" 4 0,0,0 0,0,-320 on
    )
    e2e_ok "minimised: no frames (FPS 0); restored at $width x $height with the same frame"

    e2e_press "$main" Escape
    e2e_expect_exit_zero frame-size-quit
}
