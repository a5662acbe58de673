#!/bin/bash
# Frame rates of korvex-render --frames (method 4) beside Mesa's llvmpipe (korvex-llvmpipe: the
# fastest of its ways of handing the mesh to OpenGL, on every processor) on the same frames: UV
# spheres of about 1k, 10k, 100k and 1M triangles covering about 126,000 pixels of a 640 x 480
# frame, and the dragon when the shared models hold it (KORVEX_SHARED, else ../shared or
# ../../shared), at each frame size. The two run interleaved, ROUNDS times each, and the best rate
# of each is kept: on a shared machine only the ratio of rates measured side by side means much.
# korvex-llvmpipe tries each of its variants in the first round and the later rounds draw the one
# it kept. Each row also gives the silhouette IoU of the two programs' start-up frames (the
# model's pixels, everything not the clear blue), which shows the two drew the same picture.
#
#   scripts/bench_llvmpipe.sh [--sizes WxH,...] [--spheres N,...] [--big] [BUILD_DIR] [ROUNDS]
#       (default sizes 640x480,1920x1080,3840x2160; spheres 1000,10000,100000,1000000 faces;
#       build/native; 3 rounds)
#   --big   adds the 10M-face sphere (written as binary PLY; writing it takes minutes)
#   scripts/bench_llvmpipe.sh --points N[,N...] [--sizes WxH,...] [BUILD_DIR] [ROUNDS]
#           instead: korvex-render's frame rate on point clouds of N points (scripts/make_point_cloud.py:
#           a unit sphere, framed, with normals and colours) at each size, best of ROUNDS, with the
#           before build beside it when KORVEX_RENDER_BEFORE is set (llvmpipe's helper draws meshes only)
#
# KORVEX_RENDER_ARGS adds options to every korvex-render run (e.g. "--threads 1");
# KORVEX_RENDER names another korvex-render binary; KORVEX_RENDER_BEFORE names an older build to
# run interleaved with the two, for a before/after in the same run (two more columns);
# KORVEX_LLVMPIPE_BEFORE likewise an older korvex-llvmpipe (640 x 480 only: it has no --size).
set -euo pipefail
cd "$(dirname "$0")/.."
COMMAND="$0 $*"
SIZES=640x480,1920x1080,3840x2160
SPHERES=1000,10000,100000,1000000
BIG=0
POINTS=
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) SIZES=$2; shift 2 ;;
    --spheres) SPHERES=$2; shift 2 ;;
    --big) BIG=1; shift ;;
    --points) POINTS=$2; shift 2 ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) positional+=("$1"); shift ;;
  esac
done
BUILD=${positional[0]:-build/native}
ROUNDS=${positional[1]:-3}
RENDER=${KORVEX_RENDER:-$BUILD/tools/korvex-render}
LLVMPIPE=$BUILD/bench/korvex-llvmpipe
SPHERE=$BUILD/tools/korvex-sphere
CONVERT=$BUILD/tools/korvex-convert
for tool in "$RENDER" "$LLVMPIPE" "$SPHERE" "$CONVERT"; do
  [ -x "$tool" ] || { echo "missing $tool: build it first (cmake --build $BUILD)" >&2; exit 1; }
done
command -v convert >/dev/null || { echo "ImageMagick's convert is needed for the silhouette IoU" >&2; exit 1; }
WORK=$BUILD/bench_models
mkdir -p "$WORK"

best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }
# korvex-render gains --size in a later build: pass it only for other sizes, and skip those
# sizes when the build has no --size.
size_args() { [ "$1" = 640x480 ] || echo "--size $1"; }

