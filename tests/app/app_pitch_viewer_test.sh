#!/usr/bin/env bash
# The real program's pitch viewer, in the dark built-in theme "Prism" and the light "Lights", on a
# display of the test's own: open a song, wait for its analysis, show the Pitch Viewer (F3), switch
# on the spectrogram on the bottom panel's Pitches page and wait for the constant-Q picture with the
# vertical keyboard beside it and the zoom strip at its right. The pictures go to
# <output>/pitch_viewer/ to be looked at; the viewer, the keyboard and the strip must each show more
# than one flat colour, and the viewer must change once the spectrogram is there.
#
#   app_pitch_viewer_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/pitch_viewer"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

# Where things are in the main window with the Playlist side panel docked: the bottom panel's
# Pitches tab and the "All" group panel's Spec switch; the pitch viewer below the message lines, its keyboard and its
# zoom strip (name, x, y, width, height, share of pixels besides the region's most common colour).
pitches_tab=(326 498)
spec_switch=(599 563)
switch_region=(spec_switch 580 553 38 20 0.05)
viewer_region=(viewer 200 390 700 70 0.2)
keyboard_region=(keyboard 30 260 70 200 0.1)
strip_region=(zoom_strip 1046 260 8 200 0.05)

grab() { to_app grab "Lyrevale Pro 5" "$1" > /dev/null 2>&1; }

# Grabs the main window until two grabs in a row are alike.
grab_settled() {
    local name="$1"
    grab "$grabs/$name.ppm" || return 1
    for _ in $(seq 1 50); do
        sleep 0.2
        grab "$grabs/$name.next.ppm" || return 1
        if ! "$python" "$here/grab_pixels.py" compare "$grabs/$name.ppm" "$grabs/$name.next.ppm" 0 0 0 0 > /dev/null; then
            break
        fi
        mv "$grabs/$name.next.ppm" "$grabs/$name.ppm"
    done
}

look_at_theme() {
    local theme="$1"
    (cd "$home/Music" && exec env HOME="$home" "$app" song.wav) &
    pid=$!
    pids+=("$pid")
    if ! wait_for_log "Audio file finished loading" 180 || ! wait_for_log "Startup completed." 180; then
        fail "$theme: the song's audio did not load"
        return
    fi
    dismiss_dialogs || fail "$theme: the start-up dialogs could not be closed"
    wait_for_log "Song analysis finished." 600 || fail "$theme: the automatic analysis did not finish"
    local window=""
    wait_until 60 find_window '^Lyrevale Pro 5' window || { fail "$theme: no main window"; return; }

    to_app key "Lyrevale Pro 5" F3 > /dev/null 2>&1
    grab_settled "before_$theme"
    "$python" "$here/window_pixels.py" "$grabs/before_$theme.ppm" "$out/pitch_viewer_message_$theme.png" > /dev/null

    # The message screen until a layer shows.
    "$python" "$here/window_pixels.py" "$grabs/before_$theme.ppm" "$grabs/before.png" "${viewer_region[@]}" > /dev/null \
        && fail "$theme: the pitch viewer shows something before a layer is switched on"
    xdotool mousemove --window "$window" --sync "${pitches_tab[@]}" click 1
    page_shown() { grab "$grabs/page.ppm" && "$python" "$here/window_pixels.py" "$grabs/page.ppm" "$grabs/page.png" "${switch_region[@]}" > /dev/null; }
    wait_until 30 page_shown || fail "$theme: the Pitches page shows no Spec switch"
    xdotool mousemove --window "$window" --sync "${spec_switch[@]}" click 1
    xdotool mousemove --window "$window" 1150 120

    # The spectrogram is there once the viewer's picture is no longer the message screen.
    local shown=1
    for _ in $(seq 1 240); do
        grab_settled "viewer_$theme"
        if "$python" "$here/window_pixels.py" "$grabs/viewer_$theme.ppm" "$out/pitch_viewer_$theme.png" \
            "${viewer_region[@]}" "${keyboard_region[@]}" "${strip_region[@]}" > "$out/pitch_viewer_$theme.txt"; then
            shown=0
            break
        fi
        sleep 0.5
    done
    cat "$out/pitch_viewer_$theme.txt"
    [ "$shown" -eq 0 ] || fail "$theme: no spectrogram in the pitch viewer (see pitch_viewer_$theme.png)"
    quit_app "$pid"
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music"
"$python" "$here/practice_song.py" "$home/Music/song.wav" 30 || { echo "could not write the song"; exit 1; }

look_at_theme Prism

wait_for_a_new_log_second
choose_theme_in_settings Lights
look_at_theme Lights

[ "$failures" -eq 0 ] || exit 1
echo "the pitch viewer shows the song's spectrogram with its keyboard and zoom strip in Prism and Lights"
