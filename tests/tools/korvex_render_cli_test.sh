#!/usr/bin/env bash
# korvex-render's command line: what --info prints, the exit statuses, and that a rendered PNG is
# the 640 x 480 frame. Usage: korvex_render_cli_test.sh KORVEX_RENDER SOURCE_DIR MODELS_DIR
set -u
render=$1 source=$2 models=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

expect() { # description, expected status, command...
    local description=$1 expected=$2
    shift 2
    "$@" >"$work/out" 2>"$work/err"
    local status=$?
    if [ "$status" -ne "$expected" ]; then
        echo "FAIL: $description: exit status $status, expected $expected"; cat "$work/err"
        failures=$((failures + 1))
    fi
}

expect_output() { # description, expected first line of standard output
    if [ "$(head -n 1 "$work/out")" != "$2" ]; then
        echo "FAIL: $1: printed '$(head -n 1 "$work/out")', expected '$2'"
        failures=$((failures + 1))
    fi
}

expect "info of a model with file normals" 0 "$render" --info "$models/scorched3d_apache.ase"
expect_output "info of the apache" "vertices=1549 faces=1512 normals=file"
expect "info with a texture" 0 "$render" --info "$models/gen_bunny_uv_spherical.ase" --texture "$models/check.bmp"
expect_output "info of the bunny" "vertices=1839 faces=3674 normals=computed texture=256x256"
expect "a file that is not an ASE export" 2 "$render" --info "$source/README.md"
[ -s "$work/err" ] || { echo "FAIL: no reason given on standard error"; failures=$((failures + 1)); }
formats=$source/tests/models/formats
for row in "tinyobjloader_cornell_box/cornell_box.obj:vertices=76 faces=36 normals=computed" \
           "trimesh_20mm-xyz-cube.stl:vertices=132 faces=260 normals=file" \
           "assimp_cube_uv.ply:vertices=24 faces=12 normals=file" \
           "trimesh_monkey.glb:vertices=1966 faces=968 normals=file" \
           "matgeom_mushroom.off:vertices=226 faces=448 normals=computed" \
           "draco_point_cloud_test_pos.ply:vertices=4 faces=0 normals=computed points=4"; do
    expect "info of ${row%%:*}" 0 "$render" --info "$formats/${row%%:*}"
    expect_output "info of ${row%%:*}" "${row#*:}"
done
printf 'solid x\nfacet normal 0 0 1\n' >"$work/cut.stl"
expect "a malformed STL" 2 "$render" --info "$work/cut.stl"
grep -q "cut.stl: ASCII STL cut off inside a facet" "$work/err" || { echo "FAIL: the STL's reason is not given: $(cat "$work/err")"; failures=$((failures + 1)); }
expect "a missing model" 2 "$render" --info "$work/missing.ase"
expect "a texture that is not a bitmap" 2 "$render" --info "$models/gen_teapot.ase" --texture "$models/gen_teapot.ase"
cp "$models/check.bmp" "$work/deep.bmp"
printf '\040' | dd of="$work/deep.bmp" bs=1 seek=28 conv=notrunc status=none # 32 bits per pixel
expect "a 32-bit texture" 2 "$render" --info "$models/gen_teapot.ase" --texture "$work/deep.bmp"
grep -q "deep.bmp is a 32-bit bitmap; a 24-bit one is needed" "$work/err" ||
    { echo "FAIL: the refusal does not say why: $(cat "$work/err")"; failures=$((failures + 1)); }
expect "a method out of range" 1 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --method 7
expect "an unknown option" 1 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --shiny
expect "a bad rotation" 1 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --rot 1,2
expect "no output named" 1 "$render" "$models/gen_teapot.ase"
expect "help" 0 "$render" --help
expect "version" 0 "$render" --version
grep -Eq '^korvex-render [0-9]+\.[0-9]+\.[0-9]+$' "$work/out" || { echo "FAIL: --version printed '$(cat "$work/out")'"; failures=$((failures + 1)); }
# A tiny and a huge copy of one model frame to the same picture; unframed they differ.
for scale in 0.01 100000; do
    awk -v s="$scale" '/\*MESH_VERTEX /{ $3*=s; $4*=s; $5*=s } { print }' "$source/data/gen_teapot.ase" >"$work/scaled-$scale.ase"
    expect "framed at scale $scale" 0 "$render" "$work/scaled-$scale.ase" -o "$work/framed-$scale.png" --frame --rot 20,30,0 --texture none
