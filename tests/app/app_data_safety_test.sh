#!/usr/bin/env bash
# What a user's work must survive, on the real program in an empty home folder:
# - File > Export Audio... confirmed at once with "Ok" for a FLAC song in the music folder (where
#   exports go, as FLAC by default) writes a file of another name and leaves the song's audio as it
#   was, byte for byte;
# - opening a song file that cannot be read (from Open Recent, its file damaged since) says so and
#   leaves the open song open: the window keeps its title and the song's audio is still untouched.
# The menus are opened with the mouse and walked with the keys, as a user may.
set -u
app="$1"
send="$2"
out="${3:-.}"

source "$(dirname "${BASH_SOURCE[0]}")/app_test_common.sh"
command -v xdotool > /dev/null 2>&1 || { echo "no xdotool: skipped"; exit 77; }
mkdir -p "$out"

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

wait_for_window() {
    local seconds="${2:-30}"
    for _ in $(seq 1 $((seconds * 10))); do
        to_app title "$1" > /dev/null 2>&1 && return 0
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

wait_for_no_window() {
    for _ in $(seq 1 $((${2:-30} * 10))); do
        to_app title "$1" > /dev/null 2>&1 || return 0
        sleep 0.1
    done
    return 1
}

start_app() {
    (cd "$home/Music" && exec env HOME="$home" "$app" "$@") &
    pid=$!
    pids+=("$pid")
    if ! wait_for_log "Audio file finished loading" 120 || ! wait_for_log "Startup completed." 120; then
        fail "the song's audio did not load"
        cat "$(newest_log)" 2> /dev/null
        exit 1
    fi
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Lyrevale Pro 5' | head -n 1)
    [ -n "$window" ] || { fail "no main window"; exit 1; }
    dismiss_dialogs || fail "the start's windows did not go"
}

# Opens the File menu with the mouse and walks it with the keys (the open menu takes them).
file_menu() {
    xdotool mousemove --window "$window" --sync 26 12 click 1
    sleep 0.5
    for key in "$@"; do
        to_app key "Lyrevale Pro 5" "$key" || fail "could not type $key"
        sleep 0.2
    done
}

same_audio() {
    cmp -s "$home/Music/Song.flac" "$home/original.flac"
}

mkdir -p "$home/Music"
sox -n -r 44100 -c 2 -b 16 "$home/Music/Other.wav" synth 3 sine 330 > /dev/null 2>&1 \
    && sox -n -r 44100 -c 2 -b 16 "$home/Music/Song.flac" synth 6 sine 440 > /dev/null 2>&1 \
    || { echo "sox could not write the test audio"; exit 1; }
cp "$home/Music/Song.flac" "$home/original.flac"

# --- A song to open again later: "Other", saved, becomes the most recent file ----------------------
start_app "Other.wav"
other_song=""
for _ in $(seq 1 20); do
    to_app key "Lyrevale Pro 5" ctrl+s > /dev/null 2>&1
    for _ in $(seq 1 10); do
        other_song=$(find "$home/Documents/Lyrevale/Songs" -name 'Other.song' 2> /dev/null | head -n 1)
        [ -n "$other_song" ] && break 2
        sleep 0.1
    done
done
[ -n "$other_song" ] || { fail "the first song was not saved"; exit 1; }
to_app close "Lyrevale Pro 5" || fail "could not close the window"
wait_for_exit "$pid"

# Damaged since: it no longer reads as a song.
printf 'this is no longer a song' > "$other_song"

# --- The FLAC song, exported with one click on "Ok" -------------------------------------------------
sleep 1 # the log files are named by the second they were made in
start_app "Song.flac"
title=$(to_app title "Lyrevale Pro 5")
[ "$title" = "Lyrevale Pro 5 - Song" ] || fail "the window is titled \"$title\""

exported=0
for _ in $(seq 1 5); do
    file_menu Up Up Return # the last item is Quit; the one before it Export Audio...
    if wait_for_window "Export Audio" 10; then
        exported=1
        break
    fi
    to_app key "Lyrevale Pro 5" Escape > /dev/null 2>&1
done
if [ "$exported" -eq 1 ]; then
    command -v import > /dev/null 2>&1 && import -window root "$out/app_data_safety_export.png"
    to_app key "Export Audio" Return || fail "could not press Ok"
    wait_for_no_window "Export Audio" 10 || fail "the export dialog did not close"
    wait_for_no_window "Exporting audio" 60 || fail "the export did not end"
    to_app title "Export Error" > /dev/null 2>&1 && fail "the export failed"
    ls "$home/Music"
    [ -s "$home/Music/Song (export).flac" ] || fail "no \"Song (export).flac\" was written"
    flac -t -s "$home/Music/Song (export).flac" 2> /dev/null || fail "the export is no sound FLAC file"
else
    fail "File > Export Audio... did not open the export dialog"
fi
same_audio || fail "the export changed the song's audio file"

# --- A song file that cannot be read, from Open Recent ---------------------------------------------
opened=0
for _ in $(seq 1 5); do
    file_menu Down Down Down Right Return # Open Recent, its first entry: "Other"
    if wait_for_window "Failed to open file" 10; then
        opened=1
        break
    fi
    to_app key "Lyrevale Pro 5" Escape > /dev/null 2>&1
done
if [ "$opened" -eq 1 ]; then
    command -v import > /dev/null 2>&1 && import -window root "$out/app_data_safety_corrupt_open.png"
    to_app close "Failed to open file" > /dev/null 2>&1
    to_app key "Failed to open file" Return > /dev/null 2>&1
    wait_for_no_window "Failed to open file" 10 || fail "the message did not close"
else
    fail "opening the damaged song said nothing"
fi
title=$(to_app title "Lyrevale Pro 5")
[ "$title" = "Lyrevale Pro 5 - Song" ] || fail "after the damaged song the window is titled \"$title\""
grep -qF "Loading Song: '$other_song'" "$(newest_log)" || fail "the damaged song was not tried"
same_audio || fail "the song's audio file changed"
kill -0 "$pid" 2> /dev/null || fail "the program ended"

kill -KILL "$pid" 2> /dev/null
wait "$pid" 2> /dev/null

[ "$failures" -eq 0 ] || exit 1
echo "the export and the damaged song left the song's audio as it was"
