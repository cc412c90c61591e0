#!/usr/bin/env bash
# The song sheet of an analysed song on the real program, driven with xdotool on a display of the
# test's own with a dummy JACK server as the sound card:
#
#   1. a song to practise on is opened from the command line and analysed ("Song analysis
#      finished."); Ctrl+S saves it;
#   2. F4 shows the song sheet in place of the waveform: a white sheet with chord symbols, staffs and
#      section labels;
#   3. Space plays, and the sheet's play-position marker (a red bar) moves along the bars;
#   4. the same in the light theme "A Whiter Shade of Pale", with the saved song reopened.
#
# Screenshots go to <output>/song_sheet/ (sheet_<theme>.png while paused, sheet_<theme>_playing.png).
#
#   app_song_sheet_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/song_sheet"
python="${LYREVALE_PYTHON:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

# The main viewer's area in the window (x, y, width, height; negative counts from the far edge):
# below the control bar and the overview strip, left of the docked side panel, above the bottom panel.
sheet_area=(20 200 -300 -420)

# What the sheet area shows: "<white share> <dark share> <red marker x or -1>". A lead sheet is a
# mostly white page with black symbols and lines; the play-position marker is red at half alpha.
sheet_pixels() {
    "$python" - "$grabs/$1.ppm" "${sheet_area[@]}" << 'PYTHON'
import os, sys
sys.path.insert(0, os.environ["HERE"])
from window_pixels import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
x, y, w, h = (int(v) for v in sys.argv[2:6])
x = width + x if x < 0 else x
y = height + y if y < 0 else y
w = width - x + w if w <= 0 else w
h = height - y + h if h <= 0 else h
white = dark = total = 0
marker = -1
for row in range(y, y + h):
    for col in range(x, x + w):
        i = (row * width + col) * 3
        r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
        total += 1
        if r > 245 and g > 245 and b > 245:
            white += 1
        elif r < 90 and g < 90 and b < 90:
            dark += 1
        if marker < 0 and r > 220 and 100 < g < 160 and 100 < b < 160:
            marker = col
print(f"{white / total:.3f} {dark / total:.4f} {marker}")
PYTHON
}

# Waits for the sheet: most of the area white, some of it black ink.
wait_for_sheet() {
    for _ in $(seq 1 150); do
        grab "$1" || return 1
        read -r white dark marker < <(HERE="$here" sheet_pixels "$1")
        "$python" -c "import sys; sys.exit(0 if $white > 0.5 and $dark > 0.003 else 1)" && return 0
        sleep 0.2
    done
    echo "sheet area: white $white, dark $dark"
    return 1
}

# Waits up to the given seconds until the red play-position marker stands elsewhere than in the
# grab named first; the grab where it moved is named second.
wait_for_marker_to_move() {
    local from="$1" seconds="$3" x0
    read -r _ _ x0 < <(HERE="$here" sheet_pixels "$from")
    for n in $(seq 1 $((seconds * 4))); do
        sleep 0.25
        grab "$2" || return 1
        read -r _ _ x < <(HERE="$here" sheet_pixels "$2")
        [ "$x" -ge 0 ] && [ "$x" != "$x0" ] && return 0
    done
    return 1
}

start_app() {
    (cd "$home/Music" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" "$@") &
    pid=$!
    pids+=("$pid")
    find_main_window 120 || { fail "no main window appeared"; return 1; }
    if ! wait_for_log "Audio file finished loading" 180 || ! wait_for_log "Startup completed." 180; then
        fail "the song's audio did not load"
        return 1
    fi
    find_main_window || { fail "the main window is gone after the start"; return 1; }
    dismiss_dialogs || fail "the start-up dialogs could not be closed"
}

# F4, the sheet, then playback following: screenshots named after the theme.
look_at_sheet() {
    local theme="$1"
    press F4
    if ! wait_for_sheet "sheet_$theme"; then
        keep "sheet_$theme" "sheet_${theme}_missing"
        fail "$theme: F4 did not show the song sheet (see sheet_${theme}_missing.png)"
        return
    fi

    # A song plays from its start once its audio is in; when it does not play yet, Space starts it.
    # Playing shows as two steps of the marker in a row: one step alone may be Home's jump back to
    # the start when the song had already played to its end, so Space follows that too.
    press Home
    grab "start_$theme"
    local attempt moved=0 first=4
    for attempt in 1 2 3; do
        if wait_for_marker_to_move "start_$theme" "playing_$theme" "$first"; then
            moved=1
            if wait_for_marker_to_move "playing_$theme" "playing_more_$theme" 10; then
                moved=2
                break
            fi
        fi
        grab "start_$theme"
        press space
        first=30
    done
    if [ "$moved" -eq 2 ]; then
        keep "playing_more_$theme" "sheet_${theme}_playing"
    elif [ "$moved" -eq 1 ]; then
        keep "playing_$theme" "sheet_${theme}_playing"
        fail "$theme: the marker stopped after one step (see sheet_${theme}_playing.png)"
        return
    else
        keep "start_$theme" "sheet_${theme}_playing"
        fail "$theme: the sheet's play-position marker did not follow playback (see sheet_${theme}_playing.png)"
        return
    fi

    # Paused: the marker stands still between two grabs.
    press space
    local last=-2 x
    for _ in $(seq 1 40); do
        grab "paused_$theme" || break
        read -r _ _ x < <(HERE="$here" sheet_pixels "paused_$theme")
        [ "$x" = "$last" ] && break
        last="$x"
        sleep 0.25
    done
    keep "paused_$theme" "sheet_$theme"
}

# --- The sound card: a JACK server of this test alone -----------------------------------------------
start_dummy_jack "lyrevale-song-sheet-$$" || exit 1

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music"
"$python" "$here/practice_song.py" "$home/Music/practice.wav" 40 || { echo "could not write the song"; exit 1; }

# --- Dark theme: open, analyse, save, look -----------------------------------------------------------
start_app practice.wav || exit 1
wait_for_log "Song analysis finished." 600 || fail "the automatic analysis did not finish"
press ctrl+s
for _ in $(seq 1 300); do
    [ -n "$(find "$home" -name '*.song' -print -quit)" ] && break
    sleep 0.1
done
[ -n "$(find "$home" -name '*.song' -print -quit)" ] || fail "Ctrl+S wrote no song file"
look_at_sheet dark
quit_app "$pid"

# --- Light theme: the saved song reopens analysed ----------------------------------------------------
"$python" - "$settings_file" << 'PYTHON'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
text, count = re.subn(r'ThemeFilename="[^"]*"', 'ThemeFilename="A Whiter Shade of Pale.theme"', text)
if count == 0:
    text, count = re.subn(r'<AppSettings\b', '<AppSettings ThemeFilename="A Whiter Shade of Pale.theme"', text, count=1)
if count == 0:
    sys.exit("no AppSettings tree in the settings file")
open(path, "w", encoding="utf-8").write(text)
PYTHON
start_app practice.wav || exit 1
look_at_sheet light
quit_app "$pid"

[ "$failures" -eq 0 ] || exit 1
echo "the song sheet shows the analysed song and follows playback in both themes"