done
expect "framed at scale 1" 0 "$render" "$source/data/gen_teapot.ase" -o "$work/framed-1.png" --frame --rot 20,30,0 --texture none
expect "unframed" 0 "$render" "$work/scaled-0.01.ase" -o "$work/unframed.png" --rot 20,30,0 --texture none
cmp -s "$work/framed-0.01.png" "$work/framed-100000.png" || { echo "FAIL: --frame of a tiny and a huge teapot differ"; failures=$((failures + 1)); }
cmp -s "$work/framed-0.01.png" "$work/unframed.png" && { echo "FAIL: --frame changes nothing"; failures=$((failures + 1)); }
expect "a frame" 0 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --texture "$models/check.bmp" --method 2 --rot 10,20,0
if ! file "$work/t.png" | grep -q "PNG image data, 640 x 480, 8-bit/color RGB"; then
    echo "FAIL: the frame is not a 640 x 480 RGB PNG: $(file "$work/t.png")"; failures=$((failures + 1))
fi
expect "frames" 0 "$render" "$models/gen_teapot.ase" --frames 3 --texture none
grep -Eq '^fps=[0-9]+(\.[0-9]+)?$' "$work/out" || { echo "FAIL: --frames printed '$(cat "$work/out")'"; failures=$((failures + 1)); }
expect "frames with pass times" 0 "$render" "$models/gen_teapot.ase" --frames 3 --texture none --passes
passes=$(sed 1d "$work/out" | sed -E 's/=[0-9]+\.[0-9]{3}$//' | tr '\n' ' ')
[ "$passes" = "start_ms cull_ms transform_ms set_up_ms sort_ms draw_ms " ] ||
    { echo "FAIL: --passes printed '$(cat "$work/out")'"; failures=$((failures + 1)); }
expect "a thread count out of range" 1 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --threads 0
expect "a point size out of range" 1 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --point-size 6
expect "one thread" 0 "$render" "$models/gen_teapot.ase" -o "$work/one.png" --texture "$models/check.bmp" --threads 1
expect "three threads" 0 "$render" "$models/gen_teapot.ase" -o "$work/three.png" --texture "$models/check.bmp" --threads 3
cmp -s "$work/one.png" "$work/three.png" || { echo "FAIL: three threads drew another frame than one"; failures=$((failures + 1)); }

# --size: the PNG has the frame's size; sizes outside 16x16 .. 7680x4320 and malformed ones are
# refused; 640x480 is the default frame. --clip-near draws a face the near plane cuts.
expect "an odd size" 0 "$render" "$models/gen_teapot.ase" -o "$work/odd.png" --texture none --size 333x201
[ "$(file -b "$work/odd.png" | cut -d, -f2 | tr -d ' ')" = "333x201" ] ||
    { echo "FAIL: --size 333x201 wrote $(file -b "$work/odd.png")"; failures=$((failures + 1)); }
expect "the default size named" 0 "$render" "$models/gen_teapot.ase" -o "$work/named.png" --texture "$models/check.bmp" --size 640x480
cmp -s "$work/one.png" "$work/named.png" || { echo "FAIL: --size 640x480 drew another frame than the default"; failures=$((failures + 1)); }
for size in 15x100 100x15 7681x100 100x4321 640 x480 640x 640x480x2 -640x480 abcxdef; do
    expect "the size $size" 1 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --size "$size"
