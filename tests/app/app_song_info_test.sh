#!/usr/bin/env bash
# The side panel's "Song Info" page on the real program, on a display of the test's own with a dummy
# JACK server as the sound card: an MP3 with its title, album and artist tags and a cover (a teal
# square with a cream band) opens from the command line; the page, chosen as the side panel's page
# in the settings as a user leaves it, shows the cover in the dark theme "Prism" and in the light
# "Lights". Screenshots of the main window go to <output>/song_info/.
#
#   app_song_info_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/app_own_display.sh" "$@"
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/song_info"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

limit=120 # seconds a window, a file or a log line may take to come on a loaded machine

grab() {
    for _ in $(seq 1 50); do
        to_app grab "$main_title" "$grabs/$1.ppm" > "$grabs/grab.err" 2>&1 && return 0
        sleep 0.1
    done
    fail "could not grab the main window \"$main_title\" ($1): $(cat "$grabs/grab.err")"
    return 1
}

# Grabs the main window until two grabs in a row are alike.
grab_settled() {
    grab "$1" || return 1
    for _ in $(seq 1 40); do
        sleep 0.3
        grab "$1.next" || return 1
        "$python" "$here/grab_pixels.py" compare "$grabs/$1.ppm" "$grabs/$1.next.ppm" 0 0 0 0 > /dev/null || return 0
        mv "$grabs/$1.next.ppm" "$grabs/$1.ppm"
    done
    return 0
}

# The number of pixels of the grab's right quarter (the side panel) within 12 of the colour.
pixels_like() {
    "$python" - "$grabs/$1.ppm" "$2" << 'PYTHON'
import os, sys
sys.path.insert(0, os.environ["HERE"])
from window_pixels import read_ppm
width, height, data = read_ppm(sys.argv[1])
r, g, b = (int(v) for v in sys.argv[2].split(","))
count = 0
for y in range(height):
    row = y * width * 3
    for x in range(width * 3 // 4, width):
        i = row + x * 3
        if abs(data[i] - r) <= 12 and abs(data[i + 1] - g) <= 12 and abs(data[i + 2] - b) <= 12:
            count += 1
print(count)
PYTHON
}
export HERE="$here"

start_app() {
    (cd "$home/Music" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" song.mp3) &
    pid=$!
    pids+=("$pid")
    if ! wait_for_log "Audio file finished loading" $limit || ! wait_for_log "Startup completed." $limit; then
        fail "the song's audio did not load"
        cat "$(newest_log)" 2> /dev/null
        exit 1
    fi
    find_main_window 30 || { fail "no main window"; exit 1; }
    dismiss_dialogs || fail "the start's windows did not go"
    find_main_window 30 || { fail "no main window after the start"; exit 1; }
    main_title=$(xdotool getwindowname "$window")
}

# Chooses the theme and the side panel's last page (the "Song Info" page) for the next start.
prepare_settings() {
    "$python" - "$settings_file" "$1.theme" << 'PYTHON'
import re, sys
path, theme = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
text, count = re.subn(r'ThemeFilename="[^"]*"', 'ThemeFilename="%s"' % theme, text)
if count == 0:
    text, count = re.subn(r'<AppSettings\b', '<AppSettings ThemeFilename="%s"' % theme, text, count=1)
if count == 0:
    sys.exit("no AppSettings tree in the settings file")
text, count = re.subn(r'SB\.ActiveTab="[^"]*"', 'SB.ActiveTab="9"', text)
if count == 0:
    text, count = re.subn(r'<UiState\b', '<UiState SB.ActiveTab="9"', text, count=1)
if count == 0:
    sys.exit("no UiState tree in the settings file")
open(path, "w", encoding="utf-8").write(text)
PYTHON
}

start_dummy_jack "lyrevale-songinfo-$$" || exit 1

# --- The tagged song: a tone with its tags and a cover ---------------------------------------------
mkdir -p "$home/Music"
teal="20,120,130"
ffmpeg -nostdin -v error -f lavfi -i "color=c=0x147882:s=240x240:d=1,drawbox=x=90:y=0:w=60:h=240:color=0xF0DCAA:t=fill" \
    -frames:v 1 "$home/cover.png" || { echo "ffmpeg could not make the cover"; exit 1; }
ffmpeg -nostdin -v error -f lavfi -i "sine=frequency=440:duration=20" -i "$home/cover.png" -map 0:a -map 1:v \
    -c:a libmp3lame -b:a 64k -c:v copy -disposition:v attached_pic -id3v2_version 3 \
    -metadata title="Morning Light" -metadata artist="The Examples" -metadata album="First Album" \
    "$home/Music/song.mp3" || { echo "ffmpeg could not make the song"; exit 1; }

# Waits until the window shows the cover across the side panel's width, as the Song Info page does
# (the Browser page's preview shows it small); says whether it did.
shows_cover() {
    found=0
    for _ in $(seq 1 $((limit / 2))); do
        grab_settled "$1" || break
        count=$(pixels_like "$1" "$teal")
        if [ "${count:-0}" -gt 30000 ]; then
            found=1
            break
        fi
        sleep 1
    done
    [ $found -eq 1 ]
}

# A first start writes the settings that the next starts are given their theme and page in. Its side
# panel starts on its first page, the Browser, and opening a song whose audio holds a cover turns it
# to the Song Info page ("On Audio/Song Loaded").
start_app
shows_cover first
turned=$found
keep first first_page
[ $turned -eq 1 ] || fail "opening the tagged song did not turn the side panel to its cover (${count:-0} teal pixels)"
quit_app "$pid"

for theme in Prism Lights; do
    wait_for_a_new_log_second
    prepare_settings "$theme" || { fail "the settings could not be prepared for $theme"; continue; }
    start_app
    shows_cover "$theme"
    keep "$theme" "song_info_$(echo "$theme" | tr 'A-Z' 'a-z')"
    [ $found -eq 1 ] || fail "the Song Info page does not show the cover in $theme (${count:-0} teal pixels)"
    quit_app "$pid"
done

"$python" "$here/grab_pixels.py" compare "$grabs/Prism.ppm" "$grabs/Lights.ppm" 0 0 0 0 > /dev/null \
    || fail "the theme did not change the main window"

[ "$failures" -eq 0 ] || exit 1
echo "the Song Info page showed the tagged song's cover in Prism and Lights"
