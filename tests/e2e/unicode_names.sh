#!/usr/bin/env bash
# End-to-end check that the viewer is wide: a model in a folder and a file named with Cyrillic and
# CJK letters together (no ANSI code page holds both, so only the wide functions can open them),
# its material library and texture named the same way in UTF-8, opened from the command line, kept
# in the recent list and the settings file, opened again from File > 1 and from the File > Open ASE
# dialog, and a dropped ASE model whose *BITMAP names its texture in the ANSI code page
# (Windows-1252 here). Sourced by run_e2e.sh after lib.sh; it can also run alone:
#   tests/e2e/unicode_names.sh

UNICODE_RUN=""
UNICODE_FOLDER=""
UNICODE_MODEL=""
UNICODE_PROBE=""

# The run folder (check.bmp, data/) and beside it the folder "модели 模型" holding the OBJ square
# "модель_模型.obj", its library "материал_材质.mtl" and texture "текстура_纹理.bmp" (the
# quadrants picture), the ASE square "квадрат_方形.ase" naming "C:\maps\café.bmp" in Windows-1252
# bytes with "café.bmp" beside it, and "заметки_笔记.ase", which is no model.
unicode_setup() {
    [ -x "$E2E_WORK/drawn_count" ] || g++ -std=c++17 -O2 -ffp-contract=off -I"$E2E_ROOT" \
        "$E2E_ROOT/tests/e2e/drawn_count.cpp" "$E2E_ROOT/build/native/libkorvex_core.a" -o "$E2E_WORK/drawn_count"
    UNICODE_PROBE=$E2E_WORK/comforts_probe.exe
    [ -e "$UNICODE_PROBE" ] || x86_64-w64-mingw32-g++ -std=c++17 -O2 -static "$E2E_ROOT/tests/e2e/comforts_probe.cpp" \
        -o "$UNICODE_PROBE" -lgdi32 -lshell32 || e2e_fail "cannot build the comforts probe" unicode-probe
    UNICODE_RUN=$E2E_WORK/unicode-run
    e2e_run_folder "$UNICODE_RUN"
    UNICODE_FOLDER="$E2E_WORK/модели 模型"
    UNICODE_MODEL="$UNICODE_FOLDER/модель_模型.obj"
    mkdir -p "$UNICODE_FOLDER"
    convert "$E2E_ROOT/tests/fixtures/korvex_quadrants.png" -type truecolor "BMP3:$UNICODE_FOLDER/текстура_纹理.bmp"
    cp "$UNICODE_FOLDER/текстура_纹理.bmp" "$UNICODE_FOLDER/café.bmp"
    cat >"$UNICODE_MODEL" <<'OBJ'
# A 200 x 200 square facing the eye from both sides, the whole texture once across it.
mtllib материал_材质.mtl
v -100 -100 0
v 100 -100 0
v 100 100 0
v -100 100 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
usemtl квадранты
f 1/1 2/2 3/3
f 1/1 3/3 4/4
f 1/1 3/3 2/2
f 1/1 4/4 3/3
OBJ
    printf 'newmtl квадранты\nmap_Kd текстура_纹理.bmp\n' >"$UNICODE_FOLDER/материал_材质.mtl"
    sed 's/korvex_quadrants\.png/caf\xE9.bmp/' "$E2E_ROOT/tests/fixtures/textured_quad.ase" >"$UNICODE_FOLDER/квадрат_方形.ase"
    LC_ALL=C grep -aq 'maps\\caf.\.bmp' "$UNICODE_FOLDER/квадрат_方形.ase" || e2e_fail "the ASE square names no café.bmp" unicode-setup
    printf 'not a model\n' >"$UNICODE_FOLDER/заметки_笔记.ase"
}

unicode_start() {
    VIEWER_RC=""
    (cd "$UNICODE_RUN" && exec wine "$KORVEX_EXE" "$@") >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
}

# Render > Model Texture through the keyboard: the Render popup's second item.
unicode_toggle_model_texture() {
    e2e_press "$1" alt+f
    xdotool key Right Down Return
}

unicode_settings() {
    find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Korvex3D/korvex.ini' 2>/dev/null | head -1
}

