#!/usr/bin/env bash
# Builds the Windows package Korvex3D-<version>-win64.zip from the Windows build: korvex.exe,
# check.bmp, data/ with the sample models and their licences, and a short README for Windows
# users. The version is the one project(VERSION) sets in CMakeLists.txt. Usage:
#   scripts/package.sh [OUTPUT_DIR]      (default build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/package}
exe=$root/build/windows/shell/korvex.exe
[ -f "$exe" ] || { echo "package: $exe is missing (run scripts/build.sh windows)" >&2; exit 1; }

version=$(sed -n 's/^project(Korvex3D VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
name=Korvex3D-$version-win64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

mkdir -p "$stage/$name/data/licenses"
cp "$exe" "$root/check.bmp" "$stage/$name/"
cp "$root"/data/*.[aA][sS][eE] "$root/data/SOURCES.md" "$stage/$name/data/"
cp "$root"/data/licenses/*.txt "$stage/$name/data/licenses/"
sed "s/@VERSION@/$version/" "$root/scripts/README-Windows.txt" | sed 's/$/\r/' >"$stage/$name/README.txt"

mkdir -p "$out"
rm -f "$out/$name.zip"
(cd "$stage" && zip -q -r -X "$out/$name.zip" "$name")
echo "$out/$name.zip"
