#!/usr/bin/env bash
# The real program's main window with a fully analysed band song (beats, chords, key, sections, a
# note, lyrics and stems in the mixer) at the smallest size the window allows, at 2560x1440 and with
# the marker lanes and the bottom panel at their largest "UI Height", in the dark "Prism" and the
# light "Lights" theme, on a display of the test's own as large as that. Each picture goes to
# <output>/window_sizes/ and must show:
#   - the window's content at the window's size (nothing of it lies outside the window);
#   - every lane header that has room shows its label, clear of the header's edges (not cut);
#   - the lane headers' background is the theme's: dark in Prism, light in Lights.
# At the smallest size the menu bar's last title, "More", opens the menus the bar has no room for
# (kept as smallest_<theme>_more.png); a picture at 800x600 is kept as medium_<theme>.png.
#
#   app_window_sizes_test.sh <LyrevalePro> <x11_send> <stem model (ONNX)> [output folder]
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
own_screen=2600x1500x24
source "$here/app_own_display.sh" "$@"
app="$(realpath "$1")"
send="$(realpath "$2")"
model="$(realpath "$3")"
out="${4:-.}/window_sizes"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

limit=60 # seconds a window, a file or a log line may take to come on a loaded machine
stems_menu=(533 12)
more_menu=(475 12) # the last title of the menu bar in a window 500 pixels wide
neutral=(1150 300)

# Every wait of this script also ends when the program has quit.
wait_until() { wait_until_running "$@"; }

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
    xdotool mousemove --window "$window" "${neutral[@]}"
}

window_size() {
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
    echo "${WIDTH}x${HEIGHT}"
}

# Sizes the main window and waits until its grab has that size.
resize_to() {
    local w="$1" h="$2"
    xdotool windowsize --sync "$window" "$w" "$h" 2> /dev/null || xdotool windowsize "$window" "$w" "$h"
    xdotool windowmove "$window" 0 0
    sized() { grab sized && head -c 20 "$grabs/sized.ppm" | tr '\n' ' ' | grep -q "P6 $w $h "; }
    wait_until 30 sized || fail "the main window did not take the size ${w}x${h} (it is $(window_size))"
}

# The work area's first lane header starts below the menu bar, the control bar and the overview,
# whose height grows by a third of the lanes' scale beyond 1.
lanes_top=145
theme_shade=dark

