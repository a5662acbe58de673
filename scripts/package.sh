#!/usr/bin/env bash
# Builds the Windows packages from the Windows build: Korvex3D-<version>-win64.zip (korvex.exe,
# korvex_thumbs.dll, the Explorer thumbnail handler, check.bmp, data/ with the sample models and
# their licences, and a short README for Windows users) and, with makensis (Debian nsis), Korvex3D-<version>-setup.exe, the per-user installer of
# the same files (installer/korvex.nsi). The version is the one project(VERSION) sets in
# CMakeLists.txt. Usage:
#   scripts/package.sh [OUTPUT_DIR]      (default build/package)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/package}
exe=$root/build/windows/shell/korvex.exe
[ -f "$exe" ] || { echo "package: $exe is missing (run scripts/build.sh windows)" >&2; exit 1; }
thumbs=$root/build/windows/thumbs/korvex_thumbs.dll
[ -f "$thumbs" ] || { echo "package: $thumbs is missing (run scripts/build.sh windows)" >&2; exit 1; }

version=$(sed -n 's/^project(Korvex3D VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "package: no version in CMakeLists.txt" >&2; exit 1; }
name=Korvex3D-$version-win64
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# The samples: the ASE exports and one small model of each other format, where data/ has one.
mkdir -p "$stage/$name/data/licenses"
cp "$exe" "$thumbs" "$root/check.bmp" "$stage/$name/"
for sample in "$root"/data/*; do
    case ${sample,,} in
        *.ase | *.obj | *.stl | *.ply | *.gltf | *.glb | *.off | *.3mf) cp "$sample" "$stage/$name/data/" ;;
    esac
done
cp "$root/data/SOURCES.md" "$stage/$name/data/"
cp "$root"/data/licenses/*.txt "$stage/$name/data/licenses/"
sed "s/@VERSION@/$version/" "$root/scripts/README-Windows.txt" | sed 's/$/\r/' >"$stage/$name/README.txt"

mkdir -p "$out"
rm -f "$out/$name.zip"
(cd "$stage" && zip -q -r -X "$out/$name.zip" "$name")
echo "$out/$name.zip"

if ! command -v makensis >/dev/null; then
    echo "package: makensis is missing (Debian nsis, scripts/setup.sh installs it): no installer built" >&2
    exit 0
fi
# The installer's file lists, from the zip's files: a File line per file and, for the
# uninstaller, a Delete line per file and an RMDir per folder, deepest first. The thumbnail
# handler is left out: its own section installs it (-DTHUMBS_DLL), and the uninstaller deletes it.
aux=$stage/installer
mkdir -p "$aux"
cp "$root/shell/resources/korvex.ico" "$aux/"
: >"$aux/files.nsh"
: >"$aux/unfiles.nsh"
while IFS= read -r folder; do
    windows=${folder#.}
    windows=${windows//\//\\}
    echo "SetOutPath \"\$INSTDIR$windows\"" >>"$aux/files.nsh"
    find "$stage/$name/$folder" -maxdepth 1 -type f ! -path "$stage/$name/./korvex_thumbs.dll" | LC_ALL=C sort | while IFS= read -r file; do
        echo "File \"$file\"" >>"$aux/files.nsh"
        echo "Delete \"\$INSTDIR$windows\\$(basename "$file")\"" >>"$aux/unfiles.nsh"
    done
done < <(cd "$stage/$name" && find . -type d | LC_ALL=C sort)
(cd "$stage/$name" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while IFS= read -r folder; do
    windows=${folder#.}
    echo "RMDir \"\$INSTDIR${windows//\//\\}\"" >>"$aux/unfiles.nsh"
done
setup=$out/Korvex3D-$version-setup.exe
rm -f "$setup"
makensis -V2 -DVERSION="$version" -DAUX="$aux" -DTHUMBS_DLL="$stage/$name/korvex_thumbs.dll" -DOUTFILE="$setup" "$root/installer/korvex.nsi" >&2
echo "$setup"
