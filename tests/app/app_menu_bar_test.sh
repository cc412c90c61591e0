#!/usr/bin/env bash
# The menu bar of the real program, driven with xdotool on a display of the test's own: with an
# analysed song open, every menu opens by a click on its title, in the bar's order, and Escape closes it again;
# after the walk a click on a title still opens its menu, and a second click on the title closes it.
# The program then quits cleanly. A menu is open while its window (named "menu") is on the
# display. Screenshots of every open menu go to <output>/menu_bar/.
#
#   app_menu_bar_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/menu_bar"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"

# The menu bar's titles and the x of each in the main window (the bar is the window's top 24 px).
menus=(File 26 Edit 80 View 138 Metronome 221 Bars 304 Chords 372 Sections 454 Stems 533 Lyrics 604
       Notes 672 Song_Sheet 760 Playlist 850 Help 919)
title_y=12
neutral=(700 300) # a place for the pointer away from the bar, over the waveform

menu_open() { to_app title menu > /dev/null 2>&1; }
menu_closed() { ! menu_open; }

click_title() {
    xdotool mousemove --window "$window" --sync "$1" "$title_y" click 1
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music"
"$python" "$here/practice_song.py" "$home/Music/song.wav" 30 || { echo "could not write the song"; exit 1; }

(cd "$home/Music" && exec env HOME="$home" "$app" song.wav) &
pid=$!
pids+=("$pid")
# A search can end early when a window it looks at goes meanwhile (the start's windows come and go):
# it is repeated until the main window is there. The display is the test's own, so the title is
# enough (xdotool would take a window of the process or of that title).
find_main_window() {
    window=$(xdotool search --onlyvisible --name '^Lyrevale Pro 5' 2> /dev/null | head -n 1)
    [ -n "$window" ] && xdotool getwindowgeometry "$window" > /dev/null 2>&1
}
wait_until 120 find_main_window || { fail "no main window appeared"; exit 1; }
if ! wait_for_log "Audio file finished loading" 180 || ! wait_for_log "Startup completed." 180; then
    fail "the song's audio did not load"
    cat "$(newest_log)" 2> /dev/null
    exit 1
fi
dismiss_dialogs || fail "the start-up dialogs could not be closed"
# The menus as a user finds them with a song, once its analysis has filled the lanes.
wait_for_log "Song analysis finished." 600 || fail "the automatic analysis did not finish"
# The window the start showed first may have been replaced meanwhile: the walk uses the one there now.
wait_until 30 find_main_window || { fail "the main window is gone after the analysis"; exit 1; }
xdotool mousemove --window "$window" "${neutral[@]}"

# --- Every menu in turn, closed with Escape ---------------------------------------------------------
for ((i = 0; i < ${#menus[@]}; i += 2)); do
    name="${menus[i]}"
    wait_until 30 menu_closed || { fail "a menu was still open before the $name menu"; break; }
    click_title "${menus[i + 1]}"
    # On a loaded machine a late start-up dialog (an audio error while the sound card was slow to
    # come) can hold the window when the very first click comes: the dialogs are closed and that
    # click alone is made again. Every later click must answer the first time.
    if [ "$i" -eq 0 ] && ! wait_until 30 menu_open; then
        dismiss_dialogs > /dev/null
        find_main_window && click_title "${menus[i + 1]}"
    fi
    if ! wait_until 30 menu_open; then
        import -window root "$out/no_menu_$name.png"
        fail "a click on the $name title opened no menu (see no_menu_$name.png)"
        break
    fi
    import -window root "$out/menu_$name.png"
    press Escape
    wait_until 30 menu_closed || { fail "Escape did not close the $name menu"; break; }
done
xdotool mousemove --window "$window" "${neutral[@]}"

# --- Afterwards the bar still answers a click on a title --------------------------------------------
wait_until 30 menu_closed || fail "a menu stayed open after the walk"
click_title "${menus[3]}"
if wait_until 30 menu_open; then
    import -window root "$out/menu_Edit_again.png"
    click_title "${menus[3]}"
    wait_until 30 menu_closed || fail "a second click on the Edit title did not close its menu"
else
    import -window root "$out/no_menu_Edit_again.png"
    fail "after the walk a click on the Edit title opened no menu (see no_menu_Edit_again.png)"
fi
xdotool mousemove --window "$window" "${neutral[@]}"

quit_app "$pid"

[ "$failures" -eq 0 ] || exit 1
echo "every menu opened by its title and closed with Escape, and the bar still opens menus afterwards"