done
expect "the largest size" 0 "$render" "$models/gen_teapot.ase" -o "$work/largest.png" --texture none --size 7680x4320 --method 1
expect "near, dropped" 0 "$render" "$models/gen_teapot.ase" -o "$work/near-dropped.png" --texture none --eye 0,0,-60
expect "near, clipped" 0 "$render" "$models/gen_teapot.ase" -o "$work/near-clipped.png" --texture none --eye 0,0,-60 --clip-near
! cmp -s "$work/near-dropped.png" "$work/near-clipped.png" ||
    { echo "FAIL: --clip-near drew the near view as without it"; failures=$((failures + 1)); }

# --model-texture: a textured glTF and OBJ draw with their own picture; a model whose texture is
# missing, or that names none, says why and draws with --texture's, as without the switch.
check() { # description, condition...
    local description=$1
    shift
    "$@" || { echo "FAIL: $description"; failures=$((failures + 1)); }
}
differ() { ! cmp -s "$1" "$2"; }
for model in assimp_BoxTextured/BoxTextured.gltf obj2gltf_box-textured/box-textured.obj; do
    name=$(basename "$model")
    expect "$name with check.bmp" 0 "$render" "$formats/$model" -o "$work/plain-$name.png" --texture "$models/check.bmp" --rot 20,30,0
    expect "$name with its own texture" 0 "$render" "$formats/$model" -o "$work/own-$name.png" --texture "$models/check.bmp" \
        --rot 20,30,0 --model-texture
    check "$name: --model-texture warned: $(cat "$work/err")" [ ! -s "$work/err" ]
    check "$name: --model-texture draws the same picture" differ "$work/plain-$name.png" "$work/own-$name.png"
done
expect "info with the model's texture" 0 "$render" --info "$formats/obj2gltf_box-textured/box-textured.obj" --model-texture
expect_output "info with the model's texture" "vertices=8 faces=12 normals=file texture=211x211"
cp "$formats/obj2gltf_box-textured/box-textured.obj" "$formats/obj2gltf_box-textured/box-textured.mtl" "$work/"
expect "an OBJ whose texture is missing" 0 "$render" "$work/box-textured.obj" -o "$work/missing.png" \
    --texture "$models/check.bmp" --rot 20,30,0 --model-texture
check "the missing texture is not named on standard error: $(cat "$work/err")" \
    grep -q 'cesium.png.*The texture stays .*check.bmp' "$work/err"
expect "the same OBJ with check.bmp" 0 "$render" "$work/box-textured.obj" -o "$work/fallback.png" \
    --texture "$models/check.bmp" --rot 20,30,0
check "a missing model texture does not fall back to --texture" cmp -s "$work/missing.png" "$work/fallback.png"
expect "an STL, which names no texture" 0 "$render" "$formats/trimesh_20mm-xyz-cube.stl" -o "$work/stl.png" \
    --texture none --model-texture
check "no texture is not told: $(cat "$work/err")" grep -q 'The model names no texture. The texture stays white' "$work/err"
expect "a missing model texture and a missing --texture" 2 "$render" "$work/box-textured.obj" -o "$work/none.png" \
    --texture "$work/absent.bmp" --model-texture

# --budget: a frame of many coincident large triangles (seconds) is cut and writes nothing; a
# frame within its budget is the frame drawn without one.
python3 "$source/tests/e2e/coincident_stl.py" 20000 "$work/coincident.stl"
expect "a long frame over its budget" 3 "$render" "$work/coincident.stl" -o "$work/cut.png" --texture none --budget 1 --threads 1
check "a cut frame wrote a PNG" [ ! -e "$work/cut.png" ]
check "the cut is not told: $(cat "$work/err")" grep -q 'cut at its budget of 1 ms' "$work/err"
expect "a frame within its budget" 0 "$render" "$models/gen_teapot.ase" -o "$work/budget.png" --texture "$models/check.bmp" \
    --threads 1 --budget 600000
check "a frame within its budget differs from one without" cmp -s "$work/one.png" "$work/budget.png"
expect "a budget with --frames" 1 "$render" "$models/gen_teapot.ase" --frames 3 --budget 10
expect "a budget of 0" 1 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --budget 0

[ "$failures" -eq 0 ] && echo "all korvex-render command-line checks passed"
exit "$failures"
