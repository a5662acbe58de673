# End-to-end cases of the OpenGL, Direct3D and DirectDraw modes; sourced by run_e2e.sh after
# lib.sh, with $run, $MODEL, $MODEL_PATH, click_in, open_model and toggle_fog defined there.
# The hardware-style modes cannot match the software picture pixel for pixel, so their pictures
# are compared by silhouette: the model's pixels (everything that is not the blue background)
# against korvex-render's flat-shaded picture of the same view, by intersection over union.

DIRECTDRAW_CHECK_EXE=$E2E_ROOT/build/windows/shell/directdraw_check.exe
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
# MODEL at ROT and EYE, the latter scaled by SCALE about the view's centre. Prints it.
silhouette_iou() {
    local shot=$1 model=$2 rot=$3 eye=$4 scale=$5 name=$6
    local reference=$E2E_WORK/reference-$name.png
    "$KORVEX_RENDER" "$model" -o "$reference" --method 1 --texture "$E2E_TEXTURE" --rot "$rot" --eye "$eye" \
        --fog off || e2e_fail "korvex-render failed for $model" "$name"
    silhouette_mask "$shot" "$E2E_WORK/shot-mask-$name.png"
    silhouette_mask "$reference" "$E2E_WORK/reference-mask-$name.png"
    convert "$E2E_WORK/reference-mask-$name.png" -virtual-pixel black -distort SRT "320,240 $scale 0" \
        -threshold 50% "$E2E_WORK/reference-mask-$name.png"
    local both either
    both=$(convert "$E2E_WORK/shot-mask-$name.png" "$E2E_WORK/reference-mask-$name.png" -compose multiply \
        -composite -format '%[fx:mean*w*h]' info:)
    either=$(convert "$E2E_WORK/shot-mask-$name.png" "$E2E_WORK/reference-mask-$name.png" -compose lighten \
        -composite -format '%[fx:mean*w*h]' info:)
    awk -v both="$both" -v either="$either" 'BEGIN { printf "%.4f\n", (either > 0 ? both / either : 0) }'
}

