#!/usr/bin/env bash
# Load time and peak memory of the ASE, OBJ, STL and PLY readers against assimp's import of the
# same files, side by side in one run: the 871k-face dragon ASE sample, and the same model
# converted by korvex-convert to binary PLY, binary STL and OBJ; korvex-render --info (reads the
# model, prints its counts) against `assimp info FILE -r` (raw import), each measured by
# /usr/bin/time -v, best of RUNS (default 3) by CPU time. KORVEX_RENDER_BEFORE=path/to/an/older/
# korvex-render adds that build's figures to the same run (interleaved, so both see the same load).
# Never part of the test run. Usage: bench/formats_vs_assimp.sh [RUNS]   (needs build/native and
# assimp-utils)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-3}
work=$root/build/bench
render=$root/build/native/tools/korvex-render
convert=$root/build/native/tools/korvex-convert
before=${KORVEX_RENDER_BEFORE:-}
mkdir -p "$work"
[ -f "$work/dragon.ase" ] || gunzip -c "$root/../shared/models/gen_dragon_871k.ase.gz" >"$work/dragon.ase"
for format in ply stl obj; do
    [ -f "$work/dragon.$format" ] || "$convert" "$work/dragon.ase" "$work/dragon.$format"
done

# Prints "SECONDS KILOBYTES": the least CPU time (user + system; the wall clock of this shared
# 2-core machine mostly measures the other jobs) and the peak resident set of that run.
measure() {
    local best="" memory="" seconds kilobytes
    for _ in $(seq "$runs"); do
        /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || { cat "$work/time.txt" >&2; return 1; }
        seconds=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' "$work/time.txt")
        kilobytes=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
        if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then
            best=$seconds
            memory=$kilobytes
        fi
    done
    echo "$best $memory"
}

if [ -n "$before" ]; then
    printf '| file | MB | korvex CPU s | korvex peak MB | before CPU s | before peak MB | assimp -r CPU s | assimp peak MB | assimp/korvex time | assimp/korvex memory |\n'
    printf '|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n'
else
    printf '| file | MB | korvex CPU s | korvex peak MB | assimp -r CPU s | assimp peak MB | assimp/korvex time | assimp/korvex memory |\n'
    printf '|---|---:|---:|---:|---:|---:|---:|---:|\n'
fi
for format in ase ply stl obj; do
    file=$work/dragon.$format
    read -r ks km <<<"$(measure "$render" --info "$file")"
    bs="" bm=""
    if [ -n "$before" ]; then
        read -r bs bm <<<"$(measure "$before" --info "$file")"
    fi
    read -r as am <<<"$(measure assimp info "$file" -r)"
    awk -v f="dragon.$format" -v b="$(stat -L -c %s "$file")" -v ks="$ks" -v km="$km" -v bs="$bs" -v bm="$bm" \
        -v as="$as" -v am="$am" 'BEGIN {
        printf "| %s | %.1f | %.2f | %.0f", f, b / 1048576, ks, km / 1024
        if (bs != "") printf " | %.2f | %.0f", bs, bm / 1024
        printf " | %.2f | %.0f | %.1fx | %.1fx |\n", as, am / 1024, as / ks, am / km }'
done
