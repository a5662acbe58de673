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
           "trimesh_20mm-xyz-cube.stl:vertices=780 faces=260 normals=file" \
           "assimp_cube_uv.ply:vertices=24 faces=12 normals=file" \
           "trimesh_monkey.glb:vertices=1966 faces=968 normals=file"; do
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
[ "$passes" = "clear_marks_ms cull_ms transform_ms set_up_ms sort_ms draw_ms " ] ||
    { echo "FAIL: --passes printed '$(cat "$work/out")'"; failures=$((failures + 1)); }
expect "a thread count out of range" 1 "$render" "$models/gen_teapot.ase" -o "$work/t.png" --threads 0
expect "one thread" 0 "$render" "$models/gen_teapot.ase" -o "$work/one.png" --texture "$models/check.bmp" --threads 1
expect "three threads" 0 "$render" "$models/gen_teapot.ase" -o "$work/three.png" --texture "$models/check.bmp" --threads 3
cmp -s "$work/one.png" "$work/three.png" || { echo "FAIL: three threads drew another frame than one"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all korvex-render command-line checks passed"
exit "$failures"
