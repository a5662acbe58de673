# The Windows installer under Wine, in a clean prefix of its own: a silent install puts the files
# under %LOCALAPPDATA%\Programs\Korvex3D and registers Open with, the ProgID, the Explorer thumbnail
# handler (drawn through its keys as COM would) and the Apps & features entry under HKCU; the
# registered open command, run as Explorer runs it, opens the model (the mode dialog the first
# time, the mode last chosen and the model framed afterwards); a silent uninstall leaves no file or
# key behind and a type another program owns as it was. Sourced by run_e2e.sh (test_installer);
# needs makensis (Debian nsis) and the functions run_e2e.sh, comforts.sh and thumbnails.sh define.

INSTALLER_CLASSES='HKCU\Software\Classes'
INSTALLER_UNINSTALL='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvex3D'

# The data of value NAME (/ve: the default) of registry KEY, or nothing when it is absent.
installer_reg_value() { # key, /v NAME or /ve
    wine reg query "$1" "${@:2}" 2>/dev/null | tr -d '\r' | sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | head -1
}

installer_reg_exists() { wine reg query "$@" >/dev/null 2>&1; }

# HKCU as text, sorted, without what Wine rewrites by itself between two runs.
installer_hkcu_snapshot() { # out
    local raw=$E2E_WORK/hkcu-raw.reg
    rm -f "$raw"
    wine reg export HKCU "$(winepath -w "$raw")" /y >/dev/null 2>&1 || e2e_fail "reg export HKCU failed" installer-export
    iconv -f UTF-16LE -t UTF-8 "$raw" | tr -d '\r' | awk '
        /^\[/ { key = $0; skip = (key ~ /^\[HKEY_CURRENT_USER\\Software\\Wine/ ||
                                  key ~ /Explorer\\(ComDlg32|RecentDocs|UserAssist|Shell Folders|User Shell Folders)/) }
        !skip && NF { print key " " $0 }' | LC_ALL=C sort >"$1"
}

# Files and folders under the prefix's users folder, but the viewer's own settings file and the
# copy of itself the uninstaller runs from (%TEMP%\~nsuN.tmp\Un.exe, which NSIS leaves for Windows
# to delete at the next restart).
installer_user_files() { # out
    (cd "$WINEPREFIX/drive_c/users" && find . | grep -v -e '/AppData/Roaming/Korvex3D' -e '/Temp/~nsu[0-9A-Za-z]*\.tmp' |
        LC_ALL=C sort) >"$1"
}

# Runs the registered open command of PROGID for FILE as Explorer does: the command read from the
# registry, %1 replaced by the file's Windows path, started in the file's folder.
installer_open_as_explorer() { # file
    local command words=()
    command=$(installer_reg_value "$INSTALLER_CLASSES\\Korvex3D.Model\\shell\\open\\command" /ve)
    command=${command//%1/$(winepath -w "$1")}
    mapfile -d '' words < <(python3 -c 'import shlex, sys; sys.stdout.write("\0".join(shlex.split(sys.argv[1])))' "$command")
    VIEWER_RC=""
    (cd "$(dirname "$1")" && exec wine "${words[@]}") >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
}

# The About box's mode line of main window ID.
installer_about_mode() { # id
    local box about
    e2e_press "$1" alt+h
    xdotool key a
    box=$(e2e_wait_window '^About$')
    about=$(e2e_window_texts About)
    e2e_press "$box" Return
    e2e_wait_no_window '^About$'
    grep -o 'Mode: [A-Za-z0-9]*' <<<"$about" | head -1
}

test_installer() {
    if ! command -v makensis >/dev/null; then
        e2e_log "skipped test_installer: makensis is missing (Debian nsis; scripts/setup.sh installs it)"
        return 0
    fi
    local package=$E2E_WORK/package setup version
    "$E2E_ROOT/scripts/package.sh" "$package" >"$E2E_WORK/package.log" 2>&1 ||
        { cat "$E2E_WORK/package.log" >&2; e2e_fail "scripts/package.sh failed" installer-package; }
    setup=$(ls "$package"/Korvex3D-*-setup.exe)
    version=$(basename "$setup" | sed 's/^Korvex3D-\(.*\)-setup\.exe$/\1/')

    # A clean prefix: the suite's own holds the other checks' settings and keys.
    local suitePrefix=$WINEPREFIX
    export WINEPREFIX=$E2E_WORK/installer-prefix
    mkdir -p "$WINEPREFIX"
    wineserver -p
    timeout 180 wineboot -i >"$E2E_WORK/installer-wineboot.log" 2>&1 || e2e_fail "wineboot failed" installer-wineboot
    # A type another program owns: the installer only adds itself to its Open with list.
    wine reg add "$INSTALLER_CLASSES\\.stl" /ve /d OtherViewer.Model /f >/dev/null 2>&1
    # A type whose thumbnails another program draws: the installer leaves its handler alone.
    wine reg add "$INSTALLER_CLASSES\\.3mf\\$THUMBS_HANDLER" /ve /d "$THUMBS_OTHER_CLSID" /f >/dev/null 2>&1
    installer_hkcu_snapshot "$E2E_WORK/hkcu-before.txt"
    installer_user_files "$E2E_WORK/files-before.txt"

    wine "$setup" /S >>"$E2E_WORK/viewer.log" 2>&1 || e2e_fail "the silent install failed" installer-install
    local instdir
    instdir=$(find "$WINEPREFIX/drive_c/users" -maxdepth 5 -type d -path '*/AppData/Local/Programs/Korvex3D' | head -1)
    [ -n "$instdir" ] || e2e_fail "nothing installed under %LOCALAPPDATA%\\Programs\\Korvex3D" installer-files
    local expected installed
    expected=$( (unzip -Z1 "$package"/Korvex3D-*-win64.zip | sed -n 's|^[^/]*/\(.*[^/]\)$|\1|p'; echo uninstall.exe) | LC_ALL=C sort)
    installed=$(cd "$instdir" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
    [ "$installed" = "$expected" ] || e2e_fail "installed files differ from the zip's: $(diff <(echo "$expected") <(echo "$installed") | tr '\n' ' ')" installer-files
    cmp -s "$instdir/korvex.exe" "$KORVEX_EXE" || e2e_fail "the installed korvex.exe is not the build's" installer-files
    find "$WINEPREFIX/drive_c/users" -path '*/Start Menu/Programs/Korvex3D.lnk' | grep -q . ||
        e2e_fail "no Start menu shortcut" installer-shortcut
    e2e_ok "silent install: $(wc -l <<<"$installed") files under %LOCALAPPDATA%\\Programs\\Korvex3D and a Start menu shortcut"

    local winInstdir command type
    winInstdir=$(winepath -w "$instdir")
    command=$(installer_reg_value "$INSTALLER_CLASSES\\Korvex3D.Model\\shell\\open\\command" /ve)
    [ "$command" = "\"$winInstdir\\korvex.exe\" \"%1\"" ] || e2e_fail "the ProgID's open command is [$command]" installer-progid
    for type in .ase .obj .stl .ply .gltf .glb .3mf .off; do
        installer_reg_exists "$INSTALLER_CLASSES\\$type\\OpenWithProgids" /v Korvex3D.Model ||
            e2e_fail "$type has no OpenWithProgids entry" installer-types
        installer_reg_exists "$INSTALLER_CLASSES\\Applications\\korvex.exe\\SupportedTypes" /v "$type" ||
            e2e_fail "$type is not among Applications\\korvex.exe's SupportedTypes" installer-types
    done
    [ "$(installer_reg_value "$INSTALLER_CLASSES\\.obj" /ve)" = Korvex3D.Model ] ||
        e2e_fail ".obj, owned by no program, does not open with Korvex3D.Model" installer-types
    [ "$(installer_reg_value "$INSTALLER_CLASSES\\.stl" /ve)" = OtherViewer.Model ] ||
        e2e_fail ".stl was taken from the program that owns it" installer-types
    e2e_ok "ProgID Korvex3D.Model opens [$command]; Open with for the 8 types; .stl left to its owner"

    local server threading handler
    server=$(installer_reg_value "$INSTALLER_CLASSES\\CLSID\\$THUMBS_CLSID\\InprocServer32" /ve)
    threading=$(installer_reg_value "$INSTALLER_CLASSES\\CLSID\\$THUMBS_CLSID\\InprocServer32" /v ThreadingModel)
    [ "$server" = "$winInstdir\\korvex_thumbs.dll" ] && [ "$threading" = Apartment ] ||
        e2e_fail "the thumbnail handler's class: InprocServer32 [$server], ThreadingModel [$threading]" installer-thumbnails
    for type in .ase .obj .stl .ply .gltf .glb .3mf .off; do
        handler=$(installer_reg_value "$INSTALLER_CLASSES\\$type\\$THUMBS_HANDLER" /ve)
        if [ "$type" = .3mf ]; then
            [ "$handler" = "$THUMBS_OTHER_CLSID" ] || e2e_fail ".3mf's thumbnail handler was taken: [$handler]" installer-thumbnails
        else
            [ "$handler" = "$THUMBS_CLSID" ] || e2e_fail "$type's thumbnail handler is [$handler]" installer-thumbnails
        fi
    done
    # Explorer's way to the handler: the type's handler, its class's server, the provider.
    thumbs_run registered .stl file "$instdir/data/assimp_sphereWithHole.stl" 128 "$E2E_WORK/installer-thumb.pam"
    [ "$(thumbs_field server)" = "$winInstdir\\korvex_thumbs.dll" ] && [ "$(thumbs_field result)" = 0x00000000 ] &&
        [ "$(thumbs_field bitmap)" = "128 128 32 2" ] || e2e_fail "the installed thumbnail handler of .stl: $THUMB_OUT" installer-thumbnails
    e2e_ok "Explorer thumbnails: the class at the installed DLL (Apartment), the handler of 7 types, .3mf left to its owner; .stl drawn through the keys"

    local name value
    while IFS='|' read -r name value; do
        [ "$(installer_reg_value "$INSTALLER_UNINSTALL" /v "$name")" = "$value" ] ||
            e2e_fail "Uninstall entry $name is [$(installer_reg_value "$INSTALLER_UNINSTALL" /v "$name")], expected [$value]" installer-arp
    done <<EOT
DisplayName|Korvex3D
DisplayVersion|$version
UninstallString|"$winInstdir\\uninstall.exe"
QuietUninstallString|"$winInstdir\\uninstall.exe" /S
InstallLocation|$winInstdir
DisplayIcon|$winInstdir\\korvex.exe,0
NoModify|0x1
NoRepair|0x1
EOT
    [ -n "$(installer_reg_value "$INSTALLER_UNINSTALL" /v Publisher)" ] || e2e_fail "no Publisher" installer-arp
    local size
    size=$(installer_reg_value "$INSTALLER_UNINSTALL" /v EstimatedSize)
    [ $((size)) -ge $(($(du -sk "$instdir" | cut -f1) / 2)) ] || e2e_fail "EstimatedSize $size KB for $(du -sk "$instdir")" installer-arp
    e2e_ok "Apps & features entry: Korvex3D $version, $((size)) KB"

    # Explorer's Open, first time: the mode dialog, Software preselected; check.bmp is found beside
    # the program though the viewer starts in the model's folder.
    local models="$E2E_WORK/my models" model main dialog
    mkdir -p "$models"
    cp "$instdir/data/assimp_box.obj" "$models/"
    model=$models/assimp_box.obj
    installer_open_as_explorer "$model"
    dialog=$(e2e_wait_window '^Korvex3D$' 60)
    e2e_press "$dialog" Return
    main=$(e2e_wait_window 'Korvex3D\(Software\)' 30)
    e2e_expect_frame "$main" installer-first-open "$model" 4 0,0,0 0,0,-320 on
    e2e_press "$main" Escape
    e2e_expect_exit_zero installer-first-open
    e2e_ok "the open command with no mode remembered: the dialog, then the model in Software mode"

    # Second time: the mode last chosen, without the dialog, the model framed.
    local framedExpected=$E2E_WORK/expected-installer-framed.ppm shot=$E2E_WORK/shot-installer-framed.png differing deadline
    installer_open_as_explorer "$model"
    main=$(e2e_wait_window '^(Korvex3D\(Software\)|Korvex3D  FPS: +[0-9]+  )$' 60)
    e2e_window_exists '^Korvex3D$' && e2e_fail "the mode dialog showed with a mode remembered" installer-no-dialog
    comforts_expected_frame "$model" 0,0,0 0,0,-320 framed "$framedExpected"
    deadline=$((SECONDS + 10))
    until e2e_client_shot "$main" "$shot" && differing=$(compare -metric AE "$shot" "$framedExpected" null: 2>&1 || true) &&
        [ "$differing" = 0 ]; do
        [ $SECONDS -lt $deadline ] ||
            { cp "$shot" "$E2E_ARTIFACTS/"; e2e_fail "framed open: $differing pixels differ from korvex-render's" installer-framed; }
        sleep 0.1
    done
    e2e_window_exists '^Korvex3D$' && e2e_fail "the mode dialog showed with a mode remembered" installer-no-dialog
    e2e_press "$main" Escape
    e2e_expect_exit_zero installer-framed
    e2e_ok "the open command with Software remembered: no dialog, the model framed, pixel for pixel"

    # From the Start menu's folder without a model: the dialog; OpenGL chosen is offered next time.
    local mode
    (cd "$instdir" && exec wine ./korvex.exe) >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    dialog=$(e2e_wait_window '^Korvex3D$' 60)
    click_in "$dialog" "${OPENGL_AT[@]}"
    e2e_press "$dialog" Return
    main=$(e2e_wait_window '^(Korvex3D\(OpenGL\)|Korvex3D  FPS: +[0-9]+  )$' 30)
    mode=$(installer_about_mode "$main")
    [ "$mode" = "Mode: OpenGL" ] || e2e_fail "OpenGL chosen, About says [$mode]" installer-opengl
    e2e_press "$main" Escape
    e2e_expect_exit_zero installer-opengl
    (cd "$instdir" && exec wine ./korvex.exe) >>"$E2E_WORK/viewer.log" 2>&1 &
    VIEWER_PID=$!
    dialog=$(e2e_wait_window '^Korvex3D$' 60)
    e2e_press "$dialog" Return
    main=$(e2e_wait_window '^(Korvex3D\(OpenGL\)|Korvex3D  FPS: +[0-9]+  )$' 30)
    mode=$(installer_about_mode "$main")
    [ "$mode" = "Mode: OpenGL" ] || e2e_fail "the dialog did not offer OpenGL, chosen last: About says [$mode]" installer-preselect
    e2e_press "$main" Escape
    e2e_expect_exit_zero installer-preselect
    e2e_ok "the dialog preselects the mode chosen last (OpenGL)"

    # The silent uninstaller runs on from a copy of itself: wait for its work to show.
    wine "$instdir/uninstall.exe" /S >>"$E2E_WORK/viewer.log" 2>&1 || e2e_fail "the silent uninstall failed" installer-uninstall
    deadline=$((SECONDS + 60))
    while [ -e "$instdir" ] || installer_reg_exists "$INSTALLER_UNINSTALL"; do
        [ $SECONDS -lt $deadline ] || e2e_fail "the uninstaller left $instdir or its Uninstall key after 60s" installer-uninstall
        sleep 0.5
    done
    timeout 60 sh -c 'while pgrep -f "nsu[0-9A-Za-z]*[.]tmp.Un[.]exe" >/dev/null; do sleep 0.2; done' ||
        e2e_fail "the uninstaller still runs after 60s" installer-uninstall
    installer_hkcu_snapshot "$E2E_WORK/hkcu-after.txt"
    installer_user_files "$E2E_WORK/files-after.txt"
    diff "$E2E_WORK/hkcu-before.txt" "$E2E_WORK/hkcu-after.txt" >"$E2E_WORK/hkcu.diff" ||
        { cp "$E2E_WORK"/hkcu-*.txt "$E2E_WORK/hkcu.diff" "$E2E_ARTIFACTS/"; e2e_fail "HKCU after uninstall differs from before: $(head -c 600 "$E2E_WORK/hkcu.diff")" installer-keys; }
    diff "$E2E_WORK/files-before.txt" "$E2E_WORK/files-after.txt" >"$E2E_WORK/files.diff" ||
        { cp "$E2E_WORK/files.diff" "$E2E_ARTIFACTS/"; e2e_fail "files left after uninstall: $(head -c 600 "$E2E_WORK/files.diff")" installer-leftovers; }
    e2e_ok "silent uninstall: HKCU and the user's files as before the install (.stl still OtherViewer.Model, .3mf's thumbnails its owner's)"

    timeout 20 wineserver -k 2>/dev/null || true
    export WINEPREFIX=$suitePrefix
}
