#!/usr/bin/env bash
# Lyrics on the real program, driven with xdotool on a display of the test's own with a dummy JACK
# server as the sound card:
#   1. (dark theme "Prism") a song opens from the command line; Alt+K opens the "Karaoke Lyrics"
#      window, which shows "(no lyrics)"; the Lyrics menu's "Import Lyric LRC..." opens the import
#      dialog, its button the file chooser, where "words.lrc" is chosen; Ok imports it: the lyric
#      lane comes into the work area and the karaoke window shows the lines. Space plays the song
#      and the karaoke window scrolls on as the lines come.
#   2. (light theme "A Whiter Shade of Pale") the next start opens the song again, now with
#      "song.lrc" lying beside its audio: the lines are imported as the song opens, and the karaoke
#      window, left open at the end of the first run, opens again by itself and follows playback.
# Screenshots of every step are kept in the output folder.
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/app_own_display.sh" "$@"
app="$1"
send="$2"
out="${3:-.}/lyrics"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

limit=60 # seconds a window, a file or a log line may take to come on a loaded machine
lyrics_menu_x=604 # the "Lyrics" title of the menu bar (window coordinates)

start_dummy_jack "lyrevale-lyrics-$$" || exit 1

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

# Grabs a window (by title) into $grabs/<name>.ppm.
grab() {
    for _ in $(seq 1 50); do
        to_app grab "$1" "$grabs/$2.ppm" > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "could not grab \"$1\" ($2)"
    return 1
}

differs() {
    "$python" "$here/grab_pixels.py" compare "$grabs/$1.ppm" "$grabs/$2.ppm" "${@:3}" > /dev/null
}

