#!/usr/bin/env bash
# The rest of the program as a musician meets it, on the real program driven with xdotool on a
# display of the test's own, with a dummy JACK server as the sound card and a band song the song
# factory makes (drums, bass, a lead line, piano and guitar over known chords and sections):
#
#   1. the song opens and its analysis ends; Stems > "Generate Stems..." separates it into four
#      stems, whose gauge runs and ends; the drums soloed on the Mixer/Stems page change what is
#      heard (the JACK output is recorded before and after);
#   1b. the Pitches page's panel of "the rest" (which holds the piano) extracts its notes, which show
#      in the pitch viewer;
#   2. F4 shows the song sheet, which follows playback;
#   3. an ".lrc" file imported through the Lyrics menu shows in the lyric lane;
#   4. Ctrl+S saves, the program quits, and started again the song comes back with its stems, notes
#      and lyrics, without separating, extracting or analysing again.
#
# A screenshot of every step goes to <output>/going_further/.
#
#   app_going_further_test.sh <LyrevalePro> <x11_send> <stem model (ONNX)> [output folder]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/app_own_display.sh" "$@"
app="$(realpath "$1")"
send="$(realpath "$2")"
model="$(realpath "$3")"
out="${4:-.}/going_further"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

limit=60 # seconds a window, a file or a log line may take to come on a loaded machine

# --- Where things are in the main window (window coordinates, 1400x900 screen) -----------------------
stems_menu=(533 12)
lyrics_menu=(604 12)
mixer_tab=(0 0)      # the bottom panel's "Mixer/Stems" tab (set from the window's height)
pitches_tab=(0 0)    # the bottom panel's "Pitches" tab
edit_button=(0 0)    # the note editor toolbar's first button, which switches note editing on and off
group_top=0          # the top of the group panels on the Pitches page
group_left=370       # the left of the first group panel; each next one is 139 pixels further
viewer_area=(0 0 0 0) # the pitch viewer in the main viewer's place: x, y, width, height
mixer_page=(0 0 0 0) # the page below the tabs: x, y, width, height
drums_solo=(0 0)     # the "S" of the first stem strip, the drums
sheet_area=(20 200 -300 -420) # the main viewer: below the overview, left of the side panel
lanes_area=(0 140 1050 340) # the work area: its lane heads and lanes under the overview
neutral=(1150 300)
# ---------------------------------------------------------------------------------------------------

# Every wait of this script also ends when the program has quit.
wait_until() { wait_until_running "$@"; }

keys_to() {
    local title="$1" key
    shift
    for key in "$@"; do
        to_app key "$title" "$key" > /dev/null 2>&1 || { fail "could not type $key into \"$title\""; return 1; }
    done
}

