#!/usr/bin/env bash
# The real program's Pitches page, in the dark built-in theme "Prism" and the light "Lights", on a
# display of the test's own: open a song, show the on-screen piano (P), open the bottom panel's
# Pitches page and wait for the instrument group panel of the song's "All" group (which brings the
# Pitch Viewer to the front), switch on the group's MIDI layer and spectrogram from the panel, extract
# the mix's notes with the panel's analyze button and see them in the pitch viewer, play the song and
# see the notes light keys of the piano bar while it plays. The pictures go to <output>/pitches_page/
# to be looked at.
#
#   app_pitches_page_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/pitches_page"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

# Where things are in the main window with the Playlist side panel docked (x, y): the bottom
# panel's Pitches tab, and on its page the "All" group panel's Spec and Midi switches; the regions
# (name, x, y, width, height, share of pixels besides the region's most common colour) of the group
# panel, the pitch viewer and the piano bar.
pitches_tab=(326 498)
spec_switch=(599 563)
midi_switch=(689 563)
analyze_button=(690 620)
panel_region=(group_panel 578 522 136 212 0.2)
viewer_region=(viewer 150 350 800 50 0.2)
notes_region=(110 255 940 150)
least_mix_notes=250  # of the band mix's 761 pitched notes
piano_region=(piano_bar 110 422 830 58 0.2)

# Whether the region of a grab holds at least 30 strongly coloured pixels (not white, black or grey).
coloured_pixels() {
    HERE="$here" "$python" - "$grabs/$1.ppm" "${@:2}" << 'PYTHON'
import os, sys
sys.path.insert(0, os.environ["HERE"])
from window_pixels import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
x0, y0, w, h = (int(v) for v in sys.argv[2:6])
count = 0
for y in range(y0, y0 + h):
    for x in range(x0, x0 + w):
        i = (y * width + x) * 3
        if max(pixels[i:i + 3]) - min(pixels[i:i + 3]) > 80:
            count += 1
sys.exit(0 if count >= 30 else 1)
PYTHON
}

shows() { grab "$1" && "$python" "$here/window_pixels.py" "$grabs/$1.ppm" "$grabs/$1.png" "${@:2}" > /dev/null; }

look_at_theme() {
    local theme="$1"
    (cd "$home/Music" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" band.flac) &
    pid=$!
    pids+=("$pid")
    if ! wait_for_log "Audio file finished loading" 180 || ! wait_for_log "Startup completed." 180; then
        fail "$theme: the song's audio did not load"
        return
    fi
    dismiss_dialogs || fail "$theme: the start-up dialogs could not be closed"
    local window=""
    find_main_window 60 || { fail "$theme: no main window"; return; }

    # The piano stays shown from one start to the next.
    grep -q 'PB_Shown="1"' "$settings_file" 2> /dev/null || to_app key "Lyrevale Pro 5" p > /dev/null 2>&1
    wait_until 30 shows piano "${piano_region[@]}" || fail "$theme: the on-screen piano did not show"

    # The page shows the group's panel and brings the pitch viewer to the front.
    xdotool mousemove --window "$window" --sync "${pitches_tab[@]}" click 1
    wait_until 30 shows page "${panel_region[@]}" || fail "$theme: the Pitches page shows no group panel"
    grab_settled "page_$theme"
    keep "page_$theme" "pitches_page_$theme"

    xdotool mousemove --window "$window" --sync "${midi_switch[@]}" click 1
    xdotool mousemove --window "$window" --sync "${spec_switch[@]}" click 1
    xdotool mousemove --window "$window" 1150 120
    wait_until 240 shows viewer "${viewer_region[@]}" || fail "$theme: the panel's Spec switch shows nothing in the pitch viewer"

    # The panel's analyze button extracts the notes of the mix; they come into the pitch viewer.
    grab_settled "before_notes_$theme"
    xdotool mousemove --window "$window" --sync "${analyze_button[@]}" click 1
    xdotool mousemove --window "$window" 1150 120
    wait_for_log 'Notes of "All" extracted:' 600 || fail "$theme: the analyze button extracted no notes"
    tr -d '\r' < "$(newest_log)" | grep -F 'Notes of "All" extracted:' | tail -n 1
    # The band mix has hundreds of pitched notes; a new group shows what the network decides at its
    # default sensitivity (the program showed 13 when the network's scale did not fit it).
    found=$(tr -d '\r' < "$(newest_log)" | grep -F 'Notes of "All" extracted:' | tail -n 1 | sed -nE 's/.*extracted: ([0-9]+) notes.*/\1/p')
    [ "${found:-0}" -ge "$least_mix_notes" ] || fail "$theme: ${found:-no} notes of the mix shown, at least $least_mix_notes expected"
    notes_drawn() { grab "notes_$theme" && region_differs "before_notes_$theme" "notes_$theme" "${notes_region[@]}"; }
    wait_until 60 notes_drawn || fail "$theme: the extracted notes do not show in the pitch viewer"
    grab_settled "notes_$theme"
    keep "notes_$theme" "pitches_notes_$theme"

    # Playing: the playhead moves over the pitch viewer and the piano bar stays up. A new song starts
    # playing once its audio is in, and on a busy machine the note extraction outlasts the song, which
    # then stands at its end, where Space does nothing: the song is stopped and sent to its start first.
    transport_stands || to_app key "Lyrevale Pro 5" space > /dev/null 2>&1
    wait_until_still 30 || fail "$theme: the song does not pause"
    to_app key "Lyrevale Pro 5" Home > /dev/null 2>&1
    grab_settled "before_play_$theme"
    to_app key "Lyrevale Pro 5" space > /dev/null 2>&1
    moved() { grab "playing_$theme" && region_differs "before_play_$theme" "playing_$theme" "${viewer_region[@]:1:4}"; }
    wait_until 30 moved || fail "$theme: nothing moves in the pitch viewer while the song plays"
    keep "playing_$theme" "pitches_playing_$theme"
    # The notes sounding light keys of the piano bar in the group's colour (an unlit piano is white,
    # black and grey); the song's first notes come a few bars in.
    lit() { grab "lit_$theme" && coloured_pixels "lit_$theme" "${piano_region[@]:1:4}"; }
    wait_until 60 lit || fail "$theme: no key of the piano bar lights while the notes play"
    keep "lit_$theme" "pitches_piano_lit_$theme"
    "$python" "$here/window_pixels.py" "$grabs/playing_$theme.ppm" "$grabs/playing.png" "${piano_region[@]}" \
        "${panel_region[@]}" > "$out/pitches_playing_$theme.txt" || fail "$theme: the piano bar or the panel went while playing"
    to_app key "Lyrevale Pro 5" space > /dev/null 2>&1
    to_app title "Audio device was lost - Please reconnect" > /dev/null 2>&1 && fail "$theme: the audio device was lost while playing"
    quit_app "$pid"
}

start_dummy_jack "lyrevale-pitches-$$" || exit 1

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music"
# The song factory's band song (drums, bass, a lead line, piano and guitar): notes the note network
# knows how to hear.
"$python" "$here/band_song.py" "$home/Music/band.flac" || { echo "could not make the band song"; exit 1; }

look_at_theme Prism

wait_for_a_new_log_second
choose_theme_in_settings Lights
look_at_theme Lights

[ "$failures" -eq 0 ] || exit 1
echo "the Pitches page shows the group panel, which drives the pitch viewer, beside the piano bar in Prism and Lights"
