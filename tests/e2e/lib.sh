# Helpers of the end-to-end suite: a virtual X display, one Wine prefix per run, the viewer under
# Wine, bounded waits for windows and titles, client-area screenshots and comparisons with
# korvex-render's pictures. Source it; every wait polls against a deadline, nothing sleeps blind.
# Failing checks keep their screenshots under build/e2e-artifacts/.

E2E_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
E2E_ARTIFACTS=$E2E_ROOT/build/e2e-artifacts
KORVEX_EXE=${KORVEX_EXE:-$E2E_ROOT/build/windows/shell/korvex.exe}
PROBE_EXE=$E2E_ROOT/build/windows/shell/korvex_probe.exe
KORVEX_RENDER=$E2E_ROOT/build/native/tools/korvex-render
E2E_TEXTURE=$E2E_ROOT/check.bmp
CLIENT_WIDTH=640
CLIENT_HEIGHT=480

E2E_WORK=""
XVFB_PID=""
VIEWER_PID=""
VIEWER_RC=""
E2E_FAILURES=0

e2e_log() { printf '%s e2e: %s\n' "$(date +%H:%M:%S)" "$*"; }

# Saves a screenshot of the whole screen under NAME and stops the run. The message goes to
# stderr: helpers that fail inside $(...) would otherwise hand it to the caller's variable.
e2e_fail() {
    local message=$1 name=${2:-failure}
    mkdir -p "$E2E_ARTIFACTS"
    import -display "$DISPLAY" -window root "$E2E_ARTIFACTS/$name-screen.png" 2>/dev/null || true
    cp "$E2E_WORK/viewer.log" "$E2E_ARTIFACTS/" 2>/dev/null || true # the work folder goes at exit
    e2e_log "FAIL: $message (screenshots in $E2E_ARTIFACTS)" >&2
    exit 1
}

