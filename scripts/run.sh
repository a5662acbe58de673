#!/usr/bin/env bash
# Builds what is missing and starts the viewer from the run folder (the repository root, which
# holds check.bmp and data/). On Linux korvex.exe runs under Wine and needs an X display; on
# Windows (Git Bash, MSYS2) the executable starts directly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

case "$(uname -s)" in
MINGW* | MSYS* | CYGWIN*)
    [ -x "$root/build/windows/shell/korvex.exe" ] || {
        cmake -S "$root" -B "$root/build/windows" -DCMAKE_BUILD_TYPE=Release
        cmake --build "$root/build/windows"
    }
    cd "$root"
    exec "$root/build/windows/shell/korvex.exe"
    ;;
esac

"$root/scripts/setup.sh"
"$root/scripts/build.sh" windows >/dev/null

if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    [ -x "$root/build/native/tools/korvex-render" ] || "$root/scripts/build.sh" native
    cat >&2 <<MESSAGE
run: no X display is available, so the viewer cannot open its window here.
Built: $root/build/windows/shell/korvex.exe
Start it from a desktop session (DISPLAY set), or render a model to a PNG without a display:
  cd $root && build/native/tools/korvex-render data/gen_teapot.ase -o teapot.png --rot 20,30,0
(korvex-render --help lists the view, method and fog options.)
MESSAGE
    exit 1
fi

cd "$root"
export WINEDEBUG=${WINEDEBUG:--all}
exec wine "$root/build/windows/shell/korvex.exe"
