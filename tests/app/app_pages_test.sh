#!/usr/bin/env bash
# The real program's main window (with its Tools page) and the four pages of its settings dialog,
# in the dark built-in theme "Prism" and the light "Lights", on a display of the test's own with an
# analysed song open. Every picture goes to <output>/pages/ to be looked at; each must show its
# parts (the regions below hold more than one flat colour), and each settings tab, once clicked,
# must change what the dialog shows.
#
#   app_pages_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/pages"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

# The main window's parts (name, x, y, width, height, share of pixels besides the region's most
# common colour): the control bar, the lanes with the song, and the bottom panel's Tools page.
main_regions=(
    control_bar 0 30 0 60 0.1
    lanes 120 150 -360 90 0.1
    tools_page 0 -230 0 220 0.1
)
# The settings tabs (name and x of the tab in the dialog) and the page below them.
tabs=(General 66 Themes 188 Key_Commands 310 Audio 433)
tab_y=44
page_region=(page 10 70 -10 -60 0.05)

# Grabs a window (by title) until two grabs in a row are alike, then checks its regions.
grab_settled() {
    local title="$1" name="$2"
    shift 2
    to_app grab "$title" "$grabs/$name.ppm" > /dev/null 2>&1 || return 1
    for _ in $(seq 1 50); do
        sleep 0.2
        to_app grab "$title" "$grabs/$name.next.ppm" > /dev/null 2>&1 || return 1
        if ! "$python" "$here/grab_pixels.py" compare "$grabs/$name.ppm" "$grabs/$name.next.ppm" 0 0 0 0 > /dev/null; then
            break
        fi
        mv "$grabs/$name.next.ppm" "$grabs/$name.ppm"
    done
    "$python" "$here/window_pixels.py" "$grabs/$name.ppm" "$out/$name.png" "$@"
}

settings_open() { to_app title Settings > /dev/null 2>&1; }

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
    xdotool mousemove --window "$window" 1150 300

    # The main window once the analysis has filled the lanes (the waveform is drawn as it arrives).
    local shown=1
    for _ in $(seq 1 60); do
        if grab_settled "Lyrevale Pro 5" "main_window_$theme" "${main_regions[@]}" > "$out/main_window_$theme.txt"; then
            shown=0
            break
        fi
        sleep 0.5
    done
    cat "$out/main_window_$theme.txt"
    [ "$shown" -eq 0 ] || fail "$theme: the main window is not drawn (see main_window_$theme.png)"

    # The settings dialog (Ctrl+Shift+S) and each of its pages.
    to_app key "Lyrevale Pro 5" ctrl+shift+s > /dev/null 2>&1
    if ! wait_until 60 settings_open; then
        fail "$theme: Ctrl+Shift+S opened no settings dialog"
    else
        local dialog=""
        wait_until 30 find_window '^Settings$' dialog || fail "$theme: the settings window could not be found"
        local previous=""
        for ((i = 0; i < ${#tabs[@]}; i += 2)); do
            local name="settings_${tabs[i]}_$theme"
            xdotool mousemove --window "$dialog" --sync "${tabs[i + 1]}" "$tab_y" click 1
            # The page shows once the dialog differs from the previous page's picture.
            if [ -n "$previous" ]; then
                page_changed() {
                    to_app grab Settings "$grabs/now.ppm" > /dev/null 2>&1 \
                        && "$python" "$here/grab_pixels.py" compare "$grabs/$previous.ppm" "$grabs/now.ppm" 10 70 -10 -60 > /dev/null
                }
                wait_until 30 page_changed || fail "$theme: the ${tabs[i]} tab showed no other page"
            fi
            xdotool mousemove --window "$dialog" 250 20
            grab_settled Settings "$name" "${page_region[@]}" > "$out/$name.txt" \
                || fail "$theme: the ${tabs[i]} page is empty (see $name.png)"
            cat "$out/$name.txt"
            previous="$name"
        done
        to_app key Settings Escape > /dev/null 2>&1
        wait_until 30 eval '! settings_open' || fail "$theme: Escape did not close the settings"
    fi
    quit_app "$pid"
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music"
"$python" "$here/practice_song.py" "$home/Music/song.wav" 30 || { echo "could not write the song"; exit 1; }

look_at_theme Prism

# The light theme, chosen in the settings file as a user would before a start.
wait_for_a_new_log_second
choose_theme_in_settings Lights
look_at_theme Lights

[ "$failures" -eq 0 ] || exit 1
echo "the main window and the settings pages show in Prism and Lights"
