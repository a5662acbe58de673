# End-to-end cases of Render > Model Texture; sourced by run_e2e.sh after lib.sh and
# display_modes.sh, with $run, click_in, open_model, toggle_fog and start_mode defined.
# The model is tests/fixtures/textured_quad.ase, a square whose *BITMAP names
# "C:\maps\korvex_quadrants.png": the viewer finds the picture beside the model. Software frames
# are compared pixel for pixel with korvex-render given the same picture as a 24-bit bitmap (both
# enlarge the 64 x 64 picture by nearest neighbour); OpenGL and Direct3D by the colour of each
# quarter of the square.

TEXTURED_MODEL=textured_quad.ase
UNTEXTURED_MODEL=assimp_RotatingCube.ASE

# Copies the square and its picture into the run folder's data/ and makes the bitmap twin.
model_texture_files() {
    cp "$E2E_ROOT/tests/fixtures/$TEXTURED_MODEL" "$E2E_ROOT/tests/fixtures/korvex_quadrants.png" "$run/data/"
    convert "$E2E_ROOT/tests/fixtures/korvex_quadrants.png" -type truecolor "BMP3:$E2E_WORK/quadrants.bmp"
}

# Render > Model Texture through the keyboard: the Render popup's second item.
toggle_model_texture() {
    e2e_press "$1" alt+f
    xdotool key Right
    xdotool key Down
    xdotool key Return
}

# The pixel of IMAGE at X Y as "r,g,b", 0 to 255.
texture_pixel_at() {
    convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:
}

# The colour family of a pixel of IMAGE at X Y: red, green, blue, yellow or other (a channel
# counts as on from 64, as off below 40; lit and modulated colours stay within those).
colour_family() {
    local r g b
    IFS=, read -r r g b <<<"$(texture_pixel_at "$1" "$2" "$3")"
    [[ "$r,$g,$b" =~ ^[0-9]+,[0-9]+,[0-9]+$ ]] || e2e_fail "no pixel read at $2,$3 of $1" pixel-read
    on() { [ "$1" -ge 64 ]; }
    off() { [ "$1" -lt 40 ]; }
    if on "$r" && off "$g" && off "$b"; then echo red
    elif off "$r" && on "$g" && off "$b"; then echo green
    elif off "$r" && off "$g" && on "$b"; then echo blue
    elif on "$r" && on "$g" && off "$b"; then echo yellow
    else echo "other($r,$g,$b)"
    fi
}

# The families of the square's four quarters in window ID's client area, 50 pixels in from its
# corners: "top-left top-right bottom-left bottom-right".
quarter_families() {
    local shot=$E2E_WORK/quarters-$2.png
    e2e_client_shot "$1" "$shot"
    echo "$(colour_family "$shot" 270 190) $(colour_family "$shot" 370 190) $(colour_family "$shot" 270 290) $(colour_family "$shot" 370 290)"
}

# Polls until the quarters of window ID are the picture's or, with "not", are drawn (none black,
# the window's colour before a frame) and are not the picture's.
expect_quarters() {
    local id=$1 name=$2 want=${3:-} families deadline=$((SECONDS + 10))
    while :; do
        families=$(quarter_families "$id" "$name")
        if [ "$want" = not ]; then
            [ "$families" != "red green blue yellow" ] && ! grep -q 'other(0,0,0)' <<<"$families" && break
        else
            [ "$families" = "red green blue yellow" ] && break
        fi
        [ $SECONDS -lt $deadline ] ||
            { cp "$E2E_WORK/quarters-$name.png" "$E2E_ARTIFACTS/$name-actual.png"; e2e_fail "$name: quarters are $families" "$name"; }
        sleep 0.2
    done
    e2e_ok "$name: quarters $families"
}

# After a fallback: one Error box saying why, naming check.bmp; none after it is dismissed.
expect_one_fallback_box() {
    local name=$1 reason=$2 box
    box=$(e2e_wait_window '^Error$')
    local text
    text=$(e2e_window_texts Error)
    grep -q "$reason" <<<"$text" && grep -q 'The texture stays check.bmp.' <<<"$text" ||
        e2e_fail "$name: the fallback box says: $text" "$name"
    e2e_press "$box" Return
    e2e_wait_no_window '^Error$'
    local deadline=$((SECONDS + 3))
    while [ $SECONDS -lt $deadline ]; do
        e2e_window_exists '^Error$' && e2e_fail "$name: a second fallback box" "$name"
        sleep 0.2
    done
    e2e_ok "$name: one box: $(grep -v '^OK$' <<<"$text" | head -1)"
}

# The settings file keeps the switch between runs: each check here starts from the default (off)
# and leaves no switch behind for the checks after it.
forget_settings() {
    find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Korvex3D/korvex.ini' -delete 2>/dev/null || true
}