# Point clouds: korvex-render alone (method 4, every processor), 20 frames a run at 640 x 480 and
# fewer in proportion on larger frames.
if [ -n "$POINTS" ]; then
  echo "$COMMAND"
  echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; best of $ROUNDS rounds"
  header="| points | size | korvex fps |"
  rule="|---:|---|---:|"
  if [ -n "${KORVEX_RENDER_BEFORE:-}" ]; then
    header="$header before fps | after/before |"
    rule="$rule---:|---:|"
  fi
  echo "$header"
  echo "$rule"
  IFS=, read -r -a clouds <<< "$POINTS"
  IFS=, read -r -a sizes <<< "$SIZES"
  for count in "${clouds[@]}"; do
    cloud=$WORK/cloud_$count.ply
    [ -s "$cloud" ] || python3 scripts/make_point_cloud.py "$count" "$cloud"
    for size in "${sizes[@]}"; do
      frames=$(awk -v size="$size" 'BEGIN { split(size, wh, "x"); n = int(20 * 640 * 480 / (wh[1] * wh[2])); print (n < 5 ? 5 : n) }')
      ours=0 older=0
      for round in $(seq "$ROUNDS"); do
        if [ -n "${KORVEX_RENDER_BEFORE:-}" ]; then
          fps=$("$KORVEX_RENDER_BEFORE" "$cloud" --frames "$frames" --method 4 --texture check.bmp $(size_args "$size") \
                | sed -n 's/^fps=\([0-9.]*\).*/\1/p')
          older=$(best "$older" "$fps")
        fi
        # shellcheck disable=SC2086
        fps=$("$RENDER" "$cloud" --frames "$frames" --method 4 --texture check.bmp $(size_args "$size") \
              ${KORVEX_RENDER_ARGS:-} | sed -n 's/^fps=\([0-9.]*\).*/\1/p')
        ours=$(best "$ours" "$fps")
      done
      row="| $count | $size | $ours |"
      [ -n "${KORVEX_RENDER_BEFORE:-}" ] && row="$row $older | $(ratio "$ours" "$older") |"
      echo "$row"
    done
  done
  exit 0
fi

models=()
IFS=, read -r -a sphereFaces <<< "$SPHERES"
for faces in "${sphereFaces[@]}"; do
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
# 10M faces as binary PLY: its ASE export is about 4 GB of text, read in a minute; the PLY opens
# framed in both programs alike.
if [ "$BIG" = 1 ]; then
  file=$WORK/sphere_10000000.ply
  if [ ! -s "$file" ]; then
    "$SPHERE" 10000000 200 "$WORK/sphere_10000000.ase"
    "$CONVERT" "$WORK/sphere_10000000.ase" "$file"
    rm -f "$WORK/sphere_10000000.ase"
  fi
  models+=("$file")
fi

# Frames per run: about two seconds of the slower renderer on this machine kind at 640 x 480,
# fewer on larger frames in proportion to their pixels (five at the least).
frames_for() {
  local frames
  case "$1" in
    *sphere_1000.ase) frames=2000 ;;
    *sphere_10000.ase) frames=800 ;;
    *sphere_100000.ase) frames=200 ;;
    *sphere_10000000.ply) frames=5 ;;
    *) frames=40 ;;
  esac
  awk -v f="$frames" -v size="$2" 'BEGIN { split(size, wh, "x"); n = int(f * 640 * 480 / (wh[1] * wh[2])); print (n < 5 ? 5 : n) }'
}


# The model's pixels of a picture (everything not the clear blue) as a black-and-white mask, as
# the end-to-end tests compare the OpenGL mode's pictures; then intersection over union of two.
silhouette_mask() {
  convert "$1" -fuzz 3% -fill black -opaque 'rgb(0,0,255)' -fill white +opaque black -colorspace gray "$2"
}
silhouette_iou() {
  local both either
  silhouette_mask "$1" "$WORK/mask-a.png"
  silhouette_mask "$2" "$WORK/mask-b.png"
  both=$(convert "$WORK/mask-a.png" "$WORK/mask-b.png" -compose multiply -composite -format '%[fx:mean*w*h]' info:)
  either=$(convert "$WORK/mask-a.png" "$WORK/mask-b.png" -compose lighten -composite -format '%[fx:mean*w*h]' info:)
  awk -v both="$both" -v either="$either" 'BEGIN { printf "%.4f\n", (either > 0 ? both / either : 0) }'
}

RENDER_SIZES=0
"$RENDER" --help 2>&1 | grep -q -- '--size' && RENDER_SIZES=1

