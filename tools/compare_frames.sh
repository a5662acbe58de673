#!/usr/bin/env bash
# Renders the same frames with two builds of korvex-render and compares the PNGs byte for byte:
# five models, methods 0..6, three turns, a far and a near eye (the near one rejects faces at the
# near plane), fog on and off, one to three threads. Run it after a change to the frame that must
# keep every pixel. Usage (from anywhere; it renders from the repository root, where check.bmp is):
#   tools/compare_frames.sh OLD_RENDER NEW_RENDER [WORK_DIR]
# Prints the case count and every case that differs; exits 1 when any does.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 OLD_RENDER NEW_RENDER [WORK_DIR]" >&2
  exit 2
fi
old=$(realpath "$1")
new=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
work=${3:-$root/build/compare_frames}
mkdir -p "$work"
work=$(realpath "$work")
cd "$root"

models=(
  tests/models/ase/gen_teapot.ase
  tests/models/ase/gen_bunny_uv_spherical.ase
  tests/models/ase/scorched3d_apache.ase
  tests/models/ase/assimp_ThreeCubesGreen.ASE
  tests/models/formats/trimesh_suzanne.ply
)
rots=(0,0,0 20,30,0 -40,200,10)
eyes=(0,0,-320 0,0,-60)

cases=0
differ=0
for model in "${models[@]}"; do
  for method in 0 1 2 3 4 5 6; do
    for rot in "${rots[@]}"; do
      for eye in "${eyes[@]}"; do
        for fog in on off; do
          for threads in 1 2 3; do
            args=(--method "$method" --rot "$rot" --eye "$eye" --fog "$fog" --threads "$threads")
            "$old" "$model" "${args[@]}" -o "$work/old.png" >/dev/null
            "$new" "$model" "${args[@]}" -o "$work/new.png" >/dev/null
            cases=$((cases + 1))
            if ! cmp -s "$work/old.png" "$work/new.png"; then
              differ=$((differ + 1))
              echo "differs: $model ${args[*]}"
            fi
          done
        done
      done
    done
  done
done
echo "$cases cases, $differ differ"
[ "$differ" -eq 0 ]