# Grabs the main window at rest, keeps it under the name given and checks its lane headers.
picture() {
    grab_settled "$1" || return 1
    keep "$1" "$1"
    "$python" "$here/grab_pixels.py" lanes "$grabs/$1.ppm" "$lanes_top" "$theme_shade" > "$out/$1.txt"
    local status=$?
    cat "$out/$1.txt"
    [ "$status" -eq 0 ] || fail "$1: a lane header is cut, empty or not in the theme's colours (see $1.png)"
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music" "$home/models"
"$python" "$here/band_song.py" "$home/Music/band.flac" || { echo "could not make the band song"; exit 1; }
cp "$model" "$home/models/assets4.dat" || { echo "the test stem model $model is missing: build lyrevale_test_data"; exit 1; }
for i in $(seq 0 9); do
    printf '[00:%02d.00]Line %d of the band song\r\n' $((i * 3 + 2)) $((i + 1))
done > "$home/Music/band.lrc"

# A first start makes the settings; then every lane is shown, the stem model is set and a song
# stands still when it opens.
start_app || exit 1
quit_app "$pid"
set_setting StemModelDir "$home/models"
set_setting StemModelId 4
set_setting OnAudioSongLoadedStartPlaying 0
for lane in TimeSignature Section SubSection Chord Note Lyric; do
    set_setting "Is${lane}TrackVisible" 1
done
wait_for_a_new_log_second

# --- The band song analysed, separated, given a note, saved -------------------------------------------
start_app band.flac || exit 1
wait_for_log "Audio file finished loading" 180 || fail "the song's audio did not load"
wait_for_log "Song analysis finished." 600 || fail "the automatic analysis did not finish"
dialog_open() { to_app title "Generate Stems" > /dev/null 2>&1; }
pick_from_menu "${stems_menu[@]}" Down Return || fail "the Stems menu did not open"
wait_until 30 dialog_open || fail "Stems > Generate Stems... opened no dialog"
keys_to "Generate Stems" Return
wait_until 20 eval '! dialog_open' || fail "Generate did not close the dialog"
wait_until 1200 log_has "In separate stem callback completed..." || fail "the separation did not end"
# A note on the notes lane (Alt and a click add one) under the ruler's fifth bar.
xdotool keydown alt
click_at 400 312
xdotool keyup alt
song_file="$home/Documents/Lyrevale/Songs/band.lvsong/band.song"
saved() { [ -f "$song_file" ] && log_has "Stems saved"; }
for _ in $(seq 1 30); do
    press ctrl+s
    wait_until 3 saved && break
done
saved || fail "the song and its stems were not saved"
picture analysed
quit_app "$pid"

# --- The saved song at every size, in each theme and scale ------------------------------------------
# Opens the song again and takes its pictures at the default size, the smallest and 2560x1440.
look_at_sizes() {
    local name="$1"
    wait_for_a_new_log_second
    start_app band.flac || return 1
    wait_for_log "Audio file finished loading" 180 || fail "$name: the song's audio did not load"
    wait_for_log "Loading saved stems from" 120 || fail "$name: the saved stems were not loaded"
    resize_to 1280 744
    picture "default_$name"
    resize_to 500 400
    picture "smallest_$name"
    # The menus the smallest bar has no room for are under its last title, "More".
    if pick_from_menu "${more_menu[@]}"; then
        import -window root "$out/smallest_${name}_more.png"
        # Escape goes to the open menu's own window, which holds the keyboard while it is open.
        for _ in 1 2 3; do
            window_id "menu" > /dev/null || break
            keys_to "menu" Escape > /dev/null 2>&1
            wait_for_no_window "menu" 10 && break
        done
        window_id "menu" > /dev/null && fail "$name: Escape did not close the More menu"
    else
        fail "$name: a click on the smallest bar's last title opened no menu"
    fi
    resize_to 800 600
    grab_settled "page" && keep "page" "medium_$name"
    resize_to 2560 1440
    picture "large_$name"
    # The bottom panel's other pages at that size; its tabs sit 246 pixels above the window's bottom
    # (the Pitches page narrows them to make room for the note editor's tools, so it comes last).
    if [ "$lanes_top" -eq 145 ]; then
        local tab
        for tab in Tools:75 Analyzers:527 Pitches:376 Mixer:225; do
            click_at "${tab#*:}" $((1440 - 246))
            # The Pitches page brings the pitch viewer into the main view: only the picture is kept.
            [ "${tab%%:*}" = Mixer ] || { grab_settled "page" && keep "page" "large_${name}_${tab%%:*}"; }
        done
        # The song sheet (F4) in the main view's place, large and at the smallest size.
        press F4
        grab_settled "page" && keep "page" "large_${name}_sheet"
        resize_to 500 400
        grab_settled "page" && keep "page" "smallest_${name}_sheet"
        press F1 # the waveform back in the main view
    fi
    resize_to 1280 744
    quit_app "$pid"
}

for theme in Prism Lights; do
    choose_theme_in_settings "$theme"
    [ "$theme" = Prism ] && theme_shade=dark || theme_shade=light
    set_setting MarkerTracksScaleFactor 1
    set_setting BottomPanelScaleFactor 1
    lanes_top=145
    look_at_sizes "$theme"
    set_setting MarkerTracksScaleFactor 2
    set_setting BottomPanelScaleFactor 1.5
    lanes_top=158
    look_at_sizes "${theme}_scaled"
done

[ "$failures" -eq 0 ] || exit 1
echo "the main window shows the analysed song at every size, in Prism and Lights"
