# End-to-end cases of the OpenGL, Direct3D and DirectDraw modes (meshes and point clouds); sourced by run_e2e.sh after
# lib.sh, with $run, $MODEL, $MODEL_PATH, click_in, open_model and toggle_fog defined there.
# The hardware-style modes cannot match the software picture pixel for pixel, so their pictures
# are compared by silhouette: the model's pixels (everything that is not the blue background)
# against korvex-render's flat-shaded picture of the same view, by intersection over union.

DIRECTDRAW_CHECK_EXE=$E2E_ROOT/build/windows/shell/directdraw_check.exe
DIRECT3D_CHECK_EXE=$E2E_ROOT/build/windows/shell/direct3d_check.exe
DIRECT3D_AT=(70 96)
# OpenGL projects with a 75-degree vertical field of view over 480 pixels: focal length
# 240 / tan(37.5 degrees) = 312.77 pixels against the software path's 320, so its picture is
# the software one scaled about the centre (320, 240) by this ratio.
OPENGL_FOCAL_RATIO=0.97742
SILHOUETTE_MIN_IOU=0.9

# Black-and-white mask of IMAGE: white where it is not the background blue.
silhouette_mask() {
    convert "$1" -fuzz 3% -fill black -opaque 'rgb(0,0,255)' -fill white +opaque black -colorspace gray "$2"
}

# Intersection over union of the model pixels of SHOT and of korvex-render's flat picture of
# MODEL at ROT and EYE in a frame of SIZE (W x H, default the 640 x 480 client), moved by the
# ImageMagick SRT distortion DISTORT. Prints it.
silhouette_iou() {
    local shot=$1 model=$2 rot=$3 eye=$4 distort=$5 name=$6 size=${7:-640x480}
    local reference=$E2E_WORK/reference-$name.png
    "$KORVEX_RENDER" "$model" -o "$reference" --method 1 --texture "$E2E_TEXTURE" --rot "$rot" --eye "$eye" \
        --fog off --size "$size" || e2e_fail "korvex-render failed for $model" "$name"
    silhouette_mask "$shot" "$E2E_WORK/shot-mask-$name.png"
    silhouette_mask "$reference" "$E2E_WORK/reference-mask-$name.png"
    convert "$E2E_WORK/reference-mask-$name.png" -virtual-pixel black -define "distort:viewport=$size+0+0" \
        -distort SRT "$distort" -threshold 50% "$E2E_WORK/reference-mask-$name.png"
    local both either
    both=$(convert "$E2E_WORK/shot-mask-$name.png" "$E2E_WORK/reference-mask-$name.png" -compose multiply \
        -composite -format '%[fx:mean*w*h]' info:)
    either=$(convert "$E2E_WORK/shot-mask-$name.png" "$E2E_WORK/reference-mask-$name.png" -compose lighten \
        -composite -format '%[fx:mean*w*h]' info:)
    awk -v both="$both" -v either="$either" 'BEGIN { printf "%.4f\n", (either > 0 ? both / either : 0) }'
}

# Polls the client area of window ID until the model's silhouette overlaps the expected one, the
# reference scaled by SCALE about the view's centre, with an IoU of at least 0.9.
expect_silhouette() {
    local id=$1 name=$2 rot=$3 eye=$4 scale=$5 seconds=${6:-10}
    poll_silhouette "$name" "$rot" "$eye" "320,240 $scale 0" 640x480 "$seconds" e2e_client_shot "$id"
}

# Polls SHOOTER ARGS... OUT (a command writing the screenshot OUT) until the model's silhouette in
# it overlaps the reference moved by DISTORT onto SIZE with an IoU of at least 0.9.
poll_silhouette() {
    local name=$1 rot=$2 eye=$3 distort=$4 size=$5 seconds=$6
    shift 6
    local shot=$E2E_WORK/shot-$name.png iou deadline=$((SECONDS + seconds))
    while :; do
        "$@" "$shot"
        iou=$(silhouette_iou "$shot" "$MODEL_PATH" "$rot" "$eye" "$distort" "$name" "$size")
        if awk -v iou="$iou" -v least="$SILHOUETTE_MIN_IOU" 'BEGIN { exit !(iou >= least) }'; then
            e2e_ok "$name: silhouette IoU $iou"
            return 0
        fi
        if [ $SECONDS -ge $deadline ]; then
            cp "$shot" "$E2E_ARTIFACTS/$name-actual.png"
            cp "$E2E_WORK/shot-mask-$name.png" "$E2E_WORK/reference-mask-$name.png" "$E2E_ARTIFACTS/" 2>/dev/null || true
            e2e_fail "$name: silhouette IoU $iou is below $SILHOUETTE_MIN_IOU" "$name"
        fi
        sleep 0.2
    done
}