test_model_texture_software() {
    local dialog main model=$run/data/$TEXTURED_MODEL check=$E2E_TEXTURE
    model_texture_files
    forget_settings
    e2e_start_viewer "$run"
    dialog=$(e2e_wait_window '^Korvex3D$')
    click_in "$dialog" "${SOFTWARE_AT[@]}"
    e2e_press "$dialog" Return
    main=$(e2e_wait_window 'Korvex3D\(Software\)')
    open_model "$main" "$TEXTURED_MODEL"
    e2e_expect_frame "$main" texture-off "$model" 4 0,0,0 0,0,-320 on
    e2e_ok "Software: Model Texture off by default, the square shows check.bmp"

    toggle_model_texture "$main"
    E2E_TEXTURE=$E2E_WORK/quadrants.bmp
    e2e_expect_frame "$main" texture-on "$model" 4 0,0,0 0,0,-320 on
    e2e_press "$main" 6
    e2e_expect_frame "$main" texture-on-method-6 "$model" 6 0,0,0 0,0,-320 on
    e2e_press "$main" 4
    E2E_TEXTURE=$check
    e2e_ok "Software: Model Texture on shows the picture the *BITMAP names"

    toggle_model_texture "$main"
    e2e_expect_frame "$main" texture-off-again "$model" 4 0,0,0 0,0,-320 on
    toggle_model_texture "$main"
    open_model "$main" "$UNTEXTURED_MODEL"
    expect_one_fallback_box software-no-texture 'The model names no texture.'
    e2e_expect_frame "$main" untextured-keeps-check "$run/data/$UNTEXTURED_MODEL" 4 0,0,0 0,0,-320 on
    e2e_ok "Software: a model without a texture keeps check.bmp"

    e2e_press "$main" Escape
    e2e_expect_exit_zero model-texture-software

    # The switch was left on: the next run starts with it on.
    e2e_start_viewer "$run"
    dialog=$(e2e_wait_window '^Korvex3D$')
    click_in "$dialog" "${SOFTWARE_AT[@]}"
    e2e_press "$dialog" Return
    main=$(e2e_wait_window 'Korvex3D\(Software\)')
    open_model "$main" "$TEXTURED_MODEL"
    E2E_TEXTURE=$E2E_WORK/quadrants.bmp
    e2e_expect_frame "$main" texture-remembered "$model" 4 0,0,0 0,0,-320 on
    E2E_TEXTURE=$check
    e2e_press "$main" Escape
    e2e_expect_exit_zero model-texture-remembered
    forget_settings
    e2e_ok "Software: Model Texture stays on in the next run"
}

# OpenGL or Direct3D: fog off so the quarters keep their colours, then Model Texture on and off,
# then the fallback with a model that names no texture.
model_texture_mode() {
    local title=$1 x=$2 y=$3 tag main
    tag=$(tr -cd 'a-z0-9' <<<"${title,,}")
    model_texture_files
    forget_settings
    start_mode "$run" "$x" "$y"
    main=$(e2e_wait_window "^($title|Korvex3D  FPS: +[0-9]+  )\$" 30) # the FPS title may come first
    open_model "$main" "$TEXTURED_MODEL"
    toggle_fog "$main"
    expect_quarters "$main" "$tag-texture-off" not
    toggle_model_texture "$main"
    expect_quarters "$main" "$tag-texture-on"
    toggle_model_texture "$main"
    expect_quarters "$main" "$tag-texture-off-again" not
    toggle_model_texture "$main"
    expect_quarters "$main" "$tag-texture-on-again"
    open_model "$main" "$UNTEXTURED_MODEL"
    expect_one_fallback_box "$tag-no-texture" 'The model names no texture.'
    e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 5 >/dev/null
    e2e_press "$main" Escape
    e2e_expect_exit_zero "$tag-model-texture"
    e2e_ok "$title: Model Texture on and off, and the fallback reported once"
}

# A glTF model (the BoxTextured GLB, its PNG inside the file) with Model Texture on: the picture
# changes from the check.bmp one and shows many colours inside the silhouette.
gltf_model_texture_mode() {
    local title=$1 x=$2 y=$3 tag main colours changed
    tag=$(tr -cd 'a-z0-9' <<<"${title,,}")-gltf
    cp "$E2E_ROOT/tests/models/formats/assimp_BoxTextured.glb" "$run/data/"
    forget_settings
    start_mode "$run" "$x" "$y"
    main=$(e2e_wait_window "^($title|Korvex3D  FPS: +[0-9]+  )\$" 30)
    open_model "$main" assimp_BoxTextured.glb
    e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 10 >/dev/null
    e2e_client_shot "$main" "$E2E_WORK/$tag-off.png"
    toggle_model_texture "$main"
    local deadline=$((SECONDS + 10))
    while :; do
        e2e_client_shot "$main" "$E2E_WORK/$tag-on.png"
        changed=$(compare -metric AE -fuzz 2% "$E2E_WORK/$tag-off.png" "$E2E_WORK/$tag-on.png" null: 2>&1 || true)
        colours=$(model_colour_count "$E2E_WORK/$tag-on.png")
        [ "${changed%% *}" -gt 1000 ] 2>/dev/null && [ "$colours" -ge 64 ] && break
        [ $SECONDS -lt $deadline ] ||
            { cp "$E2E_WORK/$tag-on.png" "$E2E_ARTIFACTS/"; e2e_fail "$title: glTF texture: $changed pixels changed, $colours colours" "$tag"; }
        sleep 0.2
    done
    e2e_press "$main" Escape
    e2e_expect_exit_zero "$tag"
    e2e_ok "$title: the glTF model's own texture ($colours colours, $changed pixels changed from check.bmp)"
}

test_model_texture() {
    test_model_texture_software
    model_texture_mode OpenGL "${OPENGL_AT[@]}"
    model_texture_mode Direct3d "${DIRECT3D_AT[@]}"
    gltf_model_texture_mode OpenGL "${OPENGL_AT[@]}"
    gltf_model_texture_mode Direct3d "${DIRECT3D_AT[@]}"
    forget_settings
}
