#!/usr/bin/env bash
# The include-layering check passes on the tree and fails on a planted back edge (a raster file
# that includes a geometry header).
set -euo pipefail
source_dir=$1
check="$source_dir/scripts/check_layers.py"
python3 "$check" "$source_dir"
planted=$(mktemp -d)
trap 'rm -rf "$planted"' EXIT
mkdir -p "$planted/raster" "$planted/geometry"
printf '#include "geometry/matrix.h"\n' > "$planted/raster/back_edge.cpp"
printf '#pragma once\n' > "$planted/geometry/matrix.h"
if output=$(python3 "$check" "$planted"); then
  echo "the planted back edge raster -> geometry passed the check"; exit 1
fi
grep -q 'raster/back_edge.cpp: includes geometry/matrix.h' <<<"$output" || { echo "unexpected report: $output"; exit 1; }
echo "layering check: tree passes, planted back edge refused"
