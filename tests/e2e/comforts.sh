#!/usr/bin/env bash
# End-to-end checks of the viewer's comforts: the command line, framing (F), reset (Home), the
# wheel, dropped files, Save Image (Ctrl+S, F12), the key list, the recent files and their
# settings file, the idle loop's CPU use and the end of a drag on capture loss. Sourced by
# run_e2e.sh after lib.sh and display_modes.sh; it can also run alone:
#   tests/e2e/comforts.sh
# Pictures of the software mode are compared pixel for pixel with korvex-render's (--frame for a
# framed view); the OpenGL and Direct3D pictures by silhouette, as display_modes.sh does.

COMFORTS_PROBE=""
COMFORTS_RUN=""

# Builds the comforts probe and drawn_count (when run alone), and a run folder holding a tiny
# (0.01 units) and a huge (100,000 units) copy of the teapot in a folder whose name has a space
# and a letter beyond ASCII.
comforts_setup() {
    COMFORTS_PROBE=$E2E_WORK/comforts_probe.exe
    x86_64-w64-mingw32-g++ -std=c++17 -O2 -static "$E2E_ROOT/tests/e2e/comforts_probe.cpp" -o "$COMFORTS_PROBE" \
        -lgdi32 -lshell32 || e2e_fail "cannot build the comforts probe" comforts-probe
    [ -x "$E2E_WORK/drawn_count" ] || g++ -std=c++17 -O2 -ffp-contract=off -I"$E2E_ROOT" \
        "$E2E_ROOT/tests/e2e/drawn_count.cpp" "$E2E_ROOT/build/native/libkorvex_core.a" -o "$E2E_WORK/drawn_count"
    COMFORTS_RUN=$E2E_WORK/comforts
    e2e_run_folder "$COMFORTS_RUN"
    mkdir -p "$COMFORTS_RUN/my modèles"
    local scale name
    for scale in 0.01 100000; do
        [ "$scale" = 0.01 ] && name=tiny || name=huge
        awk -v s="$scale" '/\*MESH_VERTEX /{ $3*=s; $4*=s; $5*=s } { print }' "$E2E_ROOT/data/gen_teapot.ase" \
            >"$COMFORTS_RUN/my modèles/$name teapot.ase"
    done
}

# Starts korvex.exe from the comforts run folder with the given arguments.
comforts_start() {
    VIEWER_RC=""
    (cd "$COMFORTS_RUN" && exec wine "$KORVEX_EXE" "$@") >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
}