# Polls the client area of window ID until the model's silhouette overlaps the expected one with
# an IoU of at least 0.9.
expect_silhouette() {
    local id=$1 name=$2 rot=$3 eye=$4 scale=$5 seconds=${6:-10} shot=$E2E_WORK/shot-$2.png iou
    local deadline=$((SECONDS + seconds))
    while :; do
        e2e_client_shot "$id" "$shot"
        iou=$(silhouette_iou "$shot" "$MODEL_PATH" "$rot" "$eye" "$scale" "$name")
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

# Number of distinct colours inside the model's silhouette in IMAGE.
model_colour_count() {
    convert "$1" -fill black -fuzz 3% -opaque 'rgb(0,0,255)' -format '%k' info:
}

pixel_at() { # image, x, y: "r,g,b"
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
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
# its projection, and whether its About box lists the OpenGL strings.
mode_session() {
    local title=$1 x=$2 y=$3 scale=$4 gl_strings=$5 tag main
    tag=$(tr -cd 'a-z0-9' <<<"${title,,}")
    start_mode "$run" "$x" "$y"
    main=$(e2e_wait_window "^$title\$")
    e2e_wait_title "$main" '^Korvex3D  FPS:  0  $' 5 >/dev/null
    e2e_client_shot "$main" "$E2E_WORK/$tag-before.png"
    [ "$(convert "$E2E_WORK/$tag-before.png" -format '%k %[fx:maxima.r+maxima.g+maxima.b]' info:)" = "1 0" ] ||
        { cp "$E2E_WORK/$tag-before.png" "$E2E_ARTIFACTS/"; e2e_fail "$title: client area drawn before a model" "$tag-before"; }
    e2e_wait_title "$main" '^Korvex3D  FPS:  0  $' 5 >/dev/null
    e2e_ok "$title: window opens, nothing drawn and FPS 0 before a model"

    open_model "$main" "$MODEL"
    expect_silhouette "$main" "$tag-opened" 0,0,0 0,0,-320 "$scale"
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

    # Resizing: the picture must follow the larger client area (blue clear colour down to its
    # bottom-right corner) and the mode must keep drawing.
    # The window keeps its top-left corner, so the client origin measured now stays valid.
    local origin ox oy
    origin=$(e2e_client_origin "$main")
    ox=${origin% *}
    oy=${origin#* }
    xdotool windowsize "$main" 800 600
    local corner
    deadline=$((SECONDS + 10))
    while :; do
        import -display "$DISPLAY" -window root "$E2E_WORK/$tag-resized.png"
        corner=$(pixel_at "$E2E_WORK/$tag-resized.png" $((ox + 780)) $((oy + 560)))
        [ "$corner" = "0,0,255" ] && break
        [ $SECONDS -lt $deadline ] || { cp "$E2E_WORK/$tag-resized.png" "$E2E_ARTIFACTS/"; e2e_fail "$title: after resizing the corner is $corner, not the clear colour" "$tag-resize"; }
        sleep 0.2
    done
    kill -0 "$VIEWER_PID" 2>/dev/null || e2e_fail "$title: the viewer ended on resizing" "$tag-resize"
    e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 5 >/dev/null
    e2e_ok "$title: resized to 800 x 600, the picture follows and frames continue"

    e2e_press "$main" Escape
    e2e_expect_exit_zero "$tag-quit"
    e2e_ok "$title: Esc ends the program with exit code 0"
}

test_opengl_session() {
    mode_session OpenGL "${OPENGL_AT[@]}" "$OPENGL_FOCAL_RATIO" yes
}

test_direct3d_session() {
    mode_session Direct3d "${DIRECT3D_AT[@]}" 1 no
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

# The DirectDraw display object through the test program, and the DirectDraw mode of the real
# viewer, reached by sending the dialog the click its disabled button cannot take.
test_directdraw() {
    local report
    report=$(cd "$run" && wine "$DIRECTDRAW_CHECK_EXE" setup 2>/dev/null | tr -d '\r')
    grep -qx 'release before start-up: absent' <<<"$report" || e2e_fail "release with nothing made: $report" ddraw
    if grep -q '^setup: 0x00000000' <<<"$report"; then
        grep -q '^box:' <<<"$report" && e2e_fail "a box on a successful start-up: $report" ddraw
        e2e_ok "DirectDraw: exclusive 800 x 600 x 16 taken"
    else
        grep -Eqx 'box: DirectDraw Error \| (Set display Mode Failed!|Set Cooperative Level Failed!) \| .*' <<<"$report" ||
            e2e_fail "DirectDraw start-up failed without its message: $report" ddraw
        e2e_ok "DirectDraw: start-up failure reported as \"$(sed -n 's/^box: DirectDraw Error | \(.*\) | .*/\1/p' <<<"$report")\""
    fi
    grep -qx 'release: absent' <<<"$report" && grep -qx 'release again: absent' <<<"$report" ||
        e2e_fail "DirectDraw object not released exactly once: $report" ddraw
    e2e_ok "DirectDraw: released once, a second release does nothing"

    report=$(cd "$run" && wine "$DIRECTDRAW_CHECK_EXE" nowindow 2>/dev/null | tr -d '\r')
    grep -qx 'box: DirectDraw Error | Set Cooperative Level Failed! | .*' <<<"$report" ||
        e2e_fail "no window: expected 'Set Cooperative Level Failed!': $report" ddraw-nowindow
    grep -qx 'release again: absent' <<<"$report" || e2e_fail "no window: object left behind: $report" ddraw-nowindow
    e2e_ok "DirectDraw: a refused cooperative level says \"Set Cooperative Level Failed!\" and releases"

    e2e_start_viewer "$run"
    e2e_wait_window '^Korvex3D$' >/dev/null
    (cd "$run" && wine "$DIRECTDRAW_CHECK_EXE" pick >/dev/null 2>&1) || e2e_fail "could not pick DirectDraw mode" ddraw-mode
    local deadline=$((SECONDS + 20))
    while :; do
        if e2e_window_exists '^DirectDraw Error$'; then
            e2e_window_texts 'DirectDraw Error' | grep -Eqx 'Set display Mode Failed!|Set Cooperative Level Failed!' ||
                e2e_fail "DirectDraw mode failed without its message" ddraw-mode
            e2e_press "$(e2e_wait_window '^DirectDraw Error$')" Return
            e2e_expect_exit_zero ddraw-mode
            e2e_ok "DirectDraw mode: the display refused, its box, exit code 0"
            return 0
        fi
        # The box follows the window's creation at once; only after a while without one has
        # the start-up succeeded.
        if [ $SECONDS -ge $((deadline - 12)) ] && e2e_window_exists '^Korvex3D(\(DirectDraw\)|  FPS)'; then
            local main
            main=$(e2e_wait_window '^Korvex3D(\(DirectDraw\)|  FPS)')
            open_model "$main" "$MODEL"
            e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 10 >/dev/null
            e2e_press "$main" Escape
            e2e_expect_exit_zero ddraw-mode
            e2e_ok "DirectDraw mode: draws a model and ends with exit code 0"
            return 0
        fi
        [ $SECONDS -lt $deadline ] || e2e_fail "DirectDraw mode: neither its window nor its error box" ddraw-mode
        sleep 0.2
    done
}
