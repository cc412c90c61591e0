#!/usr/bin/env bash
# A playlist on the real program, driven with xdotool on a display of the test's own with a dummy
# JACK server as the sound card, in the dark theme "Prism" and then the light "Lights":
#
#   1. three songs (each a ".song" beside its three-second tone) and a playlist "Gig" of them; the
#      program started with the playlist shows it on the side panel's Playlist page;
#   2. a click on the first row's cover plays it, and auto-advance plays the second and the third;
#   3. the third row dragged above the first: the playlist file is saved at once in the new order;
#   4. started again (in Lights), the program shows the same playlist in that order, and the file is
#      byte for byte what the first run saved.
#
# Screenshots of the main window go to <output>/playlist/.
#
#   app_playlist_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/playlist"
python="${LYREVALE_PYTHON:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

# --- Where things are in the main window (window coordinates, 1400x900 screen) ----------------------
list_x=1060         # the side panel's playlist rows: the row texts start right of the cover
cover_x=1060         # replaced below once the panel's left edge is known
first_row_y=0
row_height=60
panel=(0 0 0 0)      # the Playlist page's region
# ---------------------------------------------------------------------------------------------------

rows_in_file() {
    tr -d '\r' < "$playlist" | grep -v '^#' | tr '\n' ' '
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
    # The Playlist page fills the side panel at the window's right: its left edge is where the
    # panel's colour begins on a row through the list.
    local width
    width=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    panel=($((width - 215)) 140 213 500)
    cover_x=$((width - 215 + 2 + 19 + 26))
    list_x=$((width - 215 + 150))
    first_row_y=$((140 + 90 + 22 + 2 + 30 + 2))
}

xdrag() {
    xdotool mousemove --window "$window" --sync "$1" "$2" mousedown 1
    for step in 1 2 3 4 5 6 7 8; do
        xdotool mousemove --window "$window" --sync "$1" $(($2 + ($4 - $2) * step / 8))
        sleep 0.05
    done
    xdotool mousemove --window "$window" --sync "$3" "$4" mouseup 1
}

# --- The sound card: a JACK server of this test alone -----------------------------------------------
start_dummy_jack "lyrevale-playlist-$$" || exit 1

# --- 1. Three songs and a playlist of them ----------------------------------------------------------
songs="$home/Documents/Lyrevale/Songs"
playlist="$home/Documents/Lyrevale/Playlist/Gig.lvpl"
mkdir -p "$home/Music" "$songs" "$(dirname "$playlist")"
for song in Alpha:440 Beta:554 Gamma:659; do
    name="${song%%:*}"
    sox -n -r 44100 -c 2 -b 16 "$home/Music/$name.wav" synth 3 sine "${song##*:}" > /dev/null 2>&1 \
        || { echo "sox could not write the test audio"; exit 1; }
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<SongData audioFilename="%s" songName="%s"/>\n' \
        "$home/Music/$name.wav" "$name" > "$songs/$name.song"
done
printf '# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n# Description=Friday night at the club\r\n# Duration=0.0\r\n' \
    > "$playlist"
printf 'Alpha.song\r\nBeta.song\r\nGamma.song\r\n' >> "$playlist"

start_app "$playlist" || exit 1
wait_for_log "Opened and activated playlist: '$playlist" 30 || fail "the playlist was not opened"
grab_settled opened && keep opened 01_opened_prism

# --- 2. The first row's cover plays it; auto-advance plays the others --------------------------------
# On a loaded machine a late start-up dialog (an audio error while the sound card was slow to come)
# can hold the window when the first click comes, which then plays nothing: the dialogs are closed
# and the click is made again until row 1 opens (a click that did open it is never repeated).
for _ in 1 2 3; do
    xdotool mousemove --window "$window" --sync "$cover_x" "$first_row_y" click 1
    wait_for_log "Playlist row 1 opened: '$songs/Alpha.song'" 30 && break
    dismiss_dialogs > /dev/null
    find_main_window || break
done
for n in 1 2 3; do
    name=$(echo "Alpha Beta Gamma" | cut -d' ' -f$n)
    wait_for_log "Playlist row $n opened: '$songs/$name.song'" 90 || fail "row $n ($name) was not played"
done
wait_for_log "Audio file finished loading" 60 > /dev/null
grab played && keep played 02_played_through_prism

# --- 3. Gamma dragged above Alpha: the file is saved in the new order -------------------------------
xdrag "$list_x" $((first_row_y + 2 * row_height)) "$list_x" $((first_row_y - 20))
wait_until 20 eval '[ "$(rows_in_file)" = "Gamma.song Alpha.song Beta.song " ]' \
    || fail "the playlist file holds \"$(rows_in_file)\" after the drag"
grab_settled reordered && keep reordered 03_reordered_prism
region_differs played reordered "${panel[@]}" || fail "the Playlist page did not change with the new order"
saved=$(od -An -tx1 "$playlist")
head -c 25 "$playlist" | grep -q '^# Lyrevale Playlist v1.00' || fail "the saved file lost its header"
grep -q $'# Duration=0 mins 9 secs\r' "$playlist" || fail "the saved file's duration is $(grep Duration "$playlist")"

quit_app "$pid"

# --- 4. Reopened in Lights: the same playlist, in the saved order -----------------------------------
wait_for_a_new_log_second
choose_theme_in_settings Lights
start_app || exit 1
wait_for_log "Audio file finished loading" 60 > /dev/null
grab_settled reopened && keep reopened 04_reopened_lights
region_differs reordered reopened "${panel[@]}" || fail "the theme did not change the Playlist page"
[ "$(od -An -tx1 "$playlist")" = "$saved" ] || fail "the playlist file changed on reopening"
grep -q "Gig" <(strings "$settings_file") || fail "the settings do not remember the active playlist"

quit_app "$pid"
[ "$failures" -eq 0 ] || exit 1
echo "played a playlist through, reordered, saved and reopened it"
