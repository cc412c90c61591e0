#!/usr/bin/env bash
# Stems on the real program, driven with xdotool on a display of the test's own:
#
#   1. a first start makes the settings; the stem model folder is set to one that holds the
#      project's small 4-stem test model as "assets4.dat", as a user's installed model would be;
#   2. the program opens a song, Stems > "Generate Stems..." opens the "Generate Stems" dialog,
#      "Generate" starts the separation, whose gauge covers the Mixer/Stems page until it ends;
#   3. the drums are soloed with their strip's "S" button, Ctrl+S saves the song and its stems
#      (four FLAC files in the stem cache folder, read back with ffprobe), and the program quits;
#   4. started again, the song reopens with its stems loaded from those files, without separating
#      again, the drums still soloed; the Mixer/Stems page is kept as a screenshot in "Prism" and,
#      after a further start, in the light "Lights" theme.
#
#   app_stems_test.sh <LyrevalePro> <x11_send> <stem model (ONNX)> [output folder]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/app_own_display.sh" "$@"
app="$(realpath "$1")"
send="$(realpath "$2")"
model="$(realpath "$3")"
out="${4:-.}/stems"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

# --- Where things are in the main window (window coordinates, 1400x900 screen) -----------------------
stems_menu=(533 12)
mixer_tab=(0 0)      # the bottom panel's "Mixer/Stems" tab (set below from the window's height)
mixer_page=(0 0 0 0) # the page below the tabs: x, y, width, height
drums_solo=(0 0)
# ---------------------------------------------------------------------------------------------------

keep() {
    "$python" "$here/window_pixels.py" "$grabs/$1.ppm" "$out/$2.png" "${@:3}"
}

# Every wait of this script also ends when the program has quit.
wait_until() { wait_until_running "$@"; }

click_at() {
    xdotool mousemove --window "$window" --sync "$1" "$2" click 1
}

start_app() {
    (cd "$home/Music" && exec env HOME="$home" "$app" "$@") &
    pid=$!
    pids+=("$pid")
    find_main_window 120 || { fail "no main window appeared"; return 1; }
    if ! wait_for_log "Startup completed." 180; then
        fail "the program did not complete its start"
        cat "$(newest_log)" 2> /dev/null
        return 1
    fi
    find_main_window || { fail "the main window is gone after the start"; return 1; }
    dismiss_dialogs || fail "the start-up dialogs could not be closed"
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    # The bottom panel's tabs sit 230 pixels above the window's bottom edge; "Mixer/Stems" is the second.
    mixer_tab=(225 $((HEIGHT - 232)))
    mixer_page=(4 $((HEIGHT - 215)) 900 200)
    drums_solo=(161 $((HEIGHT - 178))) # the "S" of the first stem strip, the drums (the Playlist side panel is open)
}

# The saved song's stems: each track's name and mute, and whether the stem mixer is on.
song_stems() {
    "$python" - "$1" << 'PYTHON'
import sys
import xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
stems = next(root.iter("Stems"), None)
if stems is None:
    print("no stems")
    sys.exit(0)
tracks = " ".join(f'{t.get("StemName")}:{"M" if t.get("StemMute") == "1" else "-"}' for t in stems.iter("StemTrack"))
print(f'enabled={stems.get("StemsEnabled", "0")} {tracks}')
PYTHON
}