test_unicode_names() {
    local main box windowsPath ini check=$E2E_TEXTURE quadrants=$E2E_WORK/unicode-quadrants.bmp
    unicode_setup
    convert "$E2E_ROOT/tests/fixtures/korvex_quadrants.png" -type truecolor "BMP3:$quadrants"
    find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Korvex3D/korvex.ini' -delete 2>/dev/null || true
    windowsPath=$(winepath -w "$UNICODE_MODEL")

    # From the command line, framed as an OBJ opens; Model Texture on shows the .mtl's picture.
    unicode_start --mode software "$windowsPath"
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    e2e_wait_title "$main" '^Korvex3D  FPS: +[0-9]+  $' 10 >/dev/null
    e2e_expect_frame "$main" unicode-command-line "$UNICODE_MODEL" 4 0,0,0 0,0,-320 on
    unicode_toggle_model_texture "$main"
    E2E_TEXTURE=$quadrants
    e2e_expect_frame "$main" unicode-model-texture "$UNICODE_MODEL" 4 0,0,0 0,0,-320 on
    E2E_TEXTURE=$check
    e2e_window_exists '^Error$' && e2e_fail "an Error box: $(e2e_window_texts Error)" unicode-command-line
    e2e_ok "модель_模型.obj opens from the command line and draws текстура_纹理.bmp, named by материал_材质.mtl"

    # The recent list in the settings file, in UTF-8, as Windows names it (Wine does not let another
    # process read the menu: File > 1 below shows the entry works).
    ini=$(unicode_settings)
    [ -f "$ini" ] || e2e_fail "no settings file was written" unicode-settings
    tr -d '\r' <"$ini" | grep -Fqx "recent1=$windowsPath" ||
        e2e_fail "the settings file does not hold recent1=$windowsPath: $(cat "$ini")" unicode-settings
    e2e_press "$main" Escape
    e2e_expect_exit_zero unicode-command-line
    e2e_ok "the recent list shows and keeps $windowsPath"

    # Restarted without a model: File > 1 opens it again, its texture still found.
    unicode_start --mode software
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    e2e_press "$main" alt+f
    xdotool key 1
    E2E_TEXTURE=$quadrants
    e2e_expect_frame "$main" unicode-recent "$UNICODE_MODEL" 4 0,0,0 0,0,-320 on
    e2e_ok "File > 1 opens модель_模型.obj again after a restart"

    # A dropped file that is no model: the Error box names it as it is.
    wine "$UNICODE_PROBE" drop "$(winepath -w "$UNICODE_FOLDER/заметки_笔记.ase")" >/dev/null 2>&1 ||
        e2e_fail "the probe could not drop заметки_笔记.ase" unicode-drop
    box=$(e2e_wait_window '^Error$')
    e2e_window_texts Error | grep -Fq '"заметки_笔记.ase" is not a 3DS MAX ASE export file.' ||
        e2e_fail "the Error box says: $(e2e_window_texts Error)" unicode-drop-error
    e2e_press "$box" Return
    e2e_wait_no_window '^Error$'
    e2e_expect_frame "$main" unicode-kept "$UNICODE_MODEL" 4 0,0,0 0,0,-320 on
    e2e_ok "a dropped заметки_笔记.ase: an Error box naming it, the model kept"

    # A dropped ASE square whose *BITMAP names café.bmp in Windows-1252: the picture is found.
    wine "$UNICODE_PROBE" drop "$(winepath -w "$UNICODE_FOLDER/квадрат_方形.ase")" >/dev/null 2>&1 ||
        e2e_fail "the probe could not drop квадрат_方形.ase" unicode-drop
    e2e_expect_frame "$main" unicode-dropped-ase "$UNICODE_FOLDER/квадрат_方形.ase" 4 0,0,0 0,0,-320 on
    E2E_TEXTURE=$check
    e2e_window_exists '^Error$' && e2e_fail "an Error box: $(e2e_window_texts Error)" unicode-dropped-ase
    e2e_press "$main" Escape
    e2e_expect_exit_zero unicode-drop
    e2e_ok "a dropped квадрат_方形.ase opens and finds café.bmp, named in the ANSI code page"

    # Restarted without a model, File > Open ASE (Ctrl+O) with the full path in the dialog's
    # file-name box: the model drawn as from the command line, and first again in the recent list,
    # the dropped square second. The probe puts the path into the box wide (typing through X cannot
    # be trusted with CJK).
    local ase
    ase=$(winepath -w "$UNICODE_FOLDER/квадрат_方形.ase")
    tr -d '\r' <"$ini" | grep -Fqx "recent1=$ase" ||
        e2e_fail "the dropped square is not first in the recent list: $(cat "$ini")" unicode-open-dialog
    unicode_start --mode software
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    e2e_expect_empty_hint "$main" unicode-before-dialog
    e2e_press "$main" ctrl+o
    e2e_wait_window '^Open ASE$' >/dev/null
    wine "$UNICODE_PROBE" filename 'Open ASE' "$windowsPath" >"$E2E_WORK/filename.log" 2>&1 ||
        e2e_fail "the probe could not set the file name: $(cat "$E2E_WORK/filename.log")" unicode-open-dialog
    xdotool key Return
    e2e_wait_no_window '^Open ASE$'
    E2E_TEXTURE=$quadrants
    e2e_expect_frame "$main" unicode-open-dialog "$UNICODE_MODEL" 4 0,0,0 0,0,-320 on
    E2E_TEXTURE=$check
    [ "$(compare -metric AE "$E2E_WORK/shot-unicode-open-dialog.png" "$E2E_WORK/shot-unicode-model-texture.png" null: 2>&1 || true)" = 0 ] ||
        e2e_fail "the model opened from the dialog differs from the command line's picture" unicode-open-dialog
    e2e_window_exists '^Error$' && e2e_fail "an Error box: $(e2e_window_texts Error)" unicode-open-dialog
    { tr -d '\r' <"$ini" | grep -Fqx "recent1=$windowsPath" && tr -d '\r' <"$ini" | grep -Fqx "recent2=$ase"; } ||
        e2e_fail "the recent list does not start with $windowsPath, then $ase: $(cat "$ini")" unicode-open-dialog
    e2e_press "$main" Escape
    e2e_expect_exit_zero unicode-open-dialog
    e2e_ok "File > Open ASE opens $windowsPath from the dialog's file-name box; the recent list starts with it"

    # Settings files not written in UTF-8 still read: one saved as UTF-16 by an editor, and one of
    # an older version in the ANSI code page, rewritten in UTF-8 once the list changes.
    local cube=$E2E_WORK/carré.ase
    cp "$UNICODE_RUN/data/assimp_RotatingCube.ASE" "$cube"
    printf '[Korvex3D]\r\nmodelTexture=0\r\nrecent1=%s\r\n' "$windowsPath" | iconv -f UTF-8 -t UTF-16 >"$ini"
    unicode_settings_recent_opens "$main" utf16 "$UNICODE_MODEL"
    printf '[Korvex3D]\r\nmodelTexture=0\r\nrecent1=%s\r\n' "$(winepath -w "$cube")" | iconv -f UTF-8 -t CP1252 >"$ini"
    unicode_settings_recent_opens "$main" ansi "$cube"
    tr -d '\r' <"$ini" | grep -Fqx "recent1=$(winepath -w "$cube")" ||
        e2e_fail "the older settings file was not rewritten in UTF-8: $(cat "$ini")" unicode-ansi-settings
    find "$WINEPREFIX/drive_c/users" -path '*/AppData/Roaming/Korvex3D/korvex.ini' -delete 2>/dev/null || true
    e2e_ok "settings files in UTF-16 and in the ANSI code page read; the latter is rewritten in UTF-8"
}

# Starts the viewer on the settings file as it is and opens File > 1, which must be MODEL.
unicode_settings_recent_opens() {
    local main name=$2 model=$3
    head -c 2 "$ini" | od -An -tx1 | grep -q 'ff fe' || [ "$name" != utf16 ] || e2e_fail "iconv wrote no mark" unicode-settings
    unicode_start --mode software
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 60)
    e2e_press "$main" alt+f
    xdotool key 1
    e2e_expect_frame "$main" "unicode-settings-$name" "$model" 4 0,0,0 0,0,-320 on
    e2e_window_exists '^Error$' && e2e_fail "an Error box: $(e2e_window_texts Error)" "unicode-settings-$name"
    e2e_press "$main" Escape
    e2e_expect_exit_zero "unicode-settings-$name"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    source "$(dirname "$0")/lib.sh"
    start_time=$SECONDS
    e2e_start
    test_unicode_names
    e2e_log "the Unicode names check passed in $((SECONDS - start_time))s"
fi