# The expected client picture as e2e_expected_frame makes it, optionally of the framed view.
comforts_expected_frame() {
    local model=$1 rot=$2 eye=$3 frame=$4 out=$5 counts frameOption="" frameWord=""
    [ "$frame" = framed ] && { frameOption=--frame; frameWord=frame; }
    "$KORVEX_RENDER" "$model" -o "$E2E_WORK/render.png" --method 4 --texture "$E2E_TEXTURE" --rot "$rot" --eye "$eye" \
        --fog on $frameOption || e2e_fail "korvex-render failed for $model" render
    convert "$E2E_WORK/render.png" "$E2E_WORK/render.ppm"
    counts=$("$E2E_WORK/drawn_count" "$model" "$E2E_TEXTURE" 4 "$rot" "$eye" on $frameWord) ||
        e2e_fail "drawn_count failed for $model" counts
    local eyeX eyeY eyeZ
    IFS=, read -r eyeX eyeY eyeZ <<<"$eye"
    wine "$PROBE_EXE" overlay "$(winepath -w "$E2E_WORK/render.ppm")" "$(winepath -w "$out")" \
        ${counts% *} ${counts#* } 4 "$eyeX" "$eyeY" "$eyeZ" >/dev/null 2>&1 || e2e_fail "korvex_probe overlay failed" probe
}

# Polls the client area of window ID until it equals the expected picture pixel for pixel.
comforts_expect_frame() {
    local id=$1 name=$2 model=$3 rot=$4 eye=$5 frame=$6 seconds=${7:-10}
    local expected=$E2E_WORK/expected-$name.ppm shot=$E2E_WORK/shot-$name.png differing
    comforts_expected_frame "$model" "$rot" "$eye" "$frame" "$expected"
    local deadline=$((SECONDS + seconds))
    while :; do
        e2e_client_shot "$id" "$shot"
        differing=$(compare -metric AE "$shot" "$expected" null: 2>&1 || true)
        [ "$differing" = 0 ] && { e2e_ok "$name matches korvex-render pixel for pixel"; return 0; }
        if [ $SECONDS -ge $deadline ]; then
            cp "$shot" "$E2E_ARTIFACTS/$name-actual.png"
            convert "$expected" "$E2E_ARTIFACTS/$name-expected.png"
            e2e_fail "$name: $differing pixels differ from korvex-render's picture" "$name"
        fi
        sleep 0.1
    done
}

# The eye's z after NOTCHES wheel notches nearer from Z, computed as the viewer does (each notch
# in double, rounded to float). Printed so that korvex-render reads back the same float.
comforts_wheel_z() {
    python3 -c '
import struct, sys
z, n = float(sys.argv[1]), int(sys.argv[2])
f = lambda x: struct.unpack("f", struct.pack("f", x))[0]
d = -z
for _ in range(n):
    d = max(50.0, f(d * (1.0 - 0.1)))
print(repr(-d))' "$1" "$2"
}

# Moves the pointer to screen point X Y and waits for the move; a move to where the pointer
# already is would wait forever for motion, so it is skipped.
comforts_move() {
    [ "$(xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd,)" = "$1,$2" ] ||
        xdotool mousemove --sync "$1" "$2"
}

# Waits for FILE to exist and be complete (size steady); fails after SECONDS.
comforts_wait_file() {
    local file=$1 seconds=${2:-10} deadline size previous=-1
    deadline=$((SECONDS + seconds))
    while :; do
        if [ -s "$file" ]; then
            size=$(stat -c %s "$file")
            [ "$size" = "$previous" ] && return 0
            previous=$size
        fi
        [ $SECONDS -lt $deadline ] || e2e_fail "no file $file within ${seconds}s" "$(basename "$file" | tr -cd 'A-Za-z0-9')"
        sleep 0.2
    done
}

# Dismisses the Error box after checking it says PATTERN (and ALSO, when given).
comforts_expect_error() {
    local pattern=$1 label=$2 also=${3:-} box texts
    box=$(e2e_wait_window '^Error$')
    texts=$(e2e_window_texts Error)
    grep -Eq -- "$pattern" <<<"$texts" || e2e_fail "$label: the Error box does not say /$pattern/: $texts" "$label"
    [ -z "$also" ] || grep -Eq -- "$also" <<<"$texts" || e2e_fail "$label: the Error box does not say /$also/: $texts" "$label"
    e2e_press "$box" Return
    e2e_wait_no_window '^Error$'
}

# The CPU seconds (user + system) used so far by the processes of this run's Wine prefix: the
# viewer and the Wine server, which does the work of every PeekMessage a spinning loop makes.
comforts_cpu_seconds() {
    local pid total=0 ticks
    for pid in $(pgrep -f 'korvex\.exe|wineserver' || true); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            ticks=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
            total=$((total + ticks))
        fi
    done
    awk -v ticks="$total" -v tick="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f\n", ticks / tick }'
}

test_comforts_command_line() {
    local box
    comforts_start --mode vulkan
    comforts_expect_error 'Unknown mode "vulkan"' bad-mode 'Usage: korvex.exe'

    e2e_wait_exit 20
    [ "$VIEWER_RC" = 2 ] || e2e_fail "a bad option ends with exit code $VIEWER_RC, expected 2" bad-option
    comforts_start one.ase two.ase
    comforts_expect_error 'Only one model' two-models
    e2e_wait_exit 20
    [ "$VIEWER_RC" = 2 ] || e2e_fail "two models end with exit code $VIEWER_RC, expected 2" two-models
    e2e_ok "bad options: an Error box with the usage, exit code 2"

    comforts_start --help
    box=$(e2e_wait_window '^Korvex3D Usage$')
    e2e_window_texts 'Korvex3D Usage' | grep -q -- '--mode software|opengl|direct3d' || e2e_fail "--help does not show the usage" help
    e2e_press "$box" Return
    e2e_expect_exit_zero help
    e2e_ok "--help shows the usage and ends with exit code 0"
}

