# The Explorer thumbnail handler under Wine, activated as COM activates it (thumbs_check.exe): a
# model's thumbnail is korvex-render's framed picture of it in the thumbnail's view (turned to a
# three-quarter view, the eye at 286, fog off) at the asked side with the frame's clear turned
# transparent; a texture held in the file is drawn; hostile files are refused, and
# 1M coincident triangles end within the budget; regsvr32 registers the handler per user for
# every model type but the one another handler owns, and takes back exactly what it wrote.
# Sourced by run_e2e.sh (test_thumbnails).

THUMBS_DLL=$E2E_ROOT/build/windows/thumbs/korvex_thumbs.dll
THUMBS_CHECK=$E2E_ROOT/build/windows/thumbs/thumbs_check.exe
THUMBS_CLSID='{E969C9DE-A4D8-4EDE-9CC0-5C0702C21458}'
THUMBS_OTHER_CLSID='{0B1A2C3D-4E5F-4061-8273-94A5B6C7D8E9}'
THUMBS_HANDLER='ShellEx\{e357fccd-a995-4576-b01f-234630154e96}'
THUMBS_CLASSES='HKCU\Software\Classes'
THUMBS_TYPES=(.ase .obj .stl .ply .gltf .glb .3mf .off)
THUMBS_BUDGET_MS=2000
# The thumbnail's view as korvex-render's options (thumbs/thumbnail.h: THUMBNAIL_ROTATION, THUMBNAIL_EYE).
THUMBS_VIEW=(--rot 20,150,0 --eye 0,0,-286 --fog off)

# Runs thumbs_check with ARGS; its output lines in THUMB_OUT. Through a file, not a pipe: a Wine
# service started meanwhile would hold a pipe open long after thumbs_check has ended.
thumbs_run() {
    local status=0
    wine "$THUMBS_CHECK" "$@" >"$E2E_WORK/thumbs_check.out" 2>&1 || status=$?
    THUMB_OUT=$(tr -d '\r' <"$E2E_WORK/thumbs_check.out")
    [ $status = 0 ] || e2e_fail "thumbs_check $*: $THUMB_OUT" thumbs-run
}

thumbs_field() { sed -n "s/^$1 //p" <<<"$THUMB_OUT"; }

# The data of the default value of registry KEY, or nothing.
thumbs_reg_default() {
    wine reg query "$1" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *[^ ].*  *REG_[A-Z_]*  *//p' | head -1
}

