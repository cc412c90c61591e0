#!/usr/bin/env bash
# What a user's work must survive, on the real program in an empty home folder, driven through its
# menus and dialogs with the mouse and the keys:
# - a song file that cannot be read, chosen with File > "Open song file...", and an audio file that
#   cannot be read, chosen with File > "Open audio/video file...", are refused with their message and
#   the open song stays open;
# - File > "Export Audio..." of a FLAC song in the music folder (where exports go, as FLAC by default):
#   the proposed name edited back to the song's own file is refused with an "Export Error"; Ok with
#   the proposed name writes a new file; the same once more asks before replacing it, and "Cancel"
#   keeps it;
# - the loop of a WAV song exported as WAV (the format of the user's last export) with one click on Ok
#   writes the loop to a new file.
# Afterwards the songs' audio files are byte for byte what they were. Screenshots of the dialogs go
# to <output>/app_data_safety_*.png.
set -u
# Its own display: it types into the file chooser, where another test's window must not take the keys.
source "$(dirname "${BASH_SOURCE[0]}")/app_own_display.sh" "$@"
app="$1"
send="$2"
out="${3:-.}"

source "$(dirname "${BASH_SOURCE[0]}")/app_test_common.sh"
command -v xdotool > /dev/null 2>&1 || { echo "no xdotool: skipped"; exit 77; }
mkdir -p "$out"

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

limit=60 # seconds a window, a file or a log line may take to come on a loaded machine

wait_for_file() {
    for _ in $(seq 1 $((limit * 10))); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}

python="${LYREVALE_PYTHON:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

shot() {
    command -v import > /dev/null 2>&1 && import -window root "$out/app_data_safety_$1.png" 2> /dev/null
    return 0
}

# Closes the windows a start can open over the main window, should one come late (on a loaded
# machine the audio device's error can come after the song): they would take the clicks and keys.
close_start_windows() {
    local title
    for title in "Audio Settings" "Audio device was lost" "Audio Error" "What's New"; do
        window_id "$title" > /dev/null 2>&1 || continue
        to_app close "$title" > /dev/null 2>&1
        [ "$title" = "Audio Error" ] && to_app key "$title" Return > /dev/null 2>&1
        wait_for_no_window "$title" 10
    done
}

# Opens the File menu with a click on its title and walks it with the keys, as a user may (the open
# menu is a window of its own, titled "menu"), until the window the item opens is there.
file_menu() {
    local opens="$1" main
    shift
    main=$(window_id "$main_title") || { fail "no main window"; return 1; }
    for _ in 1 2 3; do
        close_start_windows
        xdotool mousemove --window "$main" --sync 26 12 click 1
        if wait_for_window "menu" 10 && settle "menu"; then
            keys_to "menu" "$@"
            wait_for_window "$opens" 20 && settle "$opens" && return 0
        fi
        window_id "menu" > /dev/null && keys_to "menu" Escape
        wait_for_no_window "menu" 10
    done
    fail "the File menu did not open \"$opens\""
    return 1
}

