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
