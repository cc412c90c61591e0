#!/usr/bin/env bash
# Starts the real program with an empty home folder and checks what a start and a quit leave
# behind: the log with its start-up and shut-down lines in order, the settings file at the current
# version with every settings tree, the folders beside it, and no startup-recovery marker once the
# start has completed. Then starts it again (the settings are kept, nothing is copied twice) and
# runs two instances at once in the same home folder.
set -u
app="$1"
out="${2:-.}"

source "$(dirname "${BASH_SOURCE[0]}")/app_test_common.sh"
mkdir -p "$out"

# Prints the log files, oldest first, one per line.
log_files() {
    ls -1tr "$logs_dir"/*.txt 2> /dev/null
}

# Waits until the given number of logs all say "Startup completed.".
wait_for_completed_starts() {
    local wanted="$1"
    for _ in $(seq 1 600); do
        local done_count=0
        while IFS= read -r log; do
            grep -q '^Startup completed\.' "$log" && done_count=$((done_count + 1))
        done < <(log_files)
        [ "$done_count" -ge "$wanted" ] && return 0
        sleep 0.1
    done
    return 1
}

start_app() {
    HOME="$home" "$app" &
    pids+=("$!")
}

# Checks that the patterns (extended regular expressions) match lines of the log in this order.
expect_in_order() {
    local log="$1"
    shift
    local from=0
    for pattern in "$@"; do
        local at
        at=$(tr -d '\r' < "$log" | awk -v from="$from" -v pat="$pattern" 'NR > from && $0 ~ pat { print NR; exit }')
        if [ -z "$at" ]; then
            fail "log $(basename "$log"): no line matching '$pattern' after line $from"
            return
        fi
        from="$at"
    done
}

# --- First start with an empty home folder ------------------------------------------------------
start_app
if ! wait_for_completed_starts 1; then
    fail "the first start did not complete"
    cat "$logs_dir"/*.txt 2> /dev/null
    exit 1
fi
no_markers_left
if command -v import > /dev/null 2>&1; then
    import -window root "$out/app_startup.png" || true
fi
quit_app "${pids[0]}"

first_log=$(log_files | head -n 1)
expect_in_order "$first_log" \
    '^Lyrevale Pro 5 5\.2\.00  ---  Build date: [A-Z][a-z][a-z] [ 0-9][0-9] [0-9][0-9][0-9][0-9]$' \
    '^CPU: [0-9]+MHz  Cores: [0-9]+  [0-9]+MB$' \
    '^Device type: ' \
    '^CPU has AVX2: ' \
    '^File System roots: ' \
    '^Free space in home folder: ' \
    '^Orientation: ' \
    '^Loading AppSettings\.\.\.$' \
    '^Copying default themes to user directory: .*/themes$' \
    '^Copying default marker label sets to user directory: .*/marker_label_sets$' \
    '^  Song  Dir: ' \
    '^  Audio Dir: ' \
    '^  Other Dir: ' \
    '^  Playl Dir: ' \
    '^    \.\.\.loaded$' \
    '^Initializing data models\.\.\.$' \
    '^    \.\.\.initialized$' \
    '^Initializing audio\.\.\.$' \
    '^Loading theme\.\.\.$' \
    '^    \.\.\.loaded$' \
    '^Creating main window\.\.\.$' \
    '^    \.\.\.created$' \
    '^Startup completed\.$' \
    '^Shutting down\.\.\.$' \
    '^Shut down\.$'

if [ -f "$settings_file" ]; then
    grep -q 'SettingsVersion="10"' "$settings_file" || fail "the settings file is not at version 10"
    for tree in AppSettings UiState WindowPos Layout MarkerLabelSets ExternalConnections PianoBar SongSheet AudioSettings; do
        grep -q "<VALUE name=\"$tree\">" "$settings_file" || fail "the settings file has no \"$tree\" entry"
    done
else
    fail "no settings file at $settings_file"
fi

for folder in themes logs marker_label_sets/Chords marker_label_sets/Sections marker_label_sets/Stems; do
    [ -d "$settings_dir/$folder" ] || fail "no folder \"$folder\" beside the settings file"
done
theme_count=$(find "$settings_dir/themes" -maxdepth 1 -name '*.theme' | wc -l)
[ "$theme_count" -eq 14 ] || fail "the themes folder holds $theme_count themes, not the 14 built-in ones"
[ -f "$settings_dir/themes/Prism.theme" ] || fail "the default theme \"Prism.theme\" is missing"
no_markers_left

# --- A second start keeps the settings and copies nothing again ---------------------------------
sed -i 's/SettingsVersion="10"/SettingsVersion="10" LoadLastSong="0"/' "$settings_file"
pids=()
start_app
wait_for_completed_starts 2 || fail "the second start did not complete"
quit_app "${pids[0]}"
second_log=$(log_files | tail -n 1)
[ "$second_log" != "$first_log" ] || fail "the second run did not write a log of its own"
grep -q 'Copying default marker label sets' "$second_log" && fail "the second start copied the label sets again"
grep -q 'Copying default themes' "$second_log" && fail "the second start copied the themes again"
grep -q 'LoadLastSong="0"' "$settings_file" || fail "a stored setting was lost"
no_markers_left

# --- Two instances at once in the same home folder -------------------------------------------------
pids=()
start_app
start_app
wait_for_completed_starts 4 || fail "two instances started together did not both complete"
no_markers_left
quit_app "${pids[0]}"
quit_app "${pids[1]}"
pids=()

[ "$(log_files | wc -l)" -eq 4 ] || fail "expected four logs, one per run"
while IFS= read -r log; do
    tr -d '\r' < "$log" | grep -q '^Shut down\.$' || fail "$(basename "$log") has no shut-down line"
done < <(log_files)
grep -q 'SettingsVersion="10"' "$settings_file" || fail "the settings file did not survive two instances"

if [ "$failures" -ne 0 ]; then
    echo "--- logs ---"
    for log in "$logs_dir"/*.txt; do echo "== $log"; cat "$log"; done
    exit 1
fi
echo "start-up and shut-down as expected"
