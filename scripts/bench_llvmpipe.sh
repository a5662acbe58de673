#!/bin/bash
# Frame rates of korvex-render --frames (method 4) beside Mesa's llvmpipe (korvex-llvmpipe, its
# default threads) on the same frames: UV spheres of about 1k, 10k, 100k and 1M triangles covering
# about 126,000 pixels, and the dragon when the shared models hold it
# (KORVEX_SHARED, else ../shared or ../../shared). The two run interleaved,
# ROUNDS times each, and the best rate of each is kept: on a shared machine only the ratio of
# rates measured side by side means much.
#
#   scripts/bench_llvmpipe.sh [BUILD_DIR] [ROUNDS]      (default build/native, 3)
#
# KORVEX_RENDER_ARGS adds options to every korvex-render run (e.g. "--threads 1");
# KORVEX_RENDER names another korvex-render binary; KORVEX_RENDER_BEFORE names an older build to
# run interleaved with the two, for a before/after in the same run (two more columns).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/native}
ROUNDS=${2:-3}
RENDER=${KORVEX_RENDER:-$BUILD/tools/korvex-render}
LLVMPIPE=$BUILD/bench/korvex-llvmpipe
SPHERE=$BUILD/tools/korvex-sphere
for tool in "$RENDER" "$LLVMPIPE" "$SPHERE"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first (cmake --build $BUILD)" >&2; exit 1; }
done
WORK=$BUILD/bench_models
mkdir -p "$WORK"

models=()
for faces in 1000 10000 100000 1000000; do
  file=$WORK/sphere_$faces.ase
  [ -s "$file" ] || "$SPHERE" "$faces" 200 "$file"
  models+=("$file")
done
# The shared models: KORVEX_SHARED when set, else ../shared or ../../shared (a worktree under
# a directory beside shared).
DRAGON_GZ=
for shared in "${KORVEX_SHARED:-}" ../shared ../../shared; do
  if [ -n "$shared" ] && [ -f "$shared/models/gen_dragon_871k.ase.gz" ]; then
    DRAGON_GZ=$shared/models/gen_dragon_871k.ase.gz
    break
  fi
done
if [ -n "$DRAGON_GZ" ]; then
  [ -s "$WORK/dragon.ase" ] || gunzip -c "$DRAGON_GZ" > "$WORK/dragon.ase"
  models+=("$WORK/dragon.ase")
fi

# Frames per run: about two seconds of the slower renderer on this machine kind.
frames_for() {
  case "$1" in
    *sphere_1000.ase) echo 2000 ;;
    *sphere_10000.ase) echo 800 ;;
    *sphere_100000.ase) echo 200 ;;
    *) echo 40 ;;
  esac
}

best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }

BEFORE=${KORVEX_RENDER_BEFORE:-}
if [ -n "$BEFORE" ]; then
  printf '%-22s %8s %12s %12s %8s %12s %8s\n' model faces korvex_fps llvmpipe_fps ratio before_fps ratio
else
  printf '%-22s %8s %12s %12s %8s\n' model faces korvex_fps llvmpipe_fps ratio
fi
for model in "${models[@]}"; do
  frames=$(frames_for "$model")
  faces=$("$RENDER" --info "$model" | sed -n 's/.*faces=\([0-9]*\).*/\1/p')
  ours=0
  theirs=0
  older=0
  for _ in $(seq "$ROUNDS"); do
    if [ -n "$BEFORE" ]; then
      fps=$("$BEFORE" "$model" --frames "$frames" --method 4 --texture check.bmp | sed -n 's/^fps=\([0-9.]*\).*/\1/p')
      older=$(best "$older" "$fps")
    fi
    # shellcheck disable=SC2086
    fps=$("$RENDER" "$model" --frames "$frames" --method 4 --texture check.bmp ${KORVEX_RENDER_ARGS:-} \
          | sed -n 's/^fps=\([0-9.]*\).*/\1/p')
    ours=$(best "$ours" "$fps")
    fps=$("$LLVMPIPE" "$model" --frames "$frames" --texture check.bmp | sed -n 's/^fps=\([0-9.]*\).*/\1/p')
    theirs=$(best "$theirs" "$fps")
  done
  ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
  if [ -n "$BEFORE" ]; then
    was=$(awk -v a="$older" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')
    printf '%-22s %8s %12s %12s %8s %12s %8s\n' "$(basename "$model")" "$faces" "$ours" "$theirs" "${ratio}x" \
      "$older" "${was}x"
  else
    printf '%-22s %8s %12s %12s %8s\n' "$(basename "$model")" "$faces" "$ours" "$theirs" "${ratio}x"
  fi
done
