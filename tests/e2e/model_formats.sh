# Opening the other model formats through File > Open ASE in Software mode: one file of each
# (OBJ, STL, PLY, glTF) shows korvex-render's picture of it, framed, pixel for pixel; a malformed
# file gets a box titled Error naming the file and the reader's reason, and the model stays.
# Sourced by run_e2e.sh after lib.sh ($run is its run folder).

test_model_formats() {
    local dialog main name box
    local formats=$E2E_ROOT/tests/models/formats
    local models=(cornell_box.obj trimesh_20mm-xyz-cube.stl trimesh_suzanne.ply assimp_BoxTextured.glb)
    cp "$formats/tinyobjloader_cornell_box/cornell_box.obj" "$formats/tinyobjloader_cornell_box/cornell_box.mtl" \
       "$formats/trimesh_20mm-xyz-cube.stl" "$formats/trimesh_suzanne.ply" "$formats/assimp_BoxTextured.glb" "$run/data/"
    printf 'solid broken\nfacet normal 0 0 1\nouter loop\nvertex 0 0\n' >"$run/data/broken.stl"

    e2e_start_viewer "$run"
    dialog=$(e2e_wait_window '^Korvex3D$')
    e2e_press "$dialog" Return
    main=$(e2e_wait_window 'Korvex3D\(Software\)')
    for name in "${models[@]}"; do
        open_model "$main" "$name"
        e2e_expect_frame "$main" "format-$name" "$run/data/$name" 4 0,0,0 0,0,-320 on
    done
    e2e_ok "an OBJ, an STL, a PLY and a glTF model open framed, as korvex-render draws them"

    open_model "$main" broken.stl
    box=$(e2e_wait_window '^Error$')
    e2e_window_texts Error | grep -q '"broken.stl" cannot be read: ASCII STL vertex without three numbers.' ||
        e2e_fail "the box does not name broken.stl and the reason: $(e2e_window_texts Error)" broken-stl
    e2e_press "$box" Return
    e2e_wait_no_window '^Error$'
    e2e_expect_frame "$main" kept-after-broken-stl "$run/data/assimp_BoxTextured.glb" 4 0,0,0 0,0,-320 on
    e2e_ok "a malformed STL says why and keeps the model"

    e2e_press "$main" Escape
    e2e_expect_exit_zero formats-quit
    (cd "$run/data" && rm -f "${models[@]}" cornell_box.mtl broken.stl)
}

# Every sample of every format in tests/models/formats/, with its companion files (glTF buffers
# and images, OBJ material libraries and textures), copied into a folder whose path has spaces
# and opened from the command line as Explorer would pass it: a full backslash path
# (Z:\...\models with spaces\...). Each picture is korvex-render's of the same file, pixel for
# pixel. Then a glTF whose buffer is missing says so, one whose buffer links out of the folder is
# refused, and an OBJ naming Windows device names as material libraries ("mtllib COM1") opens
# without blocking on them.
test_every_sample_from_command_line() {
    local samples="$E2E_WORK/models with spaces" path main box label count=0
    mkdir -p "$samples"
    cp -R "$E2E_ROOT/tests/models/formats/." "$samples/"
    rm -f "$samples/MANIFEST.md"
    while IFS= read -r path; do
        label=cli-$(basename "$path")
        (cd "$run" && exec wine "$KORVEX_EXE" --mode software "$(winepath -w "$path")") >>"$E2E_WORK/viewer.log" 2>&1 &
        VIEWER_PID=$!
        main=$(e2e_wait_window 'Korvex3D\(Software\)' 30)
        e2e_window_exists '^Error$' && e2e_fail "$path: $(e2e_window_texts Error)" "$label"
        e2e_expect_frame "$main" "$label" "$path" 4 0,0,0 0,0,-320 on
        e2e_press "$main" Escape
        e2e_expect_exit_zero "$label"
        count=$((count + 1))
    done < <(find "$samples" -type f \( -iname '*.obj' -o -iname '*.stl' -o -iname '*.ply' -o -iname '*.gltf' -o -iname '*.glb' -o -iname '*.3mf' \) | sort)
    [ "$count" -ge 30 ] || e2e_fail "only $count samples found in $samples" samples
    e2e_ok "all $count samples open from the command line in a folder with spaces, as korvex-render draws them"

    mkdir -p "$samples/no buffer"
    cp "$samples/assimp_BoxTextured/BoxTextured.gltf" "$samples/no buffer/"
    (cd "$run" && exec wine "$KORVEX_EXE" --mode software "$(winepath -w "$samples/no buffer/BoxTextured.gltf")") \
        >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    box=$(e2e_wait_window '^Error$' 30)
    e2e_window_texts Error | grep -q '"BoxTextured.gltf" cannot be read: glTF buffer not found: BoxTextured0.bin.' ||
        e2e_fail "the box does not say the buffer is missing: $(e2e_window_texts Error)" missing-buffer
    e2e_press "$box" Return
    main=$(e2e_wait_window 'Korvex3D(\(Software\)|  FPS)' 10) # no model: its frames count in the title
    e2e_press "$main" Escape
    e2e_expect_exit_zero missing-buffer
    e2e_ok "a glTF whose buffer is missing says which buffer is not found"

    # The buffer is a link to a file outside the folder: Windows' final path of the open file
    # (Wine resolves the link) lies outside, and the load says so.
    mkdir -p "$samples/linked" "$E2E_WORK/elsewhere"
    cp "$samples/assimp_BoxTextured/BoxTextured0.bin" "$E2E_WORK/elsewhere/"
    cp "$samples/assimp_BoxTextured/BoxTextured.gltf" "$samples/linked/"
    ln -s "$E2E_WORK/elsewhere/BoxTextured0.bin" "$samples/linked/BoxTextured0.bin"
    (cd "$run" && exec wine "$KORVEX_EXE" --mode software "$(winepath -w "$samples/linked/BoxTextured.gltf")") \
        >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    box=$(e2e_wait_window '^Error$' 30)
    e2e_window_texts Error | grep -q '"BoxTextured.gltf" cannot be read: glTF buffer outside the model.s folder.' ||
        e2e_fail "the box does not refuse the linked buffer: $(e2e_window_texts Error)" linked-buffer
    e2e_press "$box" Return
    main=$(e2e_wait_window 'Korvex3D(\(Software\)|  FPS)' 10)
    e2e_press "$main" Escape
    e2e_expect_exit_zero linked-buffer
    e2e_ok "a glTF buffer linked to a file outside the folder is refused"

    path="$samples/tinyobjloader_cornell_box/devices.obj"
    { printf 'mtllib COM1\nmtllib aux.mtl\nmtllib CONIN$\n'; cat "$samples/tinyobjloader_cornell_box/cornell_box.obj"; } >"$path"
    (cd "$run" && exec wine "$KORVEX_EXE" --mode software "$(winepath -w "$path")") >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 30)
    e2e_expect_frame "$main" cli-devices "$path" 4 0,0,0 0,0,-320 on
    e2e_press "$main" Escape
    e2e_expect_exit_zero cli-devices
    e2e_ok "an OBJ naming COM1, AUX and CONIN\$ as material libraries opens without touching them"
}