BEFORE=${KORVEX_RENDER_BEFORE:-}
LLVMPIPE_BEFORE=${KORVEX_LLVMPIPE_BEFORE:-}
status=0
TRIALS=$WORK/llvmpipe-trials.txt
: > "$TRIALS"
echo "$COMMAND"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; best of $ROUNDS rounds"
header="| model | size | faces | korvex fps | llvmpipe fps | korvex/llvmpipe | llvmpipe variant | IoU |"
rule="|---|---|---:|---:|---:|---:|---|---:|"
if [ -n "$BEFORE" ]; then
  header="$header korvex before fps | before/llvmpipe |"
  rule="$rule---:|---:|"
fi
if [ -n "$LLVMPIPE_BEFORE" ]; then
  header="$header llvmpipe before fps | llvmpipe/before |"
  rule="$rule---:|---:|"
fi
echo "$header"
echo "$rule"
IFS=, read -r -a sizes <<< "$SIZES"
for size in "${sizes[@]}"; do
  if [ "$size" != 640x480 ] && [ "$RENDER_SIZES" = 0 ]; then
    echo "($RENDER has no --size: $size left out)" >&2
    continue
  fi
  for model in "${models[@]}"; do
    frames=$(frames_for "$model" "$size")
    name=$(basename "$model")
    echo "== $name $size" >> "$TRIALS"
    faces=$("$RENDER" --info "$model" | sed -n 's/.*faces=\([0-9]*\).*/\1/p')
    "$RENDER" "$model" -o "$WORK/korvex.png" --method 4 --texture check.bmp $(size_args "$size")
    ours=0 theirs=0 older=0 oldpipe=0 variant=
    for round in $(seq "$ROUNDS"); do
      if [ -n "$BEFORE" ]; then
        fps=$("$BEFORE" "$model" --frames "$frames" --method 4 --texture check.bmp $(size_args "$size") \
              | sed -n 's/^fps=\([0-9.]*\).*/\1/p')
        older=$(best "$older" "$fps")
      fi
      if [ -n "$LLVMPIPE_BEFORE" ] && [ "$size" = 640x480 ]; then
        fps=$("$LLVMPIPE_BEFORE" "$model" --frames "$frames" --texture check.bmp 2>/dev/null \
              | sed -n 's/^fps=\([0-9.]*\).*/\1/p')
        oldpipe=$(best "$oldpipe" "$fps")
      fi
      # shellcheck disable=SC2086
      fps=$("$RENDER" "$model" --frames "$frames" --method 4 --texture check.bmp $(size_args "$size") \
            ${KORVEX_RENDER_ARGS:-} | sed -n 's/^fps=\([0-9.]*\).*/\1/p')
      ours=$(best "$ours" "$fps")
      # The first round tries every variant and writes the picture; the others draw the one kept.
      if [ "$round" = 1 ]; then
        choice=(-o "$WORK/llvmpipe.png")
      else
        choice=(--variant "$variant")
      fi
      line=$("$LLVMPIPE" "$model" --frames "$frames" --texture check.bmp --size "$size" "${choice[@]}" 2>>"$TRIALS")
      fps=$(sed -n 's/^fps=\([0-9.]*\).*/\1/p' <<< "$line")
      [ "$round" = 1 ] && variant=$(sed -n 's/.*variant=\([^ ]*\).*/\1/p' <<< "$line")
      theirs=$(best "$theirs" "$fps")
    done
    iou=$(silhouette_iou "$WORK/korvex.png" "$WORK/llvmpipe.png")
    # The end-to-end tests hold the OpenGL mode's pictures to 0.9 the same way.
    if awk -v iou="$iou" 'BEGIN { exit !(iou < 0.9) }'; then
      iou="$iou (not the same picture)"
      status=1
    fi
    row="| $name | $size | $faces | $ours | $theirs | $(ratio "$ours" "$theirs") | $variant | $iou |"
    if [ -n "$BEFORE" ]; then
      row="$row $older | $(ratio "$older" "$theirs") |"
    fi
    if [ -n "$LLVMPIPE_BEFORE" ]; then
      if [ "$size" = 640x480 ]; then
        row="$row $oldpipe | $(ratio "$theirs" "$oldpipe") |"
      else
        row="$row - | - |"
      fi
    fi
    echo "$row"
  done
done
echo "(each llvmpipe run's warm-up of every variant: $TRIALS)"
exit $status
