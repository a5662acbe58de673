#!/usr/bin/env bash
# Load time and peak memory of the ASE, OBJ, STL and PLY readers against assimp's import of the
# same files, side by side in one run, and the peak of viewing each file: the 871k-face dragon
# ASE sample, and the same model converted by korvex-convert to binary PLY, binary STL and OBJ;
# with --big also UV spheres of 10M and 50M faces written by korvex-sphere and converted to binary
# PLY (50M only with 8 GB of memory free, and room on disk for its ASE export on the way).
#   load:    korvex-render --info FILE (reads the model, prints its counts)
#   assimp:  assimp info FILE -r (raw import)
#   viewing: korvex-render FILE --frames 5 --method 4 (the load plus five frames)
# each measured by /usr/bin/time -v, best of RUNS (default 3) by CPU time, with that run's peak and
# minor page faults (each fresh page the process touches is one; a large page counts once).
# KORVEX_RENDER_BEFORE=path/to/an/older/korvex-render adds that build's load figures to the same
# run (interleaved, so both see the same load). The dragon is looked for under KORVEX_SHARED,
# ../shared or ../../shared. Model files named after RUNS are measured after the others, the same
# way. Never part of the test run.
#   bench/formats_vs_assimp.sh [--big] [RUNS [FILE...]]     (needs build/native and assimp-utils)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command="$0 $*"
big=0
if [ "${1:-}" = --big ]; then
    big=1
    shift
fi
runs=${1:-3}
[ $# -gt 0 ] && shift
work=$root/build/bench
render=$root/build/native/tools/korvex-render
convert=$root/build/native/tools/korvex-convert
sphere=$root/build/native/tools/korvex-sphere
before=${KORVEX_RENDER_BEFORE:-}
for tool in "$render" "$convert" "$sphere"; do
    [ -x "$tool" ] || { echo "missing $tool: build it first (scripts/build.sh native)" >&2; exit 1; }
done
command -v assimp >/dev/null || { echo "assimp (assimp-utils) is needed" >&2; exit 1; }
mkdir -p "$work"

dragon_gz=
for shared in "${KORVEX_SHARED:-}" "$root/../shared" "$root/../../shared"; do
    if [ -n "$shared" ] && [ -f "$shared/models/gen_dragon_871k.ase.gz" ]; then
        dragon_gz=$shared/models/gen_dragon_871k.ase.gz
        break
    fi
done
files=()
if [ -n "$dragon_gz" ]; then
    [ -f "$work/dragon.ase" ] || gunzip -c "$dragon_gz" >"$work/dragon.ase"
    files+=("$work/dragon.ase")
    for format in ply stl obj; do
        [ -f "$work/dragon.$format" ] || "$convert" "$work/dragon.ase" "$work/dragon.$format"
        files+=("$work/dragon.$format")
    done
else
    echo "(no models/gen_dragon_871k.ase.gz under KORVEX_SHARED, ../shared or ../../shared: no dragon rows)" >&2
fi

# A sphere of FACES faces as binary PLY, written once (where scripts/bench_llvmpipe.sh --big
# writes its 10M sphere): korvex-sphere's ASE export converted, then removed.
spheres=$root/build/native/bench_models
make_sphere_ply() {
    local faces=$1 file=$spheres/sphere_$1.ply
    mkdir -p "$spheres"
    if [ ! -s "$file" ]; then
        "$sphere" "$faces" 200 "$spheres/sphere_$faces.ase"
        "$convert" "$spheres/sphere_$faces.ase" "$file"
        rm -f "$spheres/sphere_$faces.ase"
    fi
    files+=("$file")
}
if [ "$big" = 1 ]; then
    make_sphere_ply 10000000
    free_kb=$(awk '/MemAvailable/ { print $2 }' /proc/meminfo)
    disk_kb=$(df -Pk "$spheres" | awk 'NR == 2 { print $4 }')
    if [ -s "$spheres/sphere_50000000.ply" ] || { [ "$free_kb" -ge $((8 * 1024 * 1024)) ] &&
                                               [ "$disk_kb" -ge $((24 * 1024 * 1024)) ]; }; then
        make_sphere_ply 50000000
    else
        echo "(50M-face sphere left out: $((free_kb / 1024)) MB of memory free (8 GB needed)," \
             "$((disk_kb / 1024)) MB of disk (24 GB needed for its ASE export on the way))" >&2
    fi
fi

files+=("$@")

# Prints "SECONDS KILOBYTES FAULTS": the least CPU time (user + system; the wall clock of this
# shared 2-core machine mostly measures the other jobs), the peak resident set and the minor page
# faults of that run.
measure() {
    local best="" memory="" faults="" seconds kilobytes minor
    for _ in $(seq "$runs"); do
        /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || { cat "$work/time.txt" >&2; return 1; }
        seconds=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' "$work/time.txt")
        kilobytes=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
        minor=$(awk -F': ' '/Minor \(reclaiming a frame\) page faults/ { print $2 }' "$work/time.txt")
        if [ -z "$best" ] || awk "BEGIN { exit !($seconds < $best) }"; then
            best=$seconds
            memory=$kilobytes
            faults=$minor
        fi
    done
    echo "$best $memory $faults"
}

echo "$command"
echo "machine: $(nproc) processors, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; best of $runs runs by CPU time"
header='| file | MB | korvex load CPU s | assimp -r CPU s | assimp/korvex time | korvex load peak MB | assimp peak MB | assimp/korvex memory | korvex viewing peak MB | viewing/load peak | korvex load faults | assimp faults |'
rule='|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|'
if [ -n "$before" ]; then
    header="$header before load CPU s | before load peak MB | before load faults |"
    rule="$rule---:|---:|---:|"
fi
echo "$header"
echo "$rule"
for file in "${files[@]}"; do
    read -r ks km kf <<<"$(measure "$render" --info "$file")"
    bs="" bm="" bf=""
    if [ -n "$before" ]; then
        read -r bs bm bf <<<"$(measure "$before" --info "$file")"
    fi
    read -r as am af <<<"$(measure assimp info "$file" -r)"
    read -r _ vm _ <<<"$(measure "$render" "$file" --frames 5 --method 4 --texture "$root/check.bmp")"
    awk -v f="$(basename "$file")" -v b="$(stat -L -c %s "$file")" -v ks="$ks" -v km="$km" -v kf="$kf" -v bs="$bs" \
        -v bm="$bm" -v bf="$bf" -v as="$as" -v am="$am" -v af="$af" -v vm="$vm" 'BEGIN {
        printf "| %s | %.1f | %.2f | %.2f | %.1fx | %.0f | %.0f | %.1fx | %.0f | %.1fx | %d | %d |", f, b / 1048576, ks, as,
            (ks > 0 ? as / ks : 0), km / 1024, am / 1024, am / km, vm / 1024, vm / km, kf, af
        if (bs != "") printf " %.2f | %.0f | %d |", bs, bm / 1024, bf
        printf "\n" }'
done
