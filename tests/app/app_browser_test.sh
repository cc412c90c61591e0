#!/usr/bin/env bash
# The side panel's Browser page on the real program, driven with xdotool on a display of the test's
# own with a dummy JACK server as the sound card, in the dark theme "Prism" and then the light "Lights":
#
#   1. a song folder "Gig" of three songs (each beside its tone) in the songs folder; the program
#      starts on the "Audio" tab; a click on "Songs" and a double-click on "Gig" browse into it;
#   2. "gam" typed into the filter leaves the one matching song, and a double-click opens it: the
#      window is titled with the song;
#   3. started again (in Lights), the page shows the "Songs" tab in "Gig" again.
#
# Screenshots of the main window go to <output>/browser/.
#
#   app_browser_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/browser"
python="${LYREVALE_PYTHON:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"

# A desktop's window manager provides the atoms of its close requests (the start-up tip is closed
# with one); the bare virtual display gets them from the helper, which stays connected meanwhile.
exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

# --- Where things are on the Browser page (window coordinates): set once the window's width is known
panel_left=0
panel_top=140
songs_tab=(0 0)
filter=(0 0)
first_row=(0 0)
row_height=22
list=(0 0 0 0)
# ---------------------------------------------------------------------------------------------------

# Waits until the list's region differs from the given grab (the list changed), up to 30 s.
wait_for_list_change() {
    for _ in $(seq 1 60); do
        grab_settled "$2" || return 1
        region_differs "$1" "$2" "${list[@]}" && return 0
        sleep 0.5
    done
    return 1
}

start_app() {
    (cd "$home" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" "$@") &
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
    # The docked side panel fills the window's right 215 pixels below the control bar; the page lays
    # out its tab row (40 pixels), its filter row (30) and the browser (path box 22, gap 4, rows of 22)
    # inside a margin of 4.
    local width
    width=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x.*/\1/p')
    panel_left=$((width - 215))
    songs_tab=($((panel_left + 2 + 4 + 23)) $((panel_top + 4 + 10 + 12)))
    filter=($((panel_left + 2 + 4 + 38 + 40)) $((panel_top + 4 + 40 + 15)))
    first_row=($((panel_left + 2 + 4 + 60)) $((panel_top + 4 + 40 + 30 + 26 + 11)))
    list=($((panel_left + 6)) $((panel_top + 4 + 40 + 30 + 26)) 200 $((3 * row_height)))
}

# --- The sound card: a JACK server of this test alone -----------------------------------------------
start_dummy_jack "lyrevale-browser-$$" || exit 1

# --- 1. Songs in a folder of the songs folder; browse into it ----------------------------------------
songs="$home/Documents/Lyrevale/Songs"
mkdir -p "$home/Music" "$songs/Gig"
for song in Alpha:440 Beta:554 Gamma:659; do
    name="${song%%:*}"
    sox -n -r 44100 -c 2 -b 16 "$home/Music/$name.wav" synth 3 sine "${song##*:}" > /dev/null 2>&1 \
        || { echo "sox could not write the test audio"; exit 1; }
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<SongData audioFilename="%s" songName="%s"/>\n' \
        "$home/Music/$name.wav" "$name" > "$songs/Gig/$name.song"
done
printf '<?xml version="1.0" encoding="UTF-8"?>\n<SongData songName="Loose"/>\n' > "$songs/Loose.song"

start_app || exit 1
grab_settled started && keep started 01_audio_tab_prism

xdotool mousemove --window "$window" --sync "${songs_tab[@]}" click 1
wait_for_list_change started songs || fail "the Songs tab did not show the songs folder"
keep songs 02_songs_tab_prism

xdotool mousemove --window "$window" --sync "${first_row[@]}" click --repeat 2 --delay 80 1
wait_for_list_change songs gig || fail "a double-click on \"Gig\" did not show its songs"
keep gig 03_in_gig_prism

# --- 2. Filter, then open the one song left -----------------------------------------------------------
xdotool mousemove --window "$window" --sync "${filter[@]}" click 1
xdotool type --window "$window" --delay 60 "gam"
wait_for_list_change gig filtered || fail "the filter did not change the list"
keep filtered 04_filtered_prism

xdotool mousemove --window "$window" --sync "${first_row[@]}" click --repeat 2 --delay 80 1
wait_for_window "Lyrevale Pro 5 - Gamma" 90 || fail "the song was not opened (title \"$(xdotool getwindowname "$window")\")"
grab_settled opened && keep opened 05_opened_prism

quit_app "$pid"
grep -q "FB.SongDirectory=\"$songs/Gig\"" "$settings_file" || fail "the settings do not remember the folder browsed into"

# --- 3. Started again in Lights: the same tab and folder ----------------------------------------------
wait_for_a_new_log_second
choose_theme_in_settings Lights
start_app || exit 1
grab_settled reopened && keep reopened 06_reopened_lights
region_differs opened reopened "${list[@]}" || fail "the theme did not change the Browser page"

quit_app "$pid"
[ "$failures" -eq 0 ] || exit 1
echo "browsed to a folder of songs, filtered it and opened a song"
