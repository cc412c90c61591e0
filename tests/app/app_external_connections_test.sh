#!/usr/bin/env bash
# The External Connections window of the real program, in the dark built-in theme "Prism" and the
# light "Lights", on a display of the test's own: opened from the Edit menu (its "External
# Connections..." item, reached with the arrow keys), each of its four tabs clicked in turn and
# drawn, then closed with Escape. The window opens the next time on the tab it was closed on.
# Every picture goes to <output>/external_connections/ to be looked at; each page must show its
# parts (the regions below hold more than one flat colour), and each tab, once clicked, must change
# what the window shows.
#
#   app_external_connections_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/external_connections"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

conn_title="External Connections"
# The tabs (name and x of the tab in the window), the y of the tab bar and the page below it.
tabs=(Send_Midi_To 62 Midi_Map 187 Send_OSC_To 312 Receive_OSC 437)
tab_y=41
page_region=(page 10 70 -10 -60 0.02)

menu_open() { to_app title menu > /dev/null 2>&1; }
connections_open() { to_app title "$conn_title" > /dev/null 2>&1; }
connections_closed() { ! connections_open; }

# Grabs the window until two grabs in a row are alike, then checks its regions.
grab_settled() {
    local name="$1"
    shift
    to_app grab "$conn_title" "$grabs/$name.ppm" > /dev/null 2>&1 || return 1
    for _ in $(seq 1 50); do
        sleep 0.2
        to_app grab "$conn_title" "$grabs/$name.next.ppm" > /dev/null 2>&1 || return 1
        if ! "$python" "$here/grab_pixels.py" compare "$grabs/$name.ppm" "$grabs/$name.next.ppm" 0 0 0 0 > /dev/null; then
            break
        fi
        mv "$grabs/$name.next.ppm" "$grabs/$name.ppm"
    done
    "$python" "$here/window_pixels.py" "$grabs/$name.ppm" "$out/$name.png" "$@"
}

look_at_theme() {
    local theme="$1"
    (cd "$home" && exec env HOME="$home" "$app") &
    pid=$!
    pids+=("$pid")
    wait_for_log "Startup completed." 180 || { fail "$theme: the program did not start"; return; }
    dismiss_dialogs || fail "$theme: the start-up dialogs could not be closed"
    window=""
    find_main_window 60 || { fail "$theme: no main window"; return; }

    # Edit › External Connections...: the item above the last one ("Settings...").
    xdotool mousemove --window "$window" --sync 80 12 click 1
    wait_until 30 menu_open || { fail "$theme: a click on Edit opened no menu"; quit_app "$pid"; return; }
    # Keys go where a user's go: to the main window, which holds the keyboard focus.
    xdotool windowfocus --sync "$window" > /dev/null 2>&1 || xdotool windowfocus "$window"
    xdotool key --clearmodifiers Up Up Return
    if ! wait_until 30 connections_open; then
        import -window root "$out/no_window_$theme.png"
        fail "$theme: the menu item opened no window (see no_window_$theme.png)"
        quit_app "$pid"
        return
    fi

    # The display is the test's own: the window is found by its title alone.
    local dialog=""
    find_dialog() {
        dialog=$(xdotool search --onlyvisible --name "^$conn_title\$" 2> /dev/null | head -n 1)
        [ -n "$dialog" ]
    }
    wait_until 30 find_dialog || { fail "$theme: the window could not be found"; quit_app "$pid"; return; }
    local previous=""
    for ((i = 0; i < ${#tabs[@]}; i += 2)); do
        local name="${tabs[i]}_$theme"
        xdotool mousemove --window "$dialog" --sync "${tabs[i + 1]}" "$tab_y" click 1
        if [ -n "$previous" ]; then
            page_changed() {
                to_app grab "$conn_title" "$grabs/now.ppm" > /dev/null 2>&1 \
                    && "$python" "$here/grab_pixels.py" compare "$grabs/$previous.ppm" "$grabs/now.ppm" 10 70 -10 -60 > /dev/null
            }
            wait_until 30 page_changed || fail "$theme: the ${tabs[i]} tab showed no other page"
        fi
        xdotool mousemove --window "$dialog" 250 8
        grab_settled "$name" "${page_region[@]}" > "$out/$name.txt" || fail "$theme: the ${tabs[i]} page is empty (see $name.png)"
        cat "$out/$name.txt"
        previous="$name"
    done

    # Escape closes the window as Cancel; the tab it showed is remembered.
    to_app key "$conn_title" Escape > /dev/null 2>&1
    wait_until 30 connections_closed || fail "$theme: Escape did not close the window"
    quit_app "$pid"
    grep -q 'ConnectionsEditor.ActiveTab="3"' "$settings_file" || fail "$theme: the last tab was not remembered"
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

look_at_theme Prism

# The light theme, chosen in the settings file as a user would before a start.
wait_for_a_new_log_second
choose_theme_in_settings Lights
look_at_theme Lights

[ "$failures" -eq 0 ] || exit 1
echo "the External Connections window opens from the Edit menu and shows its four tabs in Prism and Lights"