# Screenshot of the rectangle "X Y W H" of the screen into OUT.
screen_shot() {
    local x=$1 y=$2 w=$3 h=$4
    import -display "$DISPLAY" -window root -crop "${w}x${h}+${x}+${y}" +repage "$5"
}

# Number of distinct colours inside the model's silhouette in IMAGE.
model_colour_count() {
    convert "$1" -fill black -fuzz 3% -opaque 'rgb(0,0,255)' -format '%k' info:
}

# Starts the viewer in the mode whose radio button sits at X Y of the dialog.
start_mode() {
    local dialog
    e2e_start_viewer "$1"
    dialog=$(e2e_wait_window '^Korvex3D$')
    click_in "$dialog" "$2" "$3"
    e2e_press "$dialog" Return
}

# One session of a hardware-style mode: WINDOW_TITLE, the dialog position, the focal SCALE of
# its projection, whether its About box lists the OpenGL strings, and its window CLASS with the
# class style expected of it.
mode_session() {
    local title=$1 x=$2 y=$3 scale=$4 gl_strings=$5 class=$6 style=$7 tag main
    tag=$(tr -cd 'a-z0-9' <<<"${title,,}")
    start_mode "$run" "$x" "$y"
    # The first FPS title replaces the window's own after a second, which a loaded machine can
    # take to show the window at all: either title is the window's.
    main=$(e2e_wait_window "^($title|Korvex3D  FPS: +[0-9]+  )\$" 30)
    local styled
    styled=$(wine "$PROBE_EXE" class "$class" 2>/dev/null | tr -d '\r')
    [ "$styled" = "style $style" ] || e2e_fail "$title: class $class has [$styled], expected style $style (own DC)" "$tag-class"
    e2e_ok "$title: class \"$class\" style $style (the kept DC is the window's own)"
    e2e_wait_title "$main" '^Korvex3D  FPS:  0  $' 5 >/dev/null
    e2e_expect_empty_hint "$main" "$tag-before"
    e2e_wait_title "$main" '^Korvex3D  FPS:  0  $' 5 >/dev/null
    e2e_ok "$title: window opens, black but for the hint, FPS 0 before a model"

    open_model "$main" "$MODEL"
    # A device's first frame can take seconds on a loaded machine; later ones follow at once.
    expect_silhouette "$main" "$tag-opened" 0,0,0 0,0,-320 "$scale" 30
    e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 5 >/dev/null
    local shot=$E2E_WORK/shot-$tag-opened.png colours
    colours=$(model_colour_count "$shot")
    [ "$colours" -ge 64 ] || e2e_fail "$title: only $colours colours on the model: not textured and lit" "$tag-textured"
    e2e_ok "$title: model drawn textured and lit ($colours colours), FPS above 0"

    toggle_fog "$main"
    local changed deadline=$((SECONDS + 5))
    while :; do
        e2e_client_shot "$main" "$E2E_WORK/$tag-fog-off.png"
        changed=$(compare -metric AE -fuzz 2% "$shot" "$E2E_WORK/$tag-fog-off.png" null: 2>&1 || true)
        [ "${changed%% *}" -gt 500 ] 2>/dev/null && break
        [ $SECONDS -lt $deadline ] ||
            { cp "$E2E_WORK/$tag-fog-off.png" "$E2E_ARTIFACTS/"; e2e_fail "$title: fog off changes only ${changed} pixels" "$tag-fog"; }
        sleep 0.1
    done
    toggle_fog "$main"
    e2e_ok "$title: Render > Fog changes the picture ($changed pixels)"

    e2e_press "$main" Left Left Up
    expect_silhouette "$main" "$tag-arrows" 0,0,0 -10,5,-320 "$scale"
    e2e_press "$main" Right Right Down
    e2e_drag "$main" 1 300 240 330 250
    expect_silhouette "$main" "$tag-left-drag" 10,30,0 0,0,-320 "$scale"
    e2e_drag "$main" 3 300 240 300 180
    expect_silhouette "$main" "$tag-right-drag" 10,30,0 0,0,-300 "$scale"

    e2e_press "$main" alt+h
    xdotool key a
    local box
    box=$(e2e_wait_window '^About$')
    local about
    about=$(e2e_window_texts About)
    if [ "$gl_strings" = yes ]; then
        for line in 'Mode: OpenGL' 'Vendor: ' 'Renderer: ' 'Version: ' 'Extensions: '; do
            grep -q "$line" <<<"$about" || e2e_fail "About box lacks '$line': $about" "$tag-about"
        done
        # Mesa's extension list is far longer than the box's 1024 bytes: the text is cut to fit.
        local bytes
        bytes=$(sed '/^OK$/d' <<<"$about" | head -c -1 | wc -c)
        [ "$bytes" -ge 1000 ] && [ "$bytes" -le 1023 ] ||
            e2e_fail "About text of $bytes bytes: not cut at its 1024-byte buffer" "$tag-about"
    else
        grep -q "Mode: Direct3D" <<<"$about" || e2e_fail "About box lacks the mode line: $about" "$tag-about"
        grep -q 'Vendor: ' <<<"$about" && e2e_fail "About box lists OpenGL strings outside OpenGL mode" "$tag-about"
    fi
    e2e_press "$box" Return
    e2e_wait_no_window '^About$'
    e2e_ok "$title: About box ($gl_strings GL strings)"

    # Resizing: the picture must follow the larger client area as the software frame of that size
    # does (the same vertical field of view, more to the sides when wider), centred in it (OpenGL's
    # viewport is one pixel wider and taller than the client area), while the mode keeps drawing.
    # Far wider than 4:3 (and inside the 1024-pixel screen, which the Direct3D mode needs), so a
    # picture stretched to the window would not pass.
    xdotool windowsize "$main" 820 440
    local geometry width=0 height=0 ox oy deadline=$((SECONDS + 10))
    while :; do
        geometry=$(wine "$PROBE_EXE" window "$class" 2>/dev/null | tr -d '\r')
        read -r _ width height <<<"$(grep '^client' <<<"$geometry")"
        [ "$width" = 820 ] && break
        [ $SECONDS -lt $deadline ] || e2e_fail "$title: client area $width x $height after resizing" "$tag-resize"
        sleep 0.2
    done
    read -r _ ox oy <<<"$(grep '^origin' <<<"$geometry")"
    local distort
    if [ "$gl_strings" = yes ]; then
        distort=$(awk -v w="$width" -v h="$height" -v f="$scale" \
            'BEGIN { printf "%.1f,%.1f %.5f,%.5f 0 %.1f,%.1f", w / 2, h / 2, f * (w + 1) / w, f * (h + 1) / h, (w + 1) / 2, h - (h + 1) / 2 }')
    else
        distort=$(awk -v w="$width" -v h="$height" 'BEGIN { printf "%.1f,%.1f 1 0", w / 2, h / 2 }')
    fi
    poll_silhouette "$tag-resized" 10,30,0 0,0,-300 "$distort" "${width}x$height" 10 screen_shot "$ox" "$oy" "$width" "$height"
    kill -0 "$VIEWER_PID" 2>/dev/null || e2e_fail "$title: the viewer ended on resizing" "$tag-resize"
    e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 5 >/dev/null
    e2e_ok "$title: resized to $width x $height, the model follows the viewport and frames continue"

    e2e_press "$main" Escape
    e2e_expect_exit_zero "$tag-quit"
    e2e_ok "$title: Esc ends the program with exit code 0"
}

