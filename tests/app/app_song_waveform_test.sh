#!/usr/bin/env bash
# Opens a song as a user does from a terminal (the program with an audio file as its argument) and
# looks at the main window: below the control bar's band the workspace shows the song's overview
# strip, bar ruler and waveform. The window is grabbed from a display of the test's own, where no
# other window can cover it, once in the dark built-in theme "Prism" and once in the light "A Whiter
# Shade of Pale"; the pictures are kept in the output folder and their waveform, ruler and overview
# areas must not be empty.
set -u
app="$1"
send="$2"
out="${3:-.}"
python="${LYREVALE_PYTHON:-python3}"
here="$(dirname "${BASH_SOURCE[0]}")"

if [ -z "${LYREVALE_OWN_DISPLAY:-}" ]; then
    command -v xvfb-run > /dev/null 2>&1 || { echo "no xvfb-run: skipped"; exit 77; }
    LYREVALE_OWN_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1400x900x24" "$0" "$@"
fi

source "$here/app_test_common.sh"
mkdir -p "$out"

# The menu bar's height is the look-and-feel's; the program draws it inside its window.
menu_bar=24

# The regions of the window that must show something (name, x, y, width, height, share of pixels
# besides the background): the client area starts with the menu bar, then the control bar's band.
regions=(
    overview 10 "$((menu_bar + 80 + 4))" -240 32 0.05
    ruler 120 "$((menu_bar + 80 + 40 + 2))" -360 20 0.02
    waveform 120 -340 -360 120 0.15
)

# Starts the program on the song, waits for the song's audio, grabs the window until the regions
# show the song (the waveform draws as its data arrives) and quits.
look_at_song() {
    local name="$1"
    (cd "$home/Music" && exec env HOME="$home" "$app" "song.wav") &
    pid=$!
    pids+=("$pid")

    if ! wait_for_log "Audio file finished loading" 60 || ! wait_for_log "Startup completed." 60; then
        fail "$name: the song's audio did not load"
        cat "$(newest_log)" 2> /dev/null
        return
    fi
    dismiss_dialogs || fail "$name: the start-up dialogs could not be closed"

    local result=1
    for _ in $(seq 1 300); do
        if to_app grab "Lyrevale Pro 5" "$out/app_song_waveform_$name.ppm" > /dev/null 2>&1 \
            && "$python" "$here/window_pixels.py" "$out/app_song_waveform_$name.ppm" \
                "$out/app_song_waveform_$name.png" "${regions[@]}" > "$out/app_song_waveform_$name.txt"; then
            result=0
            break
        fi
        sleep 0.2
    done
    cat "$out/app_song_waveform_$name.txt"
    rm -f "$out/app_song_waveform_$name.ppm"
    [ "$result" -eq 0 ] || fail "$name: the main window does not show the song (see app_song_waveform_$name.png)"

    quit_app "$pid"
}

# A stereo song of 8 s: a tone whose loudness swells and fades twice, so the waveform has a shape.
mkdir -p "$home/Music"
sox -n -r 44100 -c 2 -b 16 "$home/Music/song.wav" synth 8 sine 220 tremolo 0.25 90 > /dev/null 2>&1 \
    || { echo "sox could not write the test audio"; exit 1; }

look_at_song dark

# The light theme, chosen in the settings file as a user would before a start.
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
look_at_song light

[ "$failures" -eq 0 ] || exit 1
echo "the main window shows the song's overview, ruler and waveform in both themes"