start_app() {
    (cd "$home/Music" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" song.wav) &
    pid=$!
    pids+=("$pid")
    main_title="Lyrevale Pro 5 - song"
    if ! wait_for_log "Audio file finished loading" 180 || ! wait_for_log "Startup completed." 180; then
        fail "the song's audio did not load"
        cat "$(newest_log)" 2> /dev/null
        exit 1
    fi
    dismiss_dialogs || fail "the start's windows did not go"
    wait_for_window "$main_title" || { fail "no window titled \"$main_title\""; exit 1; }
    settle "$main_title" || fail "the main window did not come to rest"
}

# Plays from the start and expects the karaoke window to move on: its picture changes while the
# lines come (the current line is highlighted and scrolled to the middle).
follows_playback() {
    local run="$1" changed=1 n pressed=0
    keys_to "$main_title" Home
    sleep 0.5
    grab "Karaoke Lyrics" "${run}_before_play" || return
    # A new song plays as soon as its audio is in; a song that stands is started with Space.
    for n in $(seq 1 120); do
        sleep 0.25
        grab "Karaoke Lyrics" "${run}_playing_$n" || break
        if differs "${run}_before_play" "${run}_playing_$n" 0 0 0 0; then
            changed=0
            keep "${run}_playing_$n" "${run}_3_karaoke_playing"
            break
        fi
        if [ "$n" -eq 12 ]; then
            keys_to "$main_title" space
            pressed=1
        fi
    done
    [ "$changed" -eq 0 ] || fail "$run: the karaoke window did not follow playback"
    grab "$main_title" "${run}_main_playing" && keep "${run}_main_playing" "${run}_4_main_playing"
}

mkdir -p "$home/Music"
sox -n -r 44100 -c 2 -b 16 "$home/Music/song.wav" synth 12 sine 330 tremolo 0.5 60 > /dev/null 2>&1 \
    || { echo "sox could not write the test audio"; exit 1; }
lrc_text() {
    printf '[ti:%s]\r\n' "$1"
    for i in 0 1 2 3 4 5 6 7 8 9 10; do
        printf '[00:%02d.50]%s line %d of the song\r\n' "$i" "$1" "$((i + 1))"
    done
}
lrc_text "Words" > "$home/Music/words.lrc"

# --- 1. Import through the Lyrics menu (dark theme) ------------------------------------------------
echo "dark: starting the program"
start_app
grab "$main_title" dark_before && keep dark_before dark_0_opened

echo "dark: opening the karaoke window"
keys_to "$main_title" alt+k
wait_for_window "Karaoke Lyrics" && settle "Karaoke Lyrics" || fail "Alt+K did not open the karaoke window"
grab "Karaoke Lyrics" dark_empty && keep dark_empty dark_1_karaoke_empty

echo "dark: the Lyrics menu"
opened=1
for _ in 1 2 3; do
    click_in "$main_title" "$lyrics_menu_x" 12
    if wait_for_window "menu" 10 && settle "menu"; then
        # "Download Lyrics" is off without a lyrics service: the first item the keys reach is the import.
        keys_to "menu" Down Return
        wait_for_window "Import LRC/Synchronized Lyric" 20 && { opened=0; break; }
    fi
    window_id "menu" > /dev/null && keys_to "menu" Escape
    wait_for_no_window "menu" 10
done
[ "$opened" -eq 0 ] || { fail "the Lyrics menu did not open the LRC import"; exit 1; }
settle "Import LRC/Synchronized Lyric"
grab "Import LRC/Synchronized Lyric" dark_dialog && keep dark_dialog dark_2_import_dialog

echo "dark: choosing words.lrc"
# The dialog's button (10 pixels into its content, under the title bar) opens the file chooser.
id=$(window_id "Import LRC/Synchronized Lyric")
eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
chosen=1
for _ in 1 2 3; do
    click_in "Import LRC/Synchronized Lyric" $((WIDTH / 2)) 58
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
settle "Import LRC/Synchronized Lyric"
grab "Import LRC/Synchronized Lyric" dark_dialog_filled && keep dark_dialog_filled dark_2_import_dialog_filled

echo "dark: Ok"
# Ok: the first of the two buttons at the dialog's bottom right.
id=$(window_id "Import LRC/Synchronized Lyric")
eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
for _ in 1 2 3; do
    click_in "Import LRC/Synchronized Lyric" $((WIDTH - 1 - 10 - 120 - 10 - 60)) $((HEIGHT - 1 - 10 - 14))
    wait_for_no_window "Import LRC/Synchronized Lyric" 10 && break
done
window_id "Import LRC/Synchronized Lyric" > /dev/null && fail "Ok did not close the import dialog"

settle "Karaoke Lyrics"
grab "Karaoke Lyrics" dark_lines && keep dark_lines dark_2_karaoke_lines
differs dark_empty dark_lines 0 0 0 0 || fail "the karaoke window does not show the imported lines"
wait_for_log "Lyrics imported: 12 lines" 10 || fail "the log does not tell of the import"
settle "$main_title"
grab "$main_title" dark_after && keep dark_after dark_2_main_with_lane

echo "dark: playing"
follows_playback dark
quit_app "$pid"

# --- 2. The next start: the ".lrc" beside the audio, the window reopened (light theme) --------------
lrc_text "Beside" > "$home/Music/song.lrc"
"$python" - "$settings_file" << 'PYTHON'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
text, count = re.subn(r'ThemeFilename="[^"]*"', 'ThemeFilename="A Whiter Shade of Pale.theme"', text)
if count == 0:
    text, count = re.subn(r'<AppSettings\b', '<AppSettings ThemeFilename="A Whiter Shade of Pale.theme"', text, count=1)
if count == 0:
    sys.exit("no AppSettings tree in the settings file")
if 'KaraokeShown="1"' not in text:
    sys.exit("the karaoke window was not remembered as open")
open(path, "w", encoding="utf-8").write(text)
PYTHON
[ $? -eq 0 ] || fail "the settings could not be prepared for the second run"

echo "light: starting the program"
start_app
wait_for_window "Karaoke Lyrics" && settle "Karaoke Lyrics" || fail "the karaoke window did not reopen"
grab "Karaoke Lyrics" light_lines && keep light_lines light_1_karaoke_lines
wait_for_log "Lyrics imported: 12 lines" 10 || fail "the .lrc beside the audio was not imported"
grab "$main_title" light_main && keep light_main light_2_main_with_lane
echo "light: playing"
follows_playback light
quit_app "$pid"

[ "$failures" -eq 0 ] || exit 1
echo "the lyrics were imported, shown in the lane and the karaoke window, and followed playback in both themes"