test_opengl_session() {
    mode_session OpenGL "${OPENGL_AT[@]}" "$OPENGL_FOCAL_RATIO" yes OpenGL 0x00000020
}

test_direct3d_session() {
    mode_session Direct3d "${DIRECT3D_AT[@]}" 1 no "KV3D Class" 0x00000023
}

# A point cloud in the OpenGL and Direct3D modes: its squares give the software frame's silhouette
# (a cloud dense enough to fill its disc, so a pixel's shift between the modes' pixel centres
# does not count), and the title counts the points drawn beside the total.
test_point_cloud_modes() {
    local cloud=$run/data/cloud.ply mode x y scale tag main
    [ -s "$cloud" ] || python3 "$E2E_ROOT/scripts/make_point_cloud.py" 200000 "$cloud"
    local MODEL_PATH=$cloud # the reference silhouette_iou renders
    for mode in OpenGL Direct3d; do
        if [ "$mode" = OpenGL ]; then
            x=${OPENGL_AT[0]} y=${OPENGL_AT[1]} scale=$OPENGL_FOCAL_RATIO
        else
            x=${DIRECT3D_AT[0]} y=${DIRECT3D_AT[1]} scale=1
        fi
        tag=points-$(tr -cd 'a-z0-9' <<<"${mode,,}")
        start_mode "$run" "$x" "$y"
        main=$(e2e_wait_window "^($mode|Korvex3D  FPS: +[0-9]+  )\$" 30)
        open_model "$main" cloud.ply
        expect_silhouette "$main" "$tag" 0,0,0 0,0,-320 "$scale" 30
        e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  Points: 200000 / 200000  $' 10 >/dev/null
        e2e_ok "$mode: a point cloud has the software frame's silhouette; the title reads Points: 200000 / 200000"
        e2e_press "$main" Escape
        e2e_expect_exit_zero "$tag-quit"
    done
}