e2e_cleanup() {
    if [ -n "$VIEWER_PID" ] && kill -0 "$VIEWER_PID" 2>/dev/null; then
        kill "$VIEWER_PID" 2>/dev/null || true
    fi
    # The suite's prefix and any other a check made in the work folder (named *prefix).
    local prefix
    for prefix in "${WINEPREFIX:-}" "$E2E_WORK"/*prefix; do
        [ -n "$prefix" ] && [ -d "$prefix" ] && { WINEPREFIX=$prefix timeout 20 wineserver -k 2>/dev/null || true; }
    done
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    [ -n "$E2E_WORK" ] && rm -rf "$E2E_WORK"
}

# Starts Xvfb on a free display or display E2E_DISPLAY (24-bit, 1024 x 768) and a fresh Wine prefix with a
# persistent server, so every later Wine process starts quickly.
e2e_start() {
    rm -rf "$E2E_ARTIFACTS"
    mkdir -p "$E2E_ARTIFACTS"
    E2E_WORK=$(mktemp -d /tmp/korvex-e2e.XXXXXX)
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM

    local number
    for number in ${E2E_DISPLAY:-$(seq 90 190)}; do # E2E_DISPLAY: one number of the caller's own
        [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] || break
    done
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$E2E_WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    export DISPLAY=":$number"
    local deadline=$((SECONDS + 15))
    until xdpyinfo >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || { cat "$E2E_WORK/xvfb.log" >&2; e2e_log "FAIL: Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done

    export WINEPREFIX=$E2E_WORK/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    e2e_log "creating the Wine prefix on $DISPLAY"
    mkdir -p "$WINEPREFIX"
    wineserver -p # stays up between Wine processes until wineserver -k at clean-up
    timeout 180 wineboot -i >"$E2E_WORK/wineboot.log" 2>&1 || { cat "$E2E_WORK/wineboot.log"; e2e_fail "wineboot failed" wineboot; }
}

# Makes a run folder DIR holding data/ (the repository's sample models) and, unless the
# second argument is "no-texture", check.bmp.
e2e_run_folder() {
    local dir=$1
    mkdir -p "$dir/data"
    cp "$E2E_ROOT"/data/*.[aA][sS][eE] "$dir/data/"
    [ "${2:-}" = no-texture ] || cp "$E2E_TEXTURE" "$dir/"
}

# Drops the mode the dialog remembers from the prefix's settings file, so that the dialog offers
# Software again, as on a first run.
e2e_forget_mode() {
    find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Korvex3D/korvex.ini' -exec sed -i '/^mode=/d' {} + 2>/dev/null || true
}

# Starts korvex.exe from the run folder DIR in the background.
e2e_start_viewer() {
    local dir=$1
    VIEWER_RC=""
    (cd "$dir" && exec wine "$KORVEX_EXE") >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
}

# Waits up to SECONDS for the viewer to end; sets VIEWER_RC to its exit code.
e2e_wait_exit() {
    local seconds=${1:-20} deadline=$((SECONDS + ${1:-20}))
    while kill -0 "$VIEWER_PID" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || e2e_fail "korvex.exe still running after ${seconds}s" exit-timeout
        sleep 0.1
    done
    VIEWER_RC=0
    wait "$VIEWER_PID" || VIEWER_RC=$?
    VIEWER_PID=""
}

e2e_expect_exit_zero() {
    e2e_wait_exit "${2:-20}"
    [ "$VIEWER_RC" = 0 ] || e2e_fail "$1: exit code $VIEWER_RC, expected 0" "$1"
}

# Prints the id of the first visible window whose title matches the extended regex, waiting up
# to SECONDS for it.
e2e_wait_window() {
    local pattern=$1 seconds=${2:-20} id
    local deadline=$((SECONDS + seconds))
    while :; do
        id=$(xdotool search --onlyvisible --name "$pattern" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        [ $SECONDS -lt $deadline ] || e2e_fail "no window titled /$pattern/ within ${seconds}s" "window-$(echo "$pattern" | tr -cd 'A-Za-z0-9')"
        sleep 0.1
    done
}

# Succeeds when no visible window matches; waits up to SECONDS for them to go.
e2e_wait_no_window() {
    local pattern=$1 seconds=${2:-10}
    local deadline=$((SECONDS + seconds))
    while xdotool search --onlyvisible --name "$pattern" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || e2e_fail "window /$pattern/ still shown after ${seconds}s" "still-$(echo "$pattern" | tr -cd 'A-Za-z0-9')"
        sleep 0.1
    done
}

e2e_window_exists() { xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; }

# Waits until the title of window ID matches the extended regex; prints the title.
e2e_wait_title() {
    local id=$1 pattern=$2 seconds=${3:-10} title
    local deadline=$((SECONDS + seconds))
    while :; do
        title=$(xdotool getwindowname "$id" 2>/dev/null || true)
        if printf '%s\n' "$title" | grep -Eq -- "$pattern"; then
            echo "$title"
            return 0
        fi
        [ $SECONDS -lt $deadline ] || e2e_fail "title [$title] does not match /$pattern/ within ${seconds}s" title
        sleep 0.1
    done
}

# Screen position of the client area of the main window ID: "X Y". Without a window manager the
# X window holds the menu bar above the 640 x 480 client area. E2E_CLIENT_ORIGIN, when set, is
# taken as it is (in a Wine virtual desktop the X window does not show the Win32 geometry).
e2e_client_origin() {
    if [ -n "${E2E_CLIENT_ORIGIN:-}" ]; then
        echo "$E2E_CLIENT_ORIGIN"
        return 0
    fi
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $((Y + HEIGHT - CLIENT_HEIGHT))"
}

# Writes the client area of window ID, as the screen shows it, to OUT (any ImageMagick format).
e2e_client_shot() {
    local origin
    origin=$(e2e_client_origin "$1")
    import -display "$DISPLAY" -window root -crop "${CLIENT_WIDTH}x${CLIENT_HEIGHT}+${origin% *}+${origin#* }" +repage "$2"
}

# The picture the viewer must show: korvex-render's frame of MODEL for METHOD, ROT, EYE and FOG
# with the four overlay lines drawn over it by the Win32 probe (same DC defaults, same 5-6-5
# DIB). The drawn and face counts come from drawn_count. Writes OUT (PPM). E2E_RENDER_TEXTURE
# (default the texture file) is the texture korvex-render draws with; "none" for a mode that
# reads none.
e2e_expected_frame() {
    local model=$1 method=$2 rot=$3 eye=$4 fog=$5 out=$6 counts
    "$KORVEX_RENDER" "$model" -o "$E2E_WORK/render.png" --method "$method" --texture "${E2E_RENDER_TEXTURE:-$E2E_TEXTURE}" \
        --rot "$rot" --eye "$eye" --fog "$fog" --size "${CLIENT_WIDTH}x${CLIENT_HEIGHT}" ||
        e2e_fail "korvex-render failed for $model" render
    convert "$E2E_WORK/render.png" "$E2E_WORK/render.ppm"
    counts=$("$E2E_WORK/drawn_count" "$model" "$E2E_TEXTURE" "$method" "$rot" "$eye" "$fog") ||
        e2e_fail "drawn_count failed for $model" counts
    local eyeX eyeY eyeZ
    IFS=, read -r eyeX eyeY eyeZ <<<"$eye"
    wine "$PROBE_EXE" overlay "$(winepath -w "$E2E_WORK/render.ppm")" "$(winepath -w "$out")" \
        ${counts% *} ${counts#* } "$method" "$eyeX" "$eyeY" "$eyeZ" >/dev/null 2>&1 ||
        e2e_fail "korvex_probe overlay failed" probe
}

# Polls until the client area of window ID is black but for one line of text centred in it (the
# empty window's hint): the bounding box of what is not black is a line's height, some hundreds
# of pixels wide, and its centre within 3 pixels of the client's. WIDTH HEIGHT and ORIGIN ("X Y")
# default to 640 480 and e2e_client_origin's.
e2e_expect_empty_hint() {
    local id=$1 name=$2 width=${3:-$CLIENT_WIDTH} height=${4:-$CLIENT_HEIGHT} origin=${5:-} shot=$E2E_WORK/hint-$2.png
    [ -n "$origin" ] || origin=$(e2e_client_origin "$id")
    local box w h x y deadline=$((SECONDS + 10))
    while :; do
        import -display "$DISPLAY" -window root -crop "${width}x${height}+${origin% *}+${origin#* }" +repage "$shot"
        box=$(convert "$shot" -bordercolor black -border 1 -format '%@' info: 2>/dev/null || true)
        if [[ "$box" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
            w=${BASH_REMATCH[1]} h=${BASH_REMATCH[2]} x=$((BASH_REMATCH[3] - 1)) y=$((BASH_REMATCH[4] - 1))
            if [ "$w" -ge 200 ] && [ "$w" -le 600 ] && [ "$h" -ge 8 ] && [ "$h" -le 40 ] &&
               [ $(((2 * x + w - width) / 2)) -ge -3 ] && [ $(((2 * x + w - width) / 2)) -le 3 ] &&
               [ $(((2 * y + h - height) / 2)) -ge -3 ] && [ $(((2 * y + h - height) / 2)) -le 3 ]; then
                return 0
            fi
        fi
        if [ $SECONDS -ge $deadline ]; then
            cp "$shot" "$E2E_ARTIFACTS/$name-actual.png"
            e2e_fail "$name: not a black client with a centred hint line (drawn box [$box] in ${width} x ${height})" "$name"
        fi
        sleep 0.2
    done
}

# Polls the client area of window ID until it equals the expected frame pixel for pixel, for up
# to SECONDS. On a mismatch keeps the last screenshot, the expectation and their difference.
e2e_expect_frame() {
    local id=$1 name=$2 model=$3 method=$4 rot=$5 eye=$6 fog=$7 seconds=${8:-10}
    local expected=$E2E_WORK/expected-$name.ppm shot=$E2E_WORK/shot-$name.png differing
    e2e_expected_frame "$model" "$method" "$rot" "$eye" "$fog" "$expected"
    local deadline=$((SECONDS + seconds))
    while :; do
        e2e_client_shot "$id" "$shot"
        differing=$(compare -metric AE "$shot" "$expected" null: 2>&1 || true)
        [ "$differing" = 0 ] && { e2e_log "ok: $name matches korvex-render pixel for pixel"; return 0; }
        if [ $SECONDS -ge $deadline ]; then
            cp "$shot" "$E2E_ARTIFACTS/$name-actual.png"
            convert "$expected" "$E2E_ARTIFACTS/$name-expected.png"
            compare "$shot" "$expected" "$E2E_ARTIFACTS/$name-diff.png" 2>/dev/null || true
            e2e_fail "$name: $differing pixels differ from korvex-render's picture" "$name"
        fi
        sleep 0.1
    done
}

# The texts of a top-level window's controls (message boxes: the message), one per line.
e2e_window_texts() {
    wine "$PROBE_EXE" texts "$1" 2>/dev/null | tr -d '\r'
}

# Drags with BUTTON (1 left, 3 right) from client point (X1, Y1) to (X2, Y2) of window ID in
# a few steps, as a hand would.
e2e_drag() {
    local id=$1 button=$2 x1=$3 y1=$4 x2=$5 y2=$6 origin ox oy step
    origin=$(e2e_client_origin "$id")
    ox=${origin% *}
    oy=${origin#* }
    # A --sync move to where the pointer already is waits forever for motion: skip such steps.
    local x y last=""
    [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd,)" = "$((ox + x1)),$((oy + y1))" ] ||
        xdotool mousemove --sync $((ox + x1)) $((oy + y1))
    xdotool mousedown "$button"
    last="$((ox + x1)),$((oy + y1))"
    for step in 1 2 3 4 5; do
        x=$((ox + x1 + (x2 - x1) * step / 5))
        y=$((oy + y1 + (y2 - y1) * step / 5))
        [ "$x,$y" = "$last" ] && continue
        xdotool mousemove --sync "$x" "$y"
        last="$x,$y"
    done
    xdotool mouseup "$button"
}

e2e_ok() { e2e_log "ok: $*"; }

# Gives window ID the keyboard focus (there is no window manager to do it) and presses KEYS.
e2e_press() {
    local id=$1
    shift
    xdotool windowfocus --sync "$id" 2>/dev/null || xdotool windowfocus "$id" 2>/dev/null || true
    xdotool key "$@"
}