show_mixer_page() {
    click_at "${mixer_tab[@]}"
    sleep 0.5
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music" "$home/models"
sox -n -r 44100 -c 2 -b 16 "$home/Music/band.wav" synth 20 sine 220 sine 330 > /dev/null 2>&1 \
    || { echo "sox could not write the song"; exit 1; }
cp "$model" "$home/models/assets4.dat"

# --- 1. A first start makes the settings; the model folder is set ----------------------------------
start_app || exit 1
quit_app "$pid"
set_setting StemModelDir "$home/models"
set_setting LoadLastSong 1
set_setting StemModelId 4 # the model chosen at the last generation: the 4 stems
wait_for_a_new_log_second

# --- 2. Open the song and generate its stems -------------------------------------------------------
start_app band.wav || exit 1
wait_for_log "Audio file finished loading" 120 || fail "the song's audio did not load"
show_mixer_page
grab before && keep before 01_no_stems mixer "${mixer_page[@]}" 0.0 > /dev/null

menu_open() { to_app title menu > /dev/null 2>&1; }
dialog_open() { to_app title "Generate Stems" > /dev/null 2>&1; }
for _ in $(seq 1 10); do
    click_at "${stems_menu[@]}"
    wait_until 10 menu_open && break
done
press Down Return
wait_until 30 dialog_open || fail "Stems > Generate Stems... opened no dialog"
import -window root "$out/02_generate_dialog.png" 2> /dev/null
to_app key "Generate Stems" Return > /dev/null 2>&1
wait_until 20 eval '! dialog_open' || fail "Generate did not close the dialog"

# The gauge covers the Mixer/Stems page while the separation runs: one grab of it, if it is quick
# enough to be seen, is kept.
separated() { tr -d '\r' < "$(newest_log)" | grep -qF "In separate stem callback completed..."; }
gauge_seen=0
for _ in $(seq 1 3000); do
    separated && break
    if [ "$gauge_seen" -eq 0 ] && grab gauge; then
        separated || gauge_seen=1
    fi
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
separated || fail "the separation did not end"
[ "$gauge_seen" -eq 1 ] && keep gauge 03_separating > /dev/null
grep -q "Stem Generation failed" "$(newest_log)" && fail "the separation failed"

[ "$gauge_seen" -eq 1 ] && keep gauge 03_separating > /dev/null
grep -q "Stem Generation failed" "$(newest_log)" && fail "the separation failed"

# The strips of the four stems: Drums, Bass, the rest and Vocals, in the model's order.
strips_shown() { grab generated && keep generated 04_generated mixer "${mixer_page[@]}" 0.05 > /dev/null; }
wait_until 30 strips_shown || fail "the Mixer/Stems page shows no stems (see 04_generated.png)"

# --- 3. Solo the drums, save the song and its stems, quit ----------------------------------------
click_at "${drums_solo[@]}"
stems_folder="$home/Documents/Lyrevale/Stems/band.stems"
song_file="$home/Documents/Lyrevale/Songs/band.lvsong/band.song"
stems_written() {
    [ "$(find "$stems_folder" -name '*.flac' 2> /dev/null | wc -l)" -eq 4 ] && tr -d '\r' < "$(newest_log)" | grep -qx "Stems saved"
}
for _ in $(seq 1 30); do
    to_app key "Lyrevale Pro 5" ctrl+s > /dev/null 2>&1 || fail "could not type Ctrl+S"
    wait_until 3 stems_written && break
done
stems_written || { fail "the stems were not saved into $stems_folder"; find "$home/Documents" 2> /dev/null; }
for stem in Drums Bass "the rest" Vocals; do
    probe=$(ffprobe -v error -show_entries stream=codec_name,channels,sample_rate -of default=noprint_wrappers=1 \
        "$stems_folder/$stem.flac" 2>&1)
    echo "$probe" | grep -q "codec_name=flac" && echo "$probe" | grep -q "channels=2" \
        && echo "$probe" | grep -q "sample_rate=44100" || fail "$stem.flac is no stereo FLAC file: $probe"
done
saved=$(song_stems "$song_file")
echo "saved song: $saved"
[ "$saved" = "enabled=1 Drums:- Bass:M the rest:M Vocals:M" ] || fail "the saved song's stems are \"$saved\""
# Opening the Mixer/Stems page over the waveform brought the stems into the main viewer.
viewer=$("$python" - "$song_file" << 'PYTHON'
import sys
import xml.etree.ElementTree as ET
shown = [e.get("MainViewerDisplaying") for e in ET.parse(sys.argv[1]).getroot().iter() if e.get("MainViewerDisplaying")]
print(shown[0] if shown else "none")
PYTHON
)
[ "$viewer" = 1 ] || fail "the Mixer/Stems page left the main viewer at $viewer, not at the stems (1)"
quit_app "$pid"

# --- 4. Reopened, the stems come from their files, in Prism and in Lights ----------------------------
reopen() {
    local theme="$1" picture="$2"
    wait_for_a_new_log_second
    start_app || return 1
    wait_for_log "Loading saved stems from: $stems_folder" 120 || fail "$theme: the saved stems were not loaded"
    reopened() { grab "reopened_$theme" && keep "reopened_$theme" "$picture" mixer "${mixer_page[@]}" 0.05 > /dev/null; }
    wait_until 60 reopened || fail "$theme: the Mixer/Stems page shows no stems (see $picture.png)"
    sleep 1
    grab "reopened_$theme" && keep "reopened_$theme" "$picture" mixer "${mixer_page[@]}" 0.05
    tr -d '\r' < "$(newest_log)" | grep -qE "Separate Tracks|In separate stem callback" \
        && fail "$theme: the stems were separated again"
    quit_app "$pid"
}
reopen Prism 05_reopened_prism
set_setting ThemeFilename Lights.theme
reopen Lights 06_reopened_lights

saved=$(song_stems "$song_file")
[ "$saved" = "enabled=1 Drums:- Bass:M the rest:M Vocals:M" ] || fail "the reopened song's stems became \"$saved\""

[ "$failures" -eq 0 ] || exit 1
echo "generated, saved and reopened the song's stems"