# Without check.bmp: OpenGL shows the texture box over its window, then its own "OpenGL" box;
# Direct3D fails in its state set-up and shows "Direct3D". Both end with exit code 0.
test_modes_missing_texture() {
    local bare=$E2E_WORK/bare-modes
    e2e_run_folder "$bare" no-texture

    start_mode "$bare" "${OPENGL_AT[@]}"
    local box
    box=$(e2e_wait_window '^Error$')
    e2e_window_texts Error | grep -qx 'Cannot find Texture check.bmp' ||
        e2e_fail "OpenGL: the box does not say 'Cannot find Texture check.bmp'" gl-no-texture
    e2e_press "$box" Return
    e2e_wait_window '^Error$' >/dev/null
    local deadline=$((SECONDS + 10))
    until e2e_window_texts Error | grep -qx 'OpenGL'; do
        [ $SECONDS -lt $deadline ] || e2e_fail "OpenGL: no second box saying 'OpenGL'" gl-no-texture
        sleep 0.2
    done
    e2e_press "$(e2e_wait_window '^Error$')" Return
    e2e_expect_exit_zero gl-no-texture
    e2e_ok "OpenGL without check.bmp: texture box, then \"OpenGL\", exit code 0"

    start_mode "$bare" "${DIRECT3D_AT[@]}"
    box=$(e2e_wait_window '^Error$')
    e2e_window_texts Error | grep -qx 'Direct3D' || e2e_fail "Direct3D: the box does not say 'Direct3D'" d3d-no-texture
    e2e_press "$box" Return
    e2e_expect_exit_zero d3d-no-texture
    e2e_ok "Direct3D without check.bmp: box \"Direct3D\", exit code 0"
}

