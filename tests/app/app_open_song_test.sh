#!/usr/bin/env bash
# Opens an audio file as a user does from a terminal (the program with the file's path, relative
# to the current folder, as its argument) in an empty home folder: the window appears titled with
# the song, the song is made and its audio loads. Ctrl+S saves the new song into its ".lvsong" song
# folder, and the window's close button ends the program. The next start, without arguments,
# reopens that song because "LoadLastSong" is on. Neither run leaves a startup-recovery marker.
set -u
# Ctrl+S holds Ctrl down on the whole display: on a display of its own no other test's keys change it.
source "$(dirname "${BASH_SOURCE[0]}")/app_own_display.sh" "$@"
app="$1"
send="$2"
out="${3:-.}"

source "$(dirname "${BASH_SOURCE[0]}")/app_test_common.sh"
mkdir -p "$out"

# Waits until a window of the program whose title starts with the text is on the screen.
wait_for_window() {
    for _ in $(seq 1 600); do
        to_app title "$1" > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# A desktop's window manager provides the atoms of its close requests; the bare virtual display
# gets them from the helper, which stays connected so that the display keeps them.
exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

# --- First run: the program opens the audio file named on its command line ------------------------
mkdir -p "$home/Music/Open Me"
sox -n -r 44100 -c 2 -b 16 "$home/Music/Open Me/tone.wav" synth 2 sine 440 > /dev/null 2>&1 \
    || { echo "sox could not write the test audio"; exit 1; }

(cd "$home/Music" && exec env HOME="$home" "$app" --no-such-option "missing.wav" "Open Me/tone.wav") &
pid=$!
pids+=("$pid")

if ! wait_for_log "Audio file finished loading" || ! wait_for_log "Startup completed."; then
    fail "the first run did not load the audio and complete its start"
    cat "$(newest_log)" 2> /dev/null
    exit 1
fi
wait_for_window "Lyrevale Pro 5" || fail "no main window"
title=$(to_app title "Lyrevale Pro 5")
[ "$title" = "Lyrevale Pro 5 - tone" ] || fail "the window is titled \"$title\""
no_markers_left "the first start"
command -v import > /dev/null 2>&1 && import -window root "$out/app_open_song_first.png"

# Without an audio device the start ends with the "Audio Error" box; its dismissal opens the audio
# settings, as does the new song starting to play ("Audio device was lost - Please reconnect").
# Each holds the keys until it is closed. Every open one is asked to close, as its window's close
# button does, which does not depend on the keyboard focus (other programs on the display may hold
# it), and then gets its key as a user would press it: Escape for the settings, Return for the box
# (its only button). Which one opened last depends on when the song's audio has loaded. The settings open a moment after the
# box goes (later still on a busy machine), so the screen counts as clear only after three seconds
# without any of them.
audio_error=0
to_app title "Audio Error" > /dev/null 2>&1 && audio_error=1
settings_seen=0
clear_for=0
for _ in $(seq 1 600); do
    open_count=0
    for title in "Audio Settings" "Audio device was lost" "Audio Error"; do
        to_app title "$title" > /dev/null 2>&1 || continue
        open_count=$((open_count + 1))
        if [ "$title" = "Audio Error" ]; then
            to_app close "$title" > /dev/null 2>&1
            to_app key "$title" Return > /dev/null 2>&1
        else
            if [ "$settings_seen" -eq 0 ] && command -v import > /dev/null 2>&1; then
                import -window root "$out/app_open_song_audio_settings.png"
            fi
            settings_seen=1
            to_app close "$title" > /dev/null 2>&1
            to_app key "$title" Escape > /dev/null 2>&1
        fi
    done
    if [ "$open_count" -eq 0 ]; then
        clear_for=$((clear_for + 1))
        [ "$clear_for" -ge 30 ] && break
    else
        clear_for=0
    fi
    sleep 0.1
done
for title in "Audio Error" "Audio Settings" "Audio device was lost"; do
    to_app title "$title" > /dev/null 2>&1 && fail "the \"$title\" window could not be closed"
done
[ "$audio_error" -eq 1 ] && [ "$settings_seen" -eq 0 ] && fail "the audio settings did not open without a device"

# With an audio device a start can show the "Project Files" tip instead, which also holds the keys
# (the tests' settings have it seen already); its close button or Escape closes it.
for _ in $(seq 1 5); do
    to_app title "What's New" > /dev/null 2>&1 || break
    to_app close "What's New" > /dev/null 2>&1
    to_app key "What's New" Escape > /dev/null 2>&1
    sleep 0.2
done

# Ctrl+S saves the new song; it moves into its song folder and becomes the most recent song. The
# keys reach the window once the dismissed box has gone from the message loop too, so Ctrl+S is
# typed again until the save shows (saving twice does no harm).
song_folder=""
for _ in $(seq 1 30); do
    to_app key "Lyrevale Pro 5" ctrl+s || fail "could not type Ctrl+S"
    for _ in $(seq 1 10); do
        song_folder=$(find "$home/Documents/Lyrevale/Songs" -type d -name 'tone.lvsong' 2> /dev/null | head -n 1)
        [ -n "$song_folder" ] && [ -f "$song_folder/tone.song" ] && break 2
        sleep 0.1
    done
done
if [ -z "$song_folder" ] || [ ! -f "$song_folder/tone.song" ]; then
    fail "the song was not saved into a \"tone.lvsong\" song folder"
    find "$home/Documents" 2> /dev/null
fi

# The close button ends the program; the saved song needs no question.
to_app close "Lyrevale Pro 5" || fail "could not close the window"
wait_for_exit "$pid"

first_log=$(newest_log)
grep -q 'Created Song file: .*tone\.song' "$first_log" || fail "the first log does not name the created song"
grep -q 'Loading Audio: .*Open Me/tone\.wav' "$first_log" || fail "the first log does not name the audio"
tr -d '\r' < "$first_log" | grep -q '^Shut down\.$' || fail "the first run did not shut down"
no_markers_left "the first run"

# --- Second run: the last song reopens ------------------------------------------------------------
wait_for_a_new_log_second
HOME="$home" "$app" &
pid=$!
pids+=("$pid")
if ! wait_for_log "Loading Song: '$song_folder/tone.song'" || ! wait_for_log "Audio file finished loading" \
    || ! wait_for_log "Startup completed."; then
    fail "the second run did not reopen the saved song"
    cat "$(newest_log)" 2> /dev/null
fi
wait_for_window "Lyrevale Pro 5" || fail "no main window in the second run"
title=$(to_app title "Lyrevale Pro 5")
[ "$title" = "Lyrevale Pro 5 - tone" ] || fail "the reopened song's window is titled \"$title\""
command -v import > /dev/null 2>&1 && import -window root "$out/app_open_song_second.png"

quit_app "$pid"
no_markers_left "the second run"

[ "$failures" -eq 0 ] || exit 1
echo "opened, saved and reopened the song"