# The "Ok" button of the Export Audio dialog: the first of the two buttons at its bottom right (each
# 120 x 26, 10 pixels from each other and from the edges, inside the window's 1-pixel border).
click_export_ok() {
    local id WIDTH HEIGHT
    id=$(window_id "Export Audio") || { fail "no Export Audio dialog"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
    for _ in 1 2 3; do
        xdotool mousemove --window "$id" --sync $((WIDTH - 1 - 10 - 120 - 10 - 60)) $((HEIGHT - 1 - 10 - 13)) click 1
        wait_for_no_window "Export Audio" 10 && return 0
    done
    fail "Ok did not close the Export Audio dialog"
    return 1
}

# Chooses a file by name in the program's file chooser: a click into its "file:" box (63 pixels
# above its bottom edge), the name typed there over whatever it held, then Return; again while the
# chooser stays open.
choose_in() {
    local title="$1" name="$2" id WIDTH HEIGHT
    wait_for_window "$title" && settle "$title" || { fail "no \"$title\" chooser"; return 1; }
    for _ in 1 2 3 4 5; do
        id=$(window_id "$title") || return 0
        eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
        xdotool mousemove --window "$id" --sync $((WIDTH / 2)) $((HEIGHT - 63)) click 1
        keys_to "$title" ctrl+a && type_name "$title" "$name" && keys_to "$title" Return
        wait_for_no_window "$title" 10 && return 0
    done
    fail "the file could not be chosen in \"$title\""
    return 1
}

# Starts the program with a file from the music folder and waits until its song is open.
start_app() {
    (cd "$home/Music" && exec env HOME="$home" "$app" "$1") &
    pid=$!
    pids+=("$pid")
    main_title="Lyrevale Pro 5 - $2"
    if ! wait_for_log "Audio file finished loading" 120 || ! wait_for_log "Startup completed." 120; then
        fail "$2: the song's audio did not load"
        cat "$(newest_log)" 2> /dev/null
        exit 1
    fi
    dismiss_dialogs || fail "$2: the start's windows did not go"
    wait_for_window "$main_title" || { fail "no window titled \"$main_title\""; exit 1; }
}

# Answers a message or question with the key (Return for its first button, Escape for its last),
# again until it has gone.
answer() {
    local title="$1" key="$2"
    settle "$title"
    for _ in $(seq 1 "$limit"); do
        window_id "$title" > /dev/null || return 0
        to_app key "$title" "$key" > /dev/null 2>&1
        wait_for_no_window "$title" 1 && return 0
    done
    return 1
}

# Dismisses a message with its only button, and checks that the song is still the open one.
dismiss_and_check() {
    local title="$1" what="$2"
    answer "$title" Return || fail "$what: \"$title\" did not close"
    window_id "$main_title" > /dev/null || fail "$what: the window is no longer titled \"$main_title\""
    kill -0 "$pid" 2> /dev/null || fail "$what: the program ended"
}

same_audio() {
    sha256sum --quiet -c "$home/audio.sha256" > /dev/null 2>&1 || fail "$1: a song's audio file changed"
}

# --- The songs, and files that cannot be read ------------------------------------------------------
songs="$home/Documents/Lyrevale/Songs"
mkdir -p "$home/Music" "$songs/Loop.lvsong"
sox -n -r 44100 -c 2 -b 16 "$home/Music/Song.flac" synth 6 sine 440 > /dev/null 2>&1 \
    && sox -n -r 44100 -c 2 -b 16 "$home/Music/Loop.wav" synth 6 sine 330 > /dev/null 2>&1 \
    || { echo "sox could not write the test audio"; exit 1; }
(cd "$home/Music" && sha256sum Song.flac Loop.wav) | sed "s|  |  $home/Music/|" > "$home/audio.sha256"
printf 'this is no longer a song' > "$songs/damaged.song"
printf 'RIFF, and no audio after it' > "$home/Music/broken.wav"
# A song of the WAV file whose loop runs from 1 s to 3 s.
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    "<SongData songName=\"Loop\" audioFilename=\"$home/Music/Loop.wav\"><Transport isLooping=\"1\" loopRegion=\"1|3\"/></SongData>" \
    > "$songs/Loop.lvsong/Loop.song"

# --- The FLAC song -----------------------------------------------------------------------------------
start_app "Song.flac" "Song"

# A song file that cannot be read: the second item of the File menu.
if file_menu "Select Song..." Down Down Return && choose_in "Select Song..." "damaged.song" && wait_for_window "Failed to open file..."; then
    shot damaged_song
    dismiss_and_check "Failed to open file..." "the damaged song"
    tr -d '\r' < "$(newest_log)" | grep -qF "Loading Song: '$songs/damaged.song'" || fail "the damaged song was not tried"
else
    fail "opening the damaged song said nothing"
fi
same_audio "the damaged song"

# An audio file that cannot be read: the first item of the File menu.
if file_menu "Select an audio or video file..." Down Return && choose_in "Select an audio or video file..." "broken.wav" && wait_for_window "Unable to load Audio file"; then
    shot damaged_audio
    dismiss_and_check "Unable to load Audio file" "the damaged audio file"
else
    fail "opening the damaged audio file said nothing"
fi
same_audio "the damaged audio file"

# Export Audio... is the last item but Quit. The proposed name edited back to the song's own: the
# caret to the end, before ".flac", and " (export)" deleted.
if file_menu "Export Audio" Up Up Return; then
    proposed=$(window_id "Export Audio")
    xdotool mousemove --window "$proposed" --sync 240 145 click 1 # into the "Save to:" path
    keys_to "Export Audio" End Left Left Left Left Left
    for _ in $(seq 1 9); do keys_to "Export Audio" BackSpace; done
    shot export_to_the_songs_file
    click_export_ok
    if wait_for_window "Export Error"; then
        dismiss_and_check "Export Error" "the export to the song's file"
    else
        fail "an export to the song's own file was not refused"
    fi
else
    fail "File > Export Audio... did not open the export dialog"
fi
[ -e "$home/Music/Song (export).flac" ] && fail "the refused export wrote a file"
same_audio "the export to the song's file"

# The proposed name, with one click on Ok.
export="$home/Music/Song (export).flac"
if file_menu "Export Audio" Up Up Return; then
    shot export
    click_export_ok
    wait_for_file "$export" || fail "no \"Song (export).flac\" was written"
    flac -t -s "$export" 2> /dev/null || fail "the export is no sound FLAC file"
    # The machine may have no sound card at all: the export still holds the song's tone.
    peak=$(sox "$export" -n stat 2>&1 | awk '/^Maximum amplitude/ { print $3 }')
    awk -v p="${peak:-0}" 'BEGIN { exit !(p > 0.1) }' || fail "the export is silent (peak ${peak:-none})"
else
    fail "File > Export Audio... did not open the export dialog"
fi
same_audio "the export"

# Once more: the export is asked about before it is replaced, and Cancel keeps it.
sha256sum "$export" > "$home/export.sha256" 2> /dev/null
if file_menu "Export Audio" Up Up Return; then
    click_export_ok
    if wait_for_window "File already exists"; then
        shot replace_question
        answer "File already exists" Escape || fail "the question did not close"
    else
        fail "replacing the earlier export was not asked"
    fi
else
    fail "File > Export Audio... did not open the export dialog"
fi
sha256sum --quiet -c "$home/export.sha256" > /dev/null 2>&1 || fail "Cancel did not keep the earlier export"
same_audio "the second export"

quit_app "$pid"

# --- The WAV song's loop, exported as WAV -------------------------------------------------------------
"${LYREVALE_PYTHON:-python3}" - "$settings_file" << 'PYTHON'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
text, count = re.subn(r'AudioExportFormat="[^"]*"', 'AudioExportFormat="wav"', text)
if count == 0:
    text, count = re.subn(r'<AppSettings\b', '<AppSettings AudioExportFormat="wav"', text, count=1)
if count == 0:
    sys.exit("no AppSettings tree in the settings file")
open(path, "w", encoding="utf-8").write(text)
PYTHON

start_app "$songs/Loop.lvsong/Loop.song" "Loop"
if file_menu "Export Audio" Up Up Return; then
    shot export_loop
    click_export_ok
    if wait_for_file "$home/Music/Loop (export).wav"; then
        seconds=$(soxi -D "$home/Music/Loop (export).wav" 2> /dev/null)
        awk -v s="${seconds:-0}" 'BEGIN { exit !(s > 1.9 && s < 2.1) }' \
            || fail "the loop's export is ${seconds:-no} seconds long, not 2"
    else
        fail "no \"Loop (export).wav\" was written"
    fi
else
    fail "File > Export Audio... did not open the export dialog"
fi
same_audio "the loop's export"
ls -l "$home/Music"

quit_app "$pid"

[ "$failures" -eq 0 ] || exit 1
echo "the damaged files and the exports left the songs' audio as it was"