# The DirectDraw display object on plain Xvfb, which refuses 800 x 600 x 16: the test program's
# start-ups without and with a window, and the viewer's DirectDraw mode, reached by sending the
# dialog the click its disabled button cannot take. Each failure says why and releases the object.
test_directdraw_refused() {
    local report
    report=$(cd "$run" && wine "$DIRECTDRAW_CHECK_EXE" setup 2>/dev/null | tr -d '\r')
    grep -qx 'release before start-up: absent' <<<"$report" || e2e_fail "release with nothing made: $report" ddraw
    grep -Eqx 'setup: 0x8[0-9A-F]{7}, object present' <<<"$report" || e2e_fail "Xvfb took the display mode: $report" ddraw
    grep -qx 'box: DirectDraw Error | Set display Mode Failed! | .*' <<<"$report" ||
        e2e_fail "refused display mode without its message: $report" ddraw
    grep -qx 'release: absent' <<<"$report" && grep -qx 'release again: absent' <<<"$report" ||
        e2e_fail "DirectDraw object not released exactly once: $report" ddraw
    e2e_ok "DirectDraw: a refused display mode says \"Set display Mode Failed!\"; released once"

    report=$(cd "$run" && wine "$DIRECTDRAW_CHECK_EXE" nowindow 2>/dev/null | tr -d '\r')
    grep -qx 'box: DirectDraw Error | Set Cooperative Level Failed! | .*' <<<"$report" ||
        e2e_fail "no window: expected 'Set Cooperative Level Failed!': $report" ddraw-nowindow
    grep -qx 'release again: absent' <<<"$report" || e2e_fail "no window: object left behind: $report" ddraw-nowindow
    e2e_ok "DirectDraw: a refused cooperative level says \"Set Cooperative Level Failed!\" and releases"

    e2e_start_viewer "$run"
    e2e_wait_window '^Korvex3D$' >/dev/null
    (cd "$run" && wine "$DIRECTDRAW_CHECK_EXE" pick >/dev/null 2>&1) || e2e_fail "could not pick DirectDraw mode" ddraw-mode
    local box
    box=$(e2e_wait_window '^DirectDraw Error$')
    e2e_window_texts 'DirectDraw Error' | grep -qx 'Set display Mode Failed!' ||
        e2e_fail "DirectDraw mode failed without its message" ddraw-mode
    e2e_press "$box" Return
    e2e_expect_exit_zero ddraw-mode
    e2e_ok "DirectDraw mode on Xvfb: the display refused, its box, exit code 0"
}

DIRECTDRAW_DESKTOP=KorvexDirectDraw

# Runs every later Wine program of the prefix in a 1024 x 768 Wine virtual desktop, which takes
# display-mode changes; "off" goes back to the plain display for programs started afterwards.
use_virtual_desktop() {
    if [ "$1" = on ]; then
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$DIRECTDRAW_DESKTOP" /d 1024x768 /f >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d "$DIRECTDRAW_DESKTOP" /f >/dev/null 2>&1
    else
        wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1
    fi
}

screen_size() {
    wine "$PROBE_EXE" screen 2>/dev/null | tr -d '\r'
}