# Checks thumbnail THUMB (PAM, RGBA) against REFERENCE (korvex-render's PNG of the same model and
# size): every opaque pixel its colour, every transparent one the word 0 over the frame's blue
# clear, nothing in between; the middle opaque, the corners transparent. Prints the opaque count.
thumbs_compare() { # thumb.pam reference.png label
    convert "$2" -depth 8 "ppm:$E2E_WORK/thumb-reference.ppm" || e2e_fail "cannot read $2" "$3"
    python3 - "$1" "$E2E_WORK/thumb-reference.ppm" <<'EOF' || { cp "$1" "$2" "$E2E_ARTIFACTS/"; e2e_fail "thumbnail differs from korvex-render's picture" "$3"; }
import sys

def read_pam(path):
    data = open(path, 'rb').read()
    end = data.index(b'ENDHDR\n') + 7
    fields = dict(line.split(' ', 1) for line in data[:end].decode().splitlines()[1:-1])
    return int(fields['WIDTH']), int(fields['HEIGHT']), data[end:]

def read_ppm(path):
    data = open(path, 'rb').read()
    parts = data.split(maxsplit=4)
    assert parts[0] == b'P6' and parts[3] == b'255'
    return int(parts[1]), int(parts[2]), parts[4]

width, height, thumb = read_pam(sys.argv[1])
ref_width, ref_height, ref = read_ppm(sys.argv[2])
if (width, height) != (ref_width, ref_height):
    sys.exit(f"thumbnail {width}x{height}, reference {ref_width}x{ref_height}")
opaque = wrong = 0
first = None
for i in range(width * height):
    r, g, b, a = thumb[4 * i:4 * i + 4]
    expected = tuple(ref[3 * i:3 * i + 3])
    if a == 255:
        ok = (r, g, b) == expected
        opaque += 1
    else:
        ok = a == 0 and (r, g, b) == (0, 0, 0) and expected == (0, 0, 255)
    if not ok:
        wrong += 1
        first = first or (i % width, i // width, (r, g, b, a), expected)
if wrong:
    sys.exit(f"{wrong} pixels wrong, first at {first}")
middle = 4 * (height // 2 * width + width // 2)
if thumb[middle + 3] != 255 or thumb[middle:middle + 3] == b'\0\0\0':
    sys.exit("the middle is not opaque and coloured")
for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
    if thumb[4 * (y * width + x) + 3] != 0:
        sys.exit(f"corner {x},{y} is not transparent")
print(opaque)
EOF
}

# Draws MODEL through the handler (stream HOW: file or memory) at SIDE and compares it with
# korvex-render's picture in the thumbnail's view made with RENDER_OPTIONS.
thumbs_expect_picture() { # label how model side render-options...
    local label=$1 how=$2 model=$3 side=$4 pam=$E2E_WORK/$1.pam reference=$E2E_WORK/$1-reference.png opaque
    thumbs_run draw "$THUMBS_DLL" "$how" "$model" "$side" "$pam"
    [ "$(thumbs_field result)" = 0x00000000 ] || e2e_fail "$label: GetThumbnail returned $(thumbs_field result)" "$label"
    [ "$(thumbs_field bitmap)" = "$side $side 32 2" ] ||
        e2e_fail "$label: bitmap [$(thumbs_field bitmap)], expected $side x $side, 32 bits, WTSAT_ARGB" "$label"
    [ "$(thumbs_field unload)" = "S_FALSE S_OK" ] ||
        e2e_fail "$label: DllCanUnloadNow [$(thumbs_field unload)] with the provider alive, then released" "$label"
    "$KORVEX_RENDER" "$model" -o "$reference" --size "${side}x$side" --frame --texture none "${THUMBS_VIEW[@]}" "${@:5}" ||
        e2e_fail "$label: korvex-render failed" "$label"
    opaque=$(thumbs_compare "$pam" "$reference" "$label") || exit 1
    e2e_ok "$label: $side x $side ARGB in $(thumbs_field milliseconds) ms, $opaque opaque pixels as korvex-render draws them"
}

# GetThumbnail of MODEL fails, within the budget and a margin for Wine.
thumbs_expect_refusal() { # label model
    thumbs_run draw "$THUMBS_DLL" file "$2" 256 "$E2E_WORK/$1.pam"
    local result ms
    result=$(thumbs_field result) ms=$(thumbs_field milliseconds)
    [[ $result == 0x8* ]] || e2e_fail "$1: GetThumbnail returned $result for a hostile file" "$1"
    [ "$ms" -le $((THUMBS_BUDGET_MS + 1000)) ] || e2e_fail "$1: the refusal took $ms ms" "$1"
    e2e_ok "$1: refused with $result in $ms ms"
}

test_thumbnails() {
    local models=$E2E_ROOT/tests/models/formats
    thumbs_expect_picture thumb-ply-file file "$models/trimesh_suzanne.ply" 256
    thumbs_expect_picture thumb-ase-file file "$E2E_ROOT/data/gen_teapot.ase" 96
    # No name from a stream in memory: the type is sniffed; the GLB's own image is drawn.
    thumbs_expect_picture thumb-glb-memory memory "$models/assimp_BoxTextured.glb" 256 --model-texture
    thumbs_run draw "$THUMBS_DLL" memory "$models/assimp_Cube.off" 4000 "$E2E_WORK/thumb-large.pam"
    [ "$(thumbs_field bitmap)" = "1024 1024 32 2" ] || e2e_fail "asked 4000: bitmap [$(thumbs_field bitmap)]" thumb-clamp
    e2e_ok "a side of 4000 asked gives 1024 x 1024"

    head -c 1000 "$models/assimp_Spider_binary.stl" >"$E2E_WORK/truncated.stl"
    thumbs_expect_refusal thumb-truncated "$E2E_WORK/truncated.stl"
    printf 'glTF\2\0\0\0\377\377\377\377JSON' >"$E2E_WORK/lying.glb"
    thumbs_expect_refusal thumb-lying-glb "$E2E_WORK/lying.glb"

    # 1M coincident triangles: a silhouette or a refusal, within the budget and a margin.
    python3 "$E2E_ROOT/tests/e2e/coincident_stl.py" 1000000 "$E2E_WORK/coincident.stl"
    thumbs_run draw "$THUMBS_DLL" file "$E2E_WORK/coincident.stl" 256 "$E2E_WORK/coincident.pam"
    local result ms
    result=$(thumbs_field result) ms=$(thumbs_field milliseconds)
    [ "$ms" -le $((THUMBS_BUDGET_MS + 1000)) ] || e2e_fail "1M coincident triangles held GetThumbnail $ms ms" thumb-coincident
    if [ "$result" = 0x00000000 ]; then
        python3 - "$E2E_WORK/coincident.pam" <<'EOF' || e2e_fail "1M coincident triangles: not the plain silhouette" thumb-coincident
import sys
data = open(sys.argv[1], 'rb').read()
pixels = data[data.index(b'ENDHDR\n') + 7:]
words = {pixels[i:i + 4] for i in range(0, len(pixels), 4)}
sys.exit(0 if words <= {b'\x80\x80\x80\xff', b'\0\0\0\0'} and b'\x80\x80\x80\xff' in words else f"words {words}")
EOF
    fi
    e2e_ok "1M coincident triangles: $result in $ms ms (budget $THUMBS_BUDGET_MS ms)"

    # regsvr32 as a user runs it: the class and a handler per type in HKCU, but for the type whose
    # handler is another program's; /u takes back only ours.
    local server=$E2E_WORK/thumbs-server type
    mkdir -p "$server"
    cp "$THUMBS_DLL" "$server/"
    wine reg add "$THUMBS_CLASSES\\.3mf\\$THUMBS_HANDLER" /ve /d "$THUMBS_OTHER_CLSID" /f >/dev/null 2>&1
    wine regsvr32 /s "$(winepath -w "$server/korvex_thumbs.dll")" >/dev/null 2>&1 || e2e_fail "regsvr32 failed" thumb-register
    [ "$(thumbs_reg_default "$THUMBS_CLASSES\\CLSID\\$THUMBS_CLSID\\InprocServer32")" = "$(winepath -w "$server/korvex_thumbs.dll")" ] ||
        e2e_fail "InprocServer32 is not the registered DLL's path" thumb-register
    for type in "${THUMBS_TYPES[@]}"; do
        local expected=$THUMBS_CLSID
        [ "$type" = .3mf ] && expected=$THUMBS_OTHER_CLSID
        [ "$(thumbs_reg_default "$THUMBS_CLASSES\\$type\\$THUMBS_HANDLER")" = "$expected" ] ||
            e2e_fail "$type's thumbnail handler is [$(thumbs_reg_default "$THUMBS_CLASSES\\$type\\$THUMBS_HANDLER")]" thumb-register
    done
    thumbs_run registered .obj memory "$E2E_ROOT/data/assimp_box.obj" 64 "$E2E_WORK/thumb-registered.pam"
    [ "$(thumbs_field threading)" = Apartment ] && [ "$(thumbs_field result)" = 0x00000000 ] ||
        e2e_fail "the handler registered for .obj: $THUMB_OUT" thumb-register
    e2e_ok "regsvr32: the class in HKCU (Apartment), the handler of 7 types, .3mf left to its owner; .obj drawn through it"
    wine regsvr32 /u /s "$(winepath -w "$server/korvex_thumbs.dll")" >/dev/null 2>&1 || e2e_fail "regsvr32 /u failed" thumb-unregister
    wine reg query "$THUMBS_CLASSES\\CLSID\\$THUMBS_CLSID" >/dev/null 2>&1 && e2e_fail "regsvr32 /u left the class" thumb-unregister
    for type in "${THUMBS_TYPES[@]}"; do
        [ "$type" = .3mf ] && continue
        wine reg query "$THUMBS_CLASSES\\$type\\ShellEx" >/dev/null 2>&1 && e2e_fail "regsvr32 /u left $type\\ShellEx" thumb-unregister
    done
    [ "$(thumbs_reg_default "$THUMBS_CLASSES\\.3mf\\$THUMBS_HANDLER")" = "$THUMBS_OTHER_CLSID" ] ||
        e2e_fail "regsvr32 /u took .3mf's handler from its owner" thumb-unregister
    wine reg delete "$THUMBS_CLASSES\\.3mf" /f >/dev/null 2>&1
    e2e_ok "regsvr32 /u: the class and our 7 handlers gone, .3mf's owner kept"
}