start_app() {
    (cd "$home/Music" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" "$@") &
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
    drums_solo=(161 $((HEIGHT - 178)))
    pitches_tab=(326 $((HEIGHT - 232)))
    group_top=$((HEIGHT - 222))
    viewer_area=(110 255 940 $((HEIGHT - 530)))
    edit_button=(548 $((HEIGHT - 246)))
    xdotool mousemove --window "$window" "${neutral[@]}"
}

# --- Playback and what is heard ----------------------------------------------------------------------
# Plays from the song's start (a song that is not playing yet is started with Space).
play_from_start() {
    press Home
    wait_until_playing 3 && return 0
    press space
    wait_until_playing 30
}

# Pauses the song when it plays (Space would start a song that stands).
pause() {
    wait_until_playing 2 || return 0
    press space
    wait_until_still 30
}

# Records what the program sends to the sound card for a few seconds from the song's start and
# prints its loudness (RMS in dBFS).
heard_level() {
    local name="$1" ports
    ports=$(JACK_DEFAULT_SERVER="$jack_name" jack_lsp -p | awk '/^[^ \t]/ { port = $0 } /output/ { print port }' \
        | grep -v '^system:' | head -n 2)
    [ -n "$ports" ] || { fail "the program has no JACK outputs"; return 1; }
    play_from_start || { fail "the song did not play ($name)"; return 1; }
    # jack_rec writes the file's header when it has recorded its three seconds; on a busy machine that
    # can take long, and a recording cut short is made again.
    local try
    for try in 1 2 3; do
        rm -f "$out/$name.wav"
        # shellcheck disable=SC2086
        JACK_DEFAULT_SERVER="$jack_name" timeout 120 jack_rec -f "$out/$name.wav" -d 3 $ports > /dev/null 2>&1 && break
    done
    pause || fail "the song did not pause ($name)"
    "$python" - "$out/$name.wav" << 'PYTHON'
import math, struct, sys, wave
with wave.open(sys.argv[1]) as w:
    width, frames = w.getsampwidth(), w.readframes(w.getnframes())
if width != 2 or not frames:
    sys.exit("not a 16-bit recording")
samples = struct.unpack("<%dh" % (len(frames) // 2), frames)
rms = math.sqrt(sum(s * s for s in samples) / len(samples)) / 32768.0
print("%.2f" % (20 * math.log10(max(rms, 1e-9))))
PYTHON
}

# --- The song sheet ----------------------------------------------------------------------------------
# What the sheet area shows: "<white share> <dark share> <red marker x or -1>".
sheet_pixels() {
    HERE="$here" "$python" - "$grabs/$1.ppm" "${sheet_area[@]}" << 'PYTHON'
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

sheet_shown() {
    grab sheet || return 1
    read -r white dark _ < <(sheet_pixels sheet)
    "$python" -c "import sys; sys.exit(0 if $white > 0.5 and $dark > 0.003 else 1)"
}

# Waits up to the given seconds for the red play-position marker to stand elsewhere than in the grab
# named first; the grab where it moved is named second.
marker_moves() {
    local from="$1" x0 x
    read -r _ _ x0 < <(sheet_pixels "$from")
    for _ in $(seq 1 $(($3 * 4))); do
        sleep 0.25
        grab "$2" || return 1
        read -r _ _ x < <(sheet_pixels "$2")
        [ "$x" -ge 0 ] && [ "$x" != "$x0" ] && return 0
    done
    return 1
}

# --- The song, the lyrics and the sound card ----------------------------------------------------------
start_dummy_jack "lyrevale-going-further-$$" || exit 1

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music" "$home/models"
"$python" "$here/band_song.py" "$home/Music/band.flac" || { echo "could not make the band song"; exit 1; }
cp "$model" "$home/models/assets4.dat" || { echo "the test stem model $model is missing: build lyrevale_test_data"; exit 1; }
for i in $(seq 0 9); do
    printf '[00:%02d.00]Going further, line %d\r\n' $((i * 3 + 2)) $((i + 1))
done > "$home/Music/words.lrc"

# A first start makes the settings; the stem model folder is set as a user's installed model would be.
start_app || exit 1
quit_app "$pid"
set_setting StemModelDir "$home/models"
set_setting StemModelId 4
wait_for_a_new_log_second

# --- 1. Open, analyse, separate; the drums soloed change what is heard --------------------------------
start_app band.flac || exit 1
wait_for_log "Audio file finished loading" 180 || fail "the song's audio did not load"
wait_for_log "Song analysis finished." 600 || fail "the automatic analysis did not finish"
pause # a new song plays as soon as its audio is in
grab_settled analysed && keep analysed 01_analysed

dialog_open() { to_app title "Generate Stems" > /dev/null 2>&1; }
pick_from_menu "${stems_menu[@]}" Down Return || fail "the Stems menu did not open"
wait_until 30 dialog_open || fail "Stems > Generate Stems... opened no dialog"
keys_to "Generate Stems" Return
wait_until 20 eval '! dialog_open' || fail "Generate did not close the dialog"
click_at "${mixer_tab[@]}"
separated() { log_has "In separate stem callback completed..."; }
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
[ "$gauge_seen" -eq 1 ] && keep gauge 02_separating
log_has "Stem Generation failed" && fail "the separation failed"
strips_shown() {
    grab stems && "$python" "$here/window_pixels.py" "$grabs/stems.ppm" "$out/03_stems.png" mixer "${mixer_page[@]}" 0.05 \
        > /dev/null
}
wait_until 60 strips_shown || fail "the Mixer/Stems page shows no stems (see 03_stems.png)"

mix_level=$(heard_level mix) || fail "the mix could not be recorded"
click_at "${drums_solo[@]}"
grab_settled soloed && keep soloed 04_drums_soloed
drums_level=$(heard_level drums) || fail "the soloed drums could not be recorded"
echo "heard: mix ${mix_level} dBFS, drums soloed ${drums_level} dBFS"
"$python" -c "import sys; a, b = float(sys.argv[1]), float(sys.argv[2]); sys.exit(0 if a > -80 and abs(a - b) > 1.0 else 1)" \
    "${mix_level:--200}" "${drums_level:--200}" || fail "soloing the drums did not change what is heard"

# --- 1b. The notes of the piano and the drums, extracted from the Pitches page ----------------------
# The four stems make four group panels on the page: "Drums", "Bass", "the rest" and "Vocals". The
# piano and the guitar are in "the rest" (the third panel), whose notes are extracted first; then the
# drums' (the first panel, whose algorithm is "drums"). A panel's Midi switch shows its notes in the
# pitch viewer, and extracts them first when the group has none.
midi_switch_of() { echo $((group_left + 139 * $1 + 111)) $((group_top + 41)); }
log_count() { tr -d '\r' < "$(newest_log)" | grep -cF -- "$1"; }
more_in_log() { [ "$(log_count "$1")" -gt "$2" ]; }

# Extracts the notes of the group panel given first (its index, then its name for the messages) and
# waits for them in the pitch viewer; the screenshot is kept under the name given third; fewer notes
# than the fourth fail (the band song has hundreds; a new group shows those at its default sensitivity).
extract_notes() {
    local index="$1" name="$2" shot="$3" least="$4" before
    grab_settled "before_$shot"
    before=$(log_count "extracted:")
    # shellcheck disable=SC2046
    click_at $(midi_switch_of "$index")
    wait_until 600 more_in_log "extracted:" "$before" || { fail "the MIDI switch of \"$name\" extracted no notes"; return 1; }
    tr -d '\r' < "$(newest_log)" | grep -F "extracted:" | tail -n 1
    tr -d '\r' < "$(newest_log)" | grep -F "extracted:" | tail -n 1 | grep -qE ': (0 notes|none)' \
        && fail "no notes of \"$name\" were found"
    found=$(tr -d '\r' < "$(newest_log)" | grep -F "extracted:" | tail -n 1 | sed -nE 's/.*extracted: ([0-9]+) notes.*/\1/p')
    [ "${found:-0}" -ge "$least" ] || fail "${found:-no} notes of \"$name\" shown, at least $least expected"
    notes_shown() { grab "$shot" && region_differs "before_$shot" "$shot" "${viewer_area[@]}"; }
    wait_until 60 notes_shown || fail "the notes of \"$name\" do not show in the pitch viewer (see $shot.png)"
    grab_settled "$shot" && keep "$shot" "$shot"
}

# Where a note is in the second grab that is not in the first, within the region: "<x> <y>", the
# middle of the longest horizontal run of one new colour that stands out from what was there (a
# note's bar).
find_note() {
    HERE="$here" "$python" - "$grabs/$1.ppm" "$grabs/$2.ppm" "${viewer_area[@]}" << 'PYTHON'
import os, sys
sys.path.insert(0, os.environ["HERE"])
from window_pixels import read_ppm
width, height, before = read_ppm(sys.argv[1])
_, _, after = read_ppm(sys.argv[2])
x0, y0, w, h = (int(v) for v in sys.argv[3:7])


def new_at(x, y):
    # A note's bar stands out from what was there; the spectrogram behind the notes may still be
    # filling in between the two grabs, which changes its dark pixels only a little.
    i = (y * width + x) * 3
    return sum(abs(p - q) for p, q in zip(after[i:i + 3], before[i:i + 3])) > 90


best = (0, 0, 0)
for y in range(y0 + 30, y0 + h - 30):
    run, colour = 0, None
    for x in range(x0 + 60, x0 + w):  # not where the playhead waits at the song's start
        i = (y * width + x) * 3
        pixel = after[i:i + 3]
        new = new_at(x, y)
        if new and (pixel == colour or run == 0):
            run, colour = run + 1, pixel
        else:
            run, colour = (1, pixel) if new else (0, None)
        if run > best[0]:
            best = (run, x - run // 2, y)
if best[0] < 6:
    sys.exit(1)
# The run found may be the bar's anti-aliased top row, which can round to the pitch row above:
# click the middle of the new pixels above and below it.
_, x, y = best
top, bottom = y, y
while top - 1 > y0 and new_at(x, top - 1):
    top -= 1
while bottom + 1 < y0 + h and new_at(x, bottom + 1):
    bottom += 1
print(x, (top + bottom + 1) // 2)
PYTHON
}

click_at "${pitches_tab[@]}"
grab_settled pitches_page && keep pitches_page 04b_pitches_page
extract_notes 2 "the rest" 04c_piano_notes 250

# A note of the piano selected, moved up with the mouse and the move undone with Ctrl+Z. The note
# editor toolbar's first button switches note editing on.
click_at "${edit_button[@]}"
if read -r note_x note_y < <(find_note before_04c_piano_notes 04c_piano_notes); then
    click_at "$note_x" "$note_y"
    grab_settled note_selected && keep note_selected 04e_note_selected
    xdotool mousemove --window "$window" --sync "$note_x" "$note_y" mousedown 1
    for step in 4 8 12 16 20 24 28 32; do
        xdotool mousemove --window "$window" --sync "$note_x" $((note_y - step))
        sleep 0.05
    done
    xdotool mouseup 1 mousemove --window "$window" "${neutral[@]}"
    # Beside the point clicked. The box checks the note's place, not the playhead: columns where a
    # line crossing the viewer from top to bottom moved between the grabs are left out.
    note_box=($((note_x + 6)) $((note_y - 2)) 6 4 $((viewer_area[1] + 4)) $((viewer_area[1] + viewer_area[3] - 4)))
    moved() { grab note_moved && region_differs note_selected note_moved "${note_box[@]}"; }
    wait_until 20 moved || fail "the note at $note_x,$note_y did not move (see 04f_note_moved.png)"
    grab_settled note_moved && keep note_moved 04f_note_moved
    press ctrl+z
    back() { grab note_back && ! region_differs note_selected note_back "${note_box[@]}"; }
    wait_until 20 back || { keep note_back 04g_move_undone; fail "Ctrl+Z did not put the note back (see 04g_move_undone.png)"; }
    grab_settled note_back && keep note_back 04g_move_undone
    click_at "${edit_button[@]}"
else
    fail "no note of the piano could be found in the pitch viewer (see 04c_piano_notes.png)"
fi

extract_notes 0 "Drums" 04h_drum_notes 100

# --- 2. The song sheet follows playback --------------------------------------------------------------
press F4
wait_until 30 sheet_shown || fail "F4 did not show the song sheet"
press Home
grab sheet_start
if ! marker_moves sheet_start sheet_playing 3; then
    press space
    marker_moves sheet_start sheet_playing 30 || fail "the sheet's play-position marker did not follow playback"
fi
keep sheet_playing 05_song_sheet_playing
pause || fail "the song did not pause after the sheet"
press F1 # back to the waveform

# --- 3. Lyrics from an ".lrc" file --------------------------------------------------------------------
grab_settled before_lyrics
import_title="Import LRC/Synchronized Lyric"
opened=1
for _ in 1 2 3; do
    # "Download Lyrics" is off without a lyrics service: the first item the keys reach is the import.
    pick_from_menu "${lyrics_menu[@]}" Down Return && wait_for_window "$import_title" 20 && { opened=0; break; }
    window_id "menu" > /dev/null && keys_to "menu" Escape
done
[ "$opened" -eq 0 ] || fail "the Lyrics menu did not open the LRC import"
if [ "$opened" -eq 0 ]; then
    settle "$import_title"
    id=$(window_id "$import_title")
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
    chosen=1
    for _ in 1 2 3; do
        click_in "$import_title" $((WIDTH / 2)) 58
        wait_for_window "Select lyric file..." 20 && settle "Select lyric file..." || continue
        for _ in 1 2 3 4 5; do
            cid=$(window_id "Select lyric file...") || break
            eval "$(xdotool getwindowgeometry --shell "$cid" | grep -E '^(WIDTH|HEIGHT)=')"
            xdotool mousemove --window "$cid" --sync $((WIDTH / 2)) $((HEIGHT - 63)) click 1
            keys_to "Select lyric file..." ctrl+a && type_name "Select lyric file..." "words.lrc" \
                && keys_to "Select lyric file..." Return
            wait_for_no_window "Select lyric file..." 10 && break
        done
        window_id "Select lyric file..." > /dev/null || { chosen=0; break; }
    done
    [ "$chosen" -eq 0 ] || fail "words.lrc could not be chosen"
    settle "$import_title"
    id=$(window_id "$import_title")
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
    for _ in 1 2 3; do
        click_in "$import_title" $((WIDTH - 1 - 10 - 120 - 10 - 60)) $((HEIGHT - 1 - 10 - 14))
        wait_for_no_window "$import_title" 10 && break
    done
    window_id "$import_title" > /dev/null && fail "Ok did not close the import dialog"
    wait_for_log "Lyrics imported:" 30 || fail "the log does not tell of the import"
    lane_shown=1
    for _ in $(seq 1 60); do
        grab with_lyrics && region_differs before_lyrics with_lyrics "${lanes_area[@]}" && { lane_shown=0; break; }
        sleep 0.5
    done
    grab_settled with_lyrics && keep with_lyrics 06_lyric_lane
    [ "$lane_shown" -eq 0 ] || fail "the lyric lane did not come into the work area (see 06_lyric_lane.png)"
fi

# --- 4. Save, quit, reopen: stems, lyrics and analysis come back ---------------------------------------
press F2 # the stems in the main viewer: the song keeps them in use
stems_folder="$home/Documents/Lyrevale/Stems/band.stems"
song_file="$home/Documents/Lyrevale/Songs/band.lvsong/band.song"
stems_written() {
    [ "$(find "$stems_folder" -name '*.flac' 2> /dev/null | wc -l)" -eq 4 ] && log_has "Stems saved" && [ -f "$song_file" ]
}
for _ in $(seq 1 30); do
    press ctrl+s
    wait_until 3 stems_written && break
done
stems_written || { fail "the song and its stems were not saved"; find "$home/Documents" 2> /dev/null; }
grep -q "Going further, line 10" "$song_file" 2> /dev/null || fail "the saved song holds no lyrics"
quit_app "$pid"

wait_for_a_new_log_second
start_app band.flac || exit 1
wait_for_log "Loading saved stems from: $stems_folder" 120 || fail "the saved stems were not loaded"
wait_for_log "Audio file finished loading" 120 || fail "the reopened song's audio did not load"
pause
click_at "${mixer_tab[@]}"
wait_until 60 strips_shown || fail "the reopened song shows no stems"
grab_settled reopened && keep reopened 07_reopened
log_has "Separate Tracks" && fail "the stems were separated again"
click_at "${pitches_tab[@]}"
wait_until 60 more_in_log "read from the song's note cache:" 1 \
    || fail "the notes of \"the rest\" and the drums did not come back from the saved song"
tr -d '\r' < "$(newest_log)" | grep -F "read from the song's note cache:"
grab_settled reopened_notes && keep reopened_notes 08_reopened_notes
log_has "Extracting the notes of" && fail "the notes were extracted again"
log_has "Song analysis" && fail "the reopened song was analysed again"
quit_app "$pid"

[ "$failures" -eq 0 ] || exit 1
echo "separated, soloed, followed on the sheet, gave lyrics to, saved and reopened the band song"