# The whole DirectDraw mode where it can succeed: a virtual desktop. The display switches to
# 800 x 600, a model opened through the dialog is drawn exactly as the software frame (this mode
# reads no texture), Esc ends with exit code 0 and the desktop is 1024 x 768 again.
test_directdraw_desktop() {
    # A prefix of its own: nothing the earlier checks left in theirs (settings, a desktop, a
    # display setting) decides whether the mode can be taken.
    timeout 20 wineserver -k 2>/dev/null || true
    timeout 20 wineserver -w 2>/dev/null || true
    export WINEPREFIX=$E2E_WORK/prefix-desktop
    mkdir -p "$WINEPREFIX"
    wineserver -p
    timeout 180 wineboot -i >"$E2E_WORK/wineboot-desktop.log" 2>&1 || e2e_fail "wineboot failed" wineboot-desktop
    use_virtual_desktop on
    local report
    report=$(cd "$run" && wine "$DIRECTDRAW_CHECK_EXE" setup 2>/dev/null | tr -d '\r')
    grep -qx 'setup: 0x00000000, object present' <<<"$report" || e2e_fail "virtual desktop: start-up failed: $report" ddraw-desktop
    grep -q '^box:' <<<"$report" && e2e_fail "virtual desktop: a box on a successful start-up: $report" ddraw-desktop
    grep -qx 'release: absent' <<<"$report" && grep -qx 'release again: absent' <<<"$report" ||
        e2e_fail "virtual desktop: object not released exactly once: $report" ddraw-desktop
    e2e_ok "DirectDraw in a virtual desktop: exclusive 800 x 600 x 16 taken, no box, released once"

    [ "$(screen_size)" = "screen 1024 768" ] || e2e_fail "virtual desktop is $(screen_size) before the mode" ddraw-desktop
    e2e_start_viewer "$run"
    e2e_wait_window '^Korvex3D$' >/dev/null
    (cd "$run" && wine "$DIRECTDRAW_CHECK_EXE" pick >/dev/null 2>&1) || e2e_fail "could not pick DirectDraw mode" ddraw-desktop
    local main deadline=$((SECONDS + 45))
    main=$(e2e_wait_window '^Korvex3D(\(DirectDraw\)|  FPS)')
    until [ "$(screen_size)" = "screen 800 600" ]; do
        e2e_window_exists '^DirectDraw Error$' && e2e_fail "virtual desktop: the mode failed: $(e2e_window_texts 'DirectDraw Error')" ddraw-desktop
        [ $SECONDS -lt $deadline ] || e2e_fail "the display did not switch to 800 x 600: $(screen_size)" ddraw-desktop
        sleep 0.2
    done
    e2e_ok "DirectDraw mode: the display switched to 800 x 600"

    open_model "$main" "$MODEL"
    local geometry
    geometry=$(wine "$PROBE_EXE" window 2>/dev/null | tr -d '\r')
    E2E_CLIENT_ORIGIN=$(sed -n 's/^origin //p' <<<"$geometry")
    E2E_RENDER_TEXTURE=none e2e_expect_frame "$main" ddraw-opened "$MODEL_PATH" 4 0,0,0 0,0,-320 on
    E2E_CLIENT_ORIGIN=""
    e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 5 >/dev/null
    e2e_ok "DirectDraw mode: the opened model equals the software frame, FPS above 0"

    e2e_press "$main" Escape
    e2e_expect_exit_zero ddraw-desktop-quit
    deadline=$((SECONDS + 10))
    until [ "$(screen_size)" = "screen 1024 768" ]; do
        [ $SECONDS -lt $deadline ] || e2e_fail "the display mode was not restored: $(screen_size)" ddraw-desktop-restore
        sleep 0.2
    done
    use_virtual_desktop off
    e2e_ok "DirectDraw mode: Esc ends with exit code 0 and the display is 1024 x 768 again"
}

# The Direct3D back end's re-creation, through its test program over the real back end: the
# texture comes from the folder it was first read from and the view stays; a re-creation that
# cannot complete shows one "D3DX Error" box and ends the frames with the quit message; the
# recovery's wait keeps handling messages and gives way to a close request.
test_direct3d_recreation() {
    local folder=$E2E_WORK/d3d-recreate report
    e2e_run_folder "$folder"
    mkdir -p "$folder/elsewhere"
    report=$(cd "$folder" && wine "$DIRECT3D_CHECK_EXE" recreate "data\\$MODEL" elsewhere 2>/dev/null | tr -d '\r')
    for line in 'start: 0x00000000' 'recreate: 0x00000000' 'view: 10 30 -300' 'frame after: 0x00000000' 'boxes: 0'; do
        grep -qx "$line" <<<"$report" || e2e_fail "Direct3D re-creation: no '$line' in: $report" d3d-recreate
    done
    e2e_ok "Direct3D re-creation from another folder: texture found, view kept, frames go on"

    report=$(cd "$folder" && wine "$DIRECT3D_CHECK_EXE" broken "data\\$MODEL" elsewhere 2>/dev/null | tr -d '\r')
    for line in 'recreate: 0x88770BC1' 'box: D3DX Error | D3DXERR_TEXTUREFILENOTFOUND' 'loop: quit after 1 frames' 'boxes: 1'; do
        grep -qx "$line" <<<"$report" || e2e_fail "Direct3D failed re-creation: no '$line' in: $report" d3d-broken
    done
    e2e_ok "Direct3D re-creation that cannot complete: one \"D3DX Error\" box, frames stop, quit"

    report=$(wine "$DIRECT3D_CHECK_EXE" wait 2>/dev/null | tr -d '\r')
    for line in 'wait: 1, handled 1, full' 'wait on close: 0, early' 'quit again: yes'; do
        grep -qx "$line" <<<"$report" || e2e_fail "Direct3D recovery wait: no '$line' in: $report" d3d-wait
    done
    e2e_ok "Direct3D recovery wait: messages handled meanwhile, a close request ends it at once"
}