test_comforts_view() {
    local main tiny z
    tiny="$COMFORTS_RUN/my modèles/tiny teapot.ase"
    huge="$COMFORTS_RUN/my modèles/huge teapot.ase"
    rm -f "$COMFORTS_RUN/my modèles"/korvex-*.png

    # --mode skips the dialog; --frame frames the model named with a space and a non-ASCII letter.
    comforts_start --mode software --frame "my modèles\\tiny teapot.ase"
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    e2e_window_exists '^Korvex3D$' && e2e_fail "--mode still showed the mode dialog" mode-dialog
    comforts_expect_frame "$main" cli-framed-tiny "$tiny" 0,0,0 0,0,-320 framed
    e2e_ok "the command line opens a model in a folder named with a space and 'è', framed"

    # The wheel: whole notches through X, then three third-notches from a probe make one notch.
    e2e_press "$main" Home
    comforts_expect_frame "$main" home-tiny "$tiny" 0,0,0 0,0,-320 unframed
    e2e_press "$main" f
    comforts_expect_frame "$main" f-tiny "$tiny" 0,0,0 0,0,-320 framed
    local origin
    origin=$(e2e_client_origin "$main")
    comforts_move $((${origin% *} + 320)) $((${origin#* } + 240))
    xdotool click 4 click 4
    z=$(comforts_wheel_z -320 2)
    comforts_expect_frame "$main" wheel-2-notches "$tiny" 0,0,0 "0,0,$z" framed
    wine "$COMFORTS_PROBE" wheel 40 40 >/dev/null 2>&1
    sleep 0.5
    comforts_expect_frame "$main" wheel-two-thirds "$tiny" 0,0,0 "0,0,$z" framed 2
    wine "$COMFORTS_PROBE" wheel 40 >/dev/null 2>&1
    z=$(comforts_wheel_z -320 3)
    comforts_expect_frame "$main" wheel-3-notches "$tiny" 0,0,0 "0,0,$z" framed
    xdotool click 5
    z=$(python3 -c 'import struct,sys; f=lambda x: struct.unpack("f", struct.pack("f", x))[0]; print(repr(-f(-float(sys.argv[1]) / 0.9)))' "$z")
    comforts_expect_frame "$main" wheel-back "$tiny" 0,0,0 "0,0,$z" framed
    e2e_ok "wheel notches move the eye a tenth of its distance; partial notches add up"

    # A left drag turns the framed model; Home gives the start-up picture back exactly.
    e2e_drag "$main" 1 300 240 330 250
    comforts_expect_frame "$main" framed-turned "$tiny" 10,30,0 "0,0,$z" framed
    e2e_press "$main" Home
    comforts_expect_frame "$main" home "$tiny" 0,0,0 0,0,-320 unframed
    e2e_ok "Home restores the start-up view"

    # A drag ends when the window loses the capture; the turn stays where it was.
    origin=$(e2e_client_origin "$main")
    comforts_move $((${origin% *} + 300)) $((${origin#* } + 240))
    xdotool mousedown 1
    comforts_move $((${origin% *} + 320)) $((${origin#* } + 240))
    comforts_expect_frame "$main" drag-before-loss "$tiny" 0,20,0 0,0,-320 unframed
    wine "$COMFORTS_PROBE" cancelmode >/dev/null 2>&1
    comforts_move $((${origin% *} + 350)) $((${origin#* } + 260))
    comforts_move $((${origin% *} + 360)) $((${origin#* } + 270))
    sleep 0.5
    comforts_expect_frame "$main" drag-after-loss "$tiny" 0,20,0 0,0,-320 unframed 2
    xdotool mouseup 1
    e2e_ok "a drag ends when the window loses the capture"

    e2e_press "$main" Escape
    e2e_expect_exit_zero comforts-view
}

test_comforts_save_drop_keys() {
    local main tiny huge shot
    tiny="$COMFORTS_RUN/my modèles/tiny teapot.ase"
    huge="$COMFORTS_RUN/my modèles/huge teapot.ase"
    rm -f "$COMFORTS_RUN/my modèles"/korvex-*.png
    comforts_start --mode software --frame "my modèles\\tiny teapot.ase"
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)

    # F12 twice: korvex-0001.png and, korvex-0002.png being taken, korvex-0003.png beside the
    # model, each the picture shown.
    comforts_expect_frame "$main" before-f12 "$tiny" 0,0,0 0,0,-320 framed
    touch "$COMFORTS_RUN/my modèles/korvex-0002.png" # taken: F12 never overwrites
    e2e_press "$main" F12
    comforts_wait_file "$COMFORTS_RUN/my modèles/korvex-0001.png"
    e2e_press "$main" F12
    comforts_wait_file "$COMFORTS_RUN/my modèles/korvex-0003.png"
    [ ! -s "$COMFORTS_RUN/my modèles/korvex-0002.png" ] || e2e_fail "F12 overwrote korvex-0002.png" f12-overwrite
    shot=$E2E_WORK/shot-before-f12.png
    for saved in 0001 0003; do
        file "$COMFORTS_RUN/my modèles/korvex-$saved.png" | grep -q 'PNG image data, 640 x 480' ||
            e2e_fail "korvex-$saved.png is not a 640 x 480 PNG" f12-format
        [ "$(compare -metric AE "$COMFORTS_RUN/my modèles/korvex-$saved.png" "$shot" null: 2>&1 || true)" = 0 ] ||
            { cp "$COMFORTS_RUN/my modèles/korvex-$saved.png" "$E2E_ARTIFACTS/"; e2e_fail "korvex-$saved.png differs from the screen" f12-picture; }
    done
    ls "$COMFORTS_RUN/my modèles" | grep -qi '\.tmp$' && e2e_fail "a temporary file was left behind" f12-temporary
    e2e_ok "F12 saves korvex-NNNN.png beside the model, equal to the screen, never overwriting"

    # Ctrl+S: the save dialog, PNG by default, then BMP by its extension.
    local dialog
    for name in saved.png saved.bmp; do
        e2e_press "$main" ctrl+s
        dialog=$(e2e_wait_window '^Save Image$')
        xdotool type --delay 20 "$(winepath -w "$E2E_WORK")\\$name"
        xdotool key Return
        e2e_wait_no_window '^Save Image$'
        comforts_wait_file "$E2E_WORK/$name"
        [ "$(compare -metric AE "$E2E_WORK/$name" "$shot" null: 2>&1 || true)" = 0 ] ||
            { cp "$E2E_WORK/$name" "$E2E_ARTIFACTS/"; e2e_fail "$name differs from the screen" save-as; }
    done
    file "$E2E_WORK/saved.png" | grep -q 'PNG image data' || e2e_fail "saved.png is not a PNG" save-as-png
    file "$E2E_WORK/saved.bmp" | grep -q 'PC bitmap' || e2e_fail "saved.bmp is not a BMP" save-as-bmp
    e2e_ok "File > Save Image (Ctrl+S) writes PNG and BMP equal to the screen"

    # A folder that cannot take the file: an Error box and nothing left behind. As root a mode
    # bit stops nothing, so there the folder is a full disk (an 8 KiB tmpfs) instead.
    local locked=$E2E_WORK/locked how="read-only folder"
    mkdir -p "$locked"
    if [ "$(id -u)" = 0 ] && mount -t tmpfs -o size=8k tmpfs "$locked" 2>/dev/null; then
        how="full disk"
    else
        chmod 555 "$locked"
    fi
    e2e_press "$main" ctrl+s
    dialog=$(e2e_wait_window '^Save Image$')
    xdotool type --delay 20 "$(winepath -w "$locked")\\no.png"
    xdotool key Return
    comforts_expect_error 'Cannot write the image' save-locked
    local left
    left=$(ls -A "$locked")
    [ "$how" = "full disk" ] && umount "$locked"
    [ -z "$left" ] || e2e_fail "a file was left on the $how: $left" save-locked
    e2e_ok "saving on a $how: an Error box, nothing left behind"

    # F1 lists the keys, the new ones included.
    e2e_press "$main" F1
    local box keys
    box=$(e2e_wait_window '^Keys$')
    keys=$(e2e_window_texts Keys)
    for key in Esc Space Home F12 F1 Ctrl+S Wheel 'Left drag' 'Right drag' 'Frame Model' 'Reset View'; do
        grep -q -- "$key" <<<"$keys" || e2e_fail "the key list lacks '$key'" keys
    done
    e2e_press "$box" Return
    e2e_wait_no_window '^Keys$'
    e2e_ok "F1 lists every key, mouse action and menu shortcut"

    # A dropped file opens as File > Open ASE does; a second dropped file is ignored.
    wine "$COMFORTS_PROBE" drop "$(winepath -w "$huge")" "$(winepath -w "$tiny")" >/dev/null 2>&1 ||
        e2e_fail "the probe could not drop the files" drop
    comforts_expect_frame "$main" dropped-huge "$huge" 0,0,0 0,0,-320 unframed
    e2e_press "$main" f
    comforts_expect_frame "$main" f-huge "$huge" 0,0,0 0,0,-320 framed
    e2e_window_exists '^Error$' && e2e_fail "an Error box appeared for a good drop" drop
    e2e_ok "a dropped model opens (the first of two) and F frames a 100,000-unit model"

    # A dropped folder or a file that is not a model: the Error box, the model kept.
    wine "$COMFORTS_PROBE" drop "$(winepath -w "$COMFORTS_RUN/my modèles")" >/dev/null 2>&1
    comforts_expect_error 'is a folder' drop-folder
    printf 'not a model\n' >"$COMFORTS_RUN/notes.ase"
    wine "$COMFORTS_PROBE" drop "$(winepath -w "$COMFORTS_RUN/notes.ase")" >/dev/null 2>&1
    comforts_expect_error 'notes.ase' drop-not-a-model
    comforts_expect_frame "$main" kept-after-drops "$huge" 0,0,0 0,0,-320 framed
    e2e_ok "a dropped folder or non-model: an Error box, the model kept"

    # The version in the About box's credit line.
    e2e_press "$main" alt+h
    xdotool key a
    box=$(e2e_wait_window '^About$')
    e2e_window_texts About | grep -Eq 'version [0-9]+\.[0-9]+\.[0-9]+' || e2e_fail "the About box shows no version" about-version
    e2e_press "$box" Return
    e2e_wait_no_window '^About$'
    e2e_ok "the About box's credit line shows the version"

    e2e_press "$main" Escape
    e2e_expect_exit_zero comforts-save-drop-keys
}

test_comforts_recent_and_idle() {
    local main ini cpuStart cpuEnd used
    ini=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Korvex3D/korvex.ini' | head -1)
    [ -f "$ini" ] || e2e_fail "no settings file was written under the application data folder" recent-ini
    # The names are UTF-8, compared as bytes.
    LC_ALL=C grep -aq '^recent1=.*huge teapot.ase' "$ini" && LC_ALL=C grep -aq '^recent2=.*tiny teapot.ase' "$ini" ||
        e2e_fail "the settings file does not list the huge then the tiny teapot: $(cat "$ini")" recent-ini

    # Restarted without a model: the idle loop waits; File > 1 opens the most recent model.
    comforts_start --mode software
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    sleep 1
    cpuStart=$(comforts_cpu_seconds)
    sleep 4
    cpuEnd=$(comforts_cpu_seconds)
    used=$(awk -v a="$cpuStart" -v b="$cpuEnd" 'BEGIN { printf "%.2f", b - a }')
    e2e_log "idle without a model: $used CPU seconds in 4 s"
    awk -v used="$used" 'BEGIN { exit !(used < 0.2) }' || e2e_fail "without a model the viewer used $used CPU seconds in 4 s" idle-cpu
    e2e_ok "without a model the loop waits: $used CPU seconds in 4 s"

    e2e_press "$main" F12
    comforts_expect_error 'no model' f12-no-model
    ls "$COMFORTS_RUN" | grep -q '^korvex-' && e2e_fail "F12 without a model wrote a file" f12-no-model
    e2e_ok "F12 without a model: an Error box, no file"

    e2e_press "$main" alt+f
    xdotool key 1
    comforts_expect_frame "$main" recent-1 "$COMFORTS_RUN/my modèles/huge teapot.ase" 0,0,0 0,0,-320 unframed
    sleep 1
    cpuStart=$(comforts_cpu_seconds)
    sleep 2
    cpuEnd=$(comforts_cpu_seconds)
    e2e_log "with a model shown: $(awk -v a="$cpuStart" -v b="$cpuEnd" 'BEGIN { printf "%.2f", b - a }') CPU seconds in 2 s"
    e2e_ok "the recent list survives a restart: File > 1 opens the last model"

    # A recent file that has gone away: the Error box, and it leaves the list.
    mv "$COMFORTS_RUN/my modèles/tiny teapot.ase" "$E2E_WORK/tiny teapot.ase"
    e2e_press "$main" alt+f
    xdotool key 2
    comforts_expect_error 'Cannot open the file "tiny teapot.ase"' recent-gone
    grep -q 'tiny teapot' "$ini" && e2e_fail "the vanished file stays in the settings file: $(cat "$ini")" recent-gone
    comforts_expect_frame "$main" kept-after-recent-gone "$COMFORTS_RUN/my modèles/huge teapot.ase" 0,0,0 0,0,-320 unframed
    mv "$E2E_WORK/tiny teapot.ase" "$COMFORTS_RUN/my modèles/tiny teapot.ase"
    e2e_press "$main" Escape
    e2e_expect_exit_zero recent
    e2e_ok "a vanished recent file: an Error box, and it leaves the list"

    # A damaged settings file is ignored: the viewer starts, File > 1 is not a file.
    head -c 3000 /dev/urandom >"$ini"
    comforts_start --mode software
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    e2e_press "$main" alt+f
    xdotool key 1
    sleep 1
    xdotool key Escape Escape # the popup, then the menu bar
    e2e_window_exists '^Error$' && e2e_fail "a damaged settings file was read" damaged-ini
    e2e_wait_title "$main" '^Korvex3D  FPS:  0  $' 5 >/dev/null
    e2e_press "$main" Escape
    e2e_expect_exit_zero damaged-ini
    e2e_ok "a damaged settings file is ignored"
}

# Intersection over union of the model pixels of two pictures (masks made as display_modes.sh
# makes them); SCALE scales the second about the view's centre first. Prints it.
comforts_iou() {
    local first=$1 second=$2 scale=$3 name=$4 both either
    silhouette_mask "$first" "$E2E_WORK/first-mask-$name.png"
    silhouette_mask "$second" "$E2E_WORK/second-mask-$name.png"
    convert "$E2E_WORK/second-mask-$name.png" -virtual-pixel black -distort SRT "320,240 $scale 0" -threshold 50% \
        "$E2E_WORK/second-mask-$name.png"
    both=$(convert "$E2E_WORK/first-mask-$name.png" "$E2E_WORK/second-mask-$name.png" -compose multiply -composite \
        -format '%[fx:mean*w*h]' info:)
    either=$(convert "$E2E_WORK/first-mask-$name.png" "$E2E_WORK/second-mask-$name.png" -compose lighten -composite \
        -format '%[fx:mean*w*h]' info:)
    awk -v both="$both" -v either="$either" 'BEGIN { printf "%.4f\n", (either > 0 ? both / either : 0) }'
}

# Polls window ID until its model's silhouette matches korvex-render's flat picture of MODEL
# (framed when FRAME is "framed") with an IoU of at least LEAST.
comforts_expect_silhouette() {
    local id=$1 name=$2 model=$3 frame=$4 scale=$5 least=$6 shot=$E2E_WORK/shot-$2.png iou frameOption=""
    [ "$frame" = framed ] && frameOption=--frame
    "$KORVEX_RENDER" "$model" -o "$E2E_WORK/reference-$name.png" --method 1 --texture "$E2E_TEXTURE" --fog off \
        $frameOption || e2e_fail "korvex-render failed for $model" "$name"
    local deadline=$((SECONDS + 10))
    while :; do
        e2e_client_shot "$id" "$shot"
        iou=$(comforts_iou "$shot" "$E2E_WORK/reference-$name.png" "$scale" "$name")
        awk -v iou="$iou" -v least="$least" 'BEGIN { exit !(iou >= least) }' && { e2e_ok "$name: silhouette IoU $iou"; return 0; }
        if [ $SECONDS -ge $deadline ]; then
            cp "$shot" "$E2E_ARTIFACTS/$name-actual.png"
            e2e_fail "$name: silhouette IoU $iou is below $least" "$name"
        fi
        sleep 0.2
    done
}

# OpenGL and Direct3D: the command line opens and frames the model, Home and the wheel move the
# view; F12 writes the client picture (the model's silhouette as on the screen).
test_comforts_hardware_modes() {
    local mode title main saved shot iou scale model="$COMFORTS_RUN/my modèles/huge teapot.ase"
    for mode in opengl direct3d; do
        if [ $mode = opengl ]; then title='^OpenGL$|Korvex3D  FPS'; scale=$OPENGL_FOCAL_RATIO; else title='^Direct3d$|Korvex3D  FPS'; scale=1; fi
        rm -f "$COMFORTS_RUN/my modèles"/korvex-*.png
        comforts_start --mode $mode --frame "my modèles\\huge teapot.ase"
        main=$(e2e_wait_window "$title" 60)
        e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 10 >/dev/null
        comforts_expect_silhouette "$main" "$mode-framed" "$model" framed "$scale" 0.9
        e2e_press "$main" F12
        saved="$COMFORTS_RUN/my modèles/korvex-0001.png"
        comforts_wait_file "$saved"
        shot=$E2E_WORK/shot-$mode-f12.png
        e2e_client_shot "$main" "$shot"
        iou=$(comforts_iou "$saved" "$shot" 1 "$mode-f12")
        awk -v iou="$iou" 'BEGIN { exit !(iou >= 0.98) }' ||
            { cp "$saved" "$E2E_ARTIFACTS/$mode-saved.png"; cp "$shot" "$E2E_ARTIFACTS/"; e2e_fail "$mode: the saved picture's silhouette (IoU $iou) is not the screen's" "$mode-f12"; }
        e2e_ok "$mode: F12 saves the picture shown (silhouette IoU $iou with the screen)"
        # Home: the 100,000-unit model unframed no longer looks like the framed one.
        e2e_press "$main" Home
        local deadline=$((SECONDS + 10))
        while :; do
            e2e_client_shot "$main" "$E2E_WORK/shot-$mode-home.png"
            iou=$(comforts_iou "$E2E_WORK/shot-$mode-home.png" "$shot" 1 "$mode-home")
            awk -v iou="$iou" 'BEGIN { exit !(iou < 0.5) }' && break
            [ $SECONDS -lt $deadline ] || e2e_fail "$mode: Home did not leave the framed view (IoU $iou)" "$mode-home"
            sleep 0.2
        done
        e2e_press "$main" f
        comforts_expect_silhouette "$main" "$mode-f" "$model" framed "$scale" 0.9
        e2e_press "$main" Escape
        e2e_expect_exit_zero "comforts-$mode"
        e2e_ok "$mode: the command line opens and frames the model; Home and F work"
    done
}

# The Windows package: the zip unpacks into a clean folder from which the viewer starts, finds
# check.bmp and opens a sample model of its data folder.
test_comforts_package() {
    local made zip folder main
    made=$("$E2E_ROOT/scripts/package.sh" "$E2E_WORK/package") || e2e_fail "scripts/package.sh failed" package
    zip=$(printf '%s\n' "$made" | grep -m1 '\.zip$') || e2e_fail "scripts/package.sh named no zip: $made" package
    [[ "$(basename "$zip")" =~ ^Korvex3D-[0-9]+\.[0-9]+\.[0-9]+-win64\.zip$ ]] || e2e_fail "package named $zip" package
    mkdir -p "$E2E_WORK/unpacked"
    (cd "$E2E_WORK/unpacked" && unzip -q "$zip") || e2e_fail "the package does not unpack" package
    folder=$E2E_WORK/unpacked/$(basename "$zip" .zip)
    for needed in korvex.exe korvex_thumbs.dll check.bmp README.txt data/SOURCES.md data/gen_teapot.ase data/licenses/GPL-2.0.txt; do
        [ -f "$folder/$needed" ] || e2e_fail "the package lacks $needed" package
    done
    VIEWER_RC=""
    (cd "$folder" && exec wine ./korvex.exe --mode software 'data\gen_teapot.ase') >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    comforts_expect_frame "$main" package-teapot "$folder/data/gen_teapot.ase" 0,0,0 0,0,-320 unframed
    e2e_press "$main" Escape
    e2e_expect_exit_zero package
    e2e_ok "$(basename "$zip") unpacks into a folder from which the viewer starts and opens a model"
}

# COMFORTS_TESTS may name a subset of the checks, e.g. "test_comforts_view".
run_comforts_checks() {
    comforts_setup
    local check
    for check in ${COMFORTS_TESTS:-test_comforts_command_line test_comforts_view test_comforts_save_drop_keys
                                   test_comforts_recent_and_idle test_comforts_hardware_modes
                                   test_comforts_package}; do
        "$check"
    done
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    source "$(dirname "$0")/lib.sh"
    source "$(dirname "$0")/display_modes.sh"
    start_time=$SECONDS
    e2e_start
    run_comforts_checks
    e2e_log "all comforts checks passed in $((SECONDS - start_time))s"
fi
