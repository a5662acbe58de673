#!/usr/bin/env bash
# The long run: the viewer in Software mode opens the sample models one after another OPENS times
# (default 500), turning the model with the mouse between opens. Its private bytes, handle count
# and GDI object count (read by korvex_probe) must stay flat, and no open may end in an error box.
#   tests/e2e/soak.sh [OPENS]
# The figures go to build/soak.csv, a failure's screenshots to build/soak-artifacts/ (for the
# suite's short run, for which run_e2e.sh sources this file: build/e2e-artifacts/).
# Needs what run_e2e.sh needs.

SOAK_MAX_PRIVATE_GROWTH=${SOAK_MAX_PRIVATE_GROWTH:-1048576} # bytes, first sample to last
SOAK_MAX_HANDLE_GROWTH=${SOAK_MAX_HANDLE_GROWTH:-4}
SOAK_MAX_GDI_GROWTH=${SOAK_MAX_GDI_GROWTH:-4}

# "PRIVATE HANDLES GDI MRUKEYS" of the running viewer; GDI is -1 where the system keeps no count.
# MRUKEYS are the registry keys Wine's open dialog leaves open, one per call: Wine's leak, kept out
# of HANDLES and only reported.
soak_usage() {
    local line
    line=$(wine "$PROBE_EXE" usage 'KV3D Class' 2>/dev/null | tr -d '\r')
    [[ $line == usage\ * ]] || e2e_fail "korvex_probe could not read the viewer's usage: $line" soak-usage
    echo "${line#usage }"
}

# Turns the model with a quick left drag from the client centre, a little different each time.
soak_turn() {
    local origin ox oy
    origin=$(e2e_client_origin "$1")
    ox=$((${origin% *} + 300))
    oy=$((${origin#* } + 240))
    xdotool mousemove "$ox" "$oy" mousedown 1 mousemove $((ox + 10 + $2 % 30)) $((oy + 5 + $2 % 20)) \
        sleep 0.05 mouseup 1
}

# Opens OPENS models in turn in a Software session started from FOLDER. The first sample is taken
# once every model has been opened at least once, at the model the run ends on, so that both
# samples hold the same model.
soak_session() {
    local folder=$1 opens=$2 main models count first="" last index
    models=()
    for model in "$folder"/data/*.[aA][sS][eE]; do models+=("$(basename "$model")"); done
    count=${#models[@]}
    [ "$opens" -ge "$count" ] || e2e_fail "soak: $opens opens do not go round the $count models" soak
    local sample_at=$((count + (opens - count) % count))
    local csv=${SOAK_CSV:-$E2E_ARTIFACTS/soak.csv}
    echo "open,model,private_bytes,handles,gdi_objects,wine_dialog_mru_keys" >"$csv"

    e2e_forget_mode # an earlier check's choice would otherwise be offered first
    e2e_start_viewer "$folder"
    e2e_press "$(e2e_wait_window '^Korvex3D$')" Return
    main=$(e2e_wait_window 'Korvex3D\(Software\)')
    for ((index = 1; index <= opens; index++)); do
        local name=${models[$(((index - 1) % count))]}
        open_model "$main" "$name"
        e2e_window_exists '^Error$' && e2e_fail "soak: opening $name (open $index) showed: $(e2e_window_texts Error)" soak
        soak_turn "$main" "$index"
        if [ "$index" -eq "$sample_at" ] || [ "$index" -eq "$opens" ] || [ $((index % count)) -eq 0 ]; then
            local usage
            usage=$(soak_usage)
            echo "$index,$name,${usage// /,}" >>"$csv"
            [ "$index" -eq "$sample_at" ] && first=$usage
            [ "$index" -eq "$opens" ] && last=$usage
        fi
    done
    e2e_window_exists '^Error$' && e2e_fail "soak: an error box at the end: $(e2e_window_texts Error)" soak
    e2e_wait_title "$main" '^Korvex3D  FPS: +[1-9][0-9]*  $' 5 >/dev/null
    local p0 h0 g0 k0 p1 h1 g1 k1
    read -r p0 h0 g0 k0 <<<"$first"
    read -r p1 h1 g1 k1 <<<"$last"
    [ "$p0" -gt 0 ] && [ "$p1" -gt 0 ] && [ "$h0" -gt 0 ] && [ "$h1" -gt 0 ] ||
        e2e_fail "soak: the probe read no private bytes or handles ($first / $last)" soak
    e2e_log "soak: after open $sample_at: private $p0 B, handles $h0, GDI $g0; after open $opens: private $p1 B, handles $h1, GDI $g1"
    [ "$k1" -gt "$k0" ] && e2e_log "soak: Wine's open dialog left $((k1 - k0)) more LastVisitedMRU keys open (its own leak, one per call)"
    [ $((p1 - p0)) -le "$SOAK_MAX_PRIVATE_GROWTH" ] ||
        e2e_fail "soak: private bytes grew by $((p1 - p0)) over $((opens - sample_at)) opens" soak
    [ $((h1 - h0)) -le "$SOAK_MAX_HANDLE_GROWTH" ] || e2e_fail "soak: handles grew from $h0 to $h1" soak
    if [ "$g0" -ge 0 ] && [ "$g1" -ge 0 ]; then
        [ $((g1 - g0)) -le "$SOAK_MAX_GDI_GROWTH" ] || e2e_fail "soak: GDI objects grew from $g0 to $g1" soak
    else
        e2e_log "soak: the system keeps no GDI object count (GetGuiResources); not compared"
    fi
    e2e_press "$main" Escape
    e2e_expect_exit_zero soak-quit
    e2e_ok "soak: $opens opens with drags, memory and handles flat, no error, exit code 0"
}

# The short run of the end-to-end suite: three rounds of the eight sample models (an open through
# the dialog takes about 3 s under Wine).
test_soak_short() {
    soak_session "$run" 24
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    source "$(dirname "$0")/lib.sh"
    for needed in "$KORVEX_EXE" "$PROBE_EXE"; do
        [ -e "$needed" ] || { echo "soak: missing $needed (run scripts/build.sh windows)" >&2; exit 1; }
    done
    E2E_ARTIFACTS=$E2E_ROOT/build/soak-artifacts # the suite's own folder may be in use meanwhile
    e2e_start
    run=$E2E_WORK/run
    e2e_run_folder "$run"
    # open_model as run_e2e.sh drives it: File > Open ASE by the keyboard, the name typed.
    open_model() {
        local main=$1 name=$2
        e2e_press "$main" alt+f
        xdotool key o
        e2e_wait_window '^Open ASE$' >/dev/null
        xdotool type --delay 20 "$name"
        xdotool key Return
        e2e_wait_no_window '^Open ASE$'
    }
    export SOAK_CSV=$E2E_ROOT/build/soak.csv # beside, not inside, the suite's artifacts
    start=$SECONDS
    soak_session "$run" "${1:-500}"
    e2e_log "soak finished in $((SECONDS - start))s; figures in $SOAK_CSV"
fi
