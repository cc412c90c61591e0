#!/usr/bin/env bash
# The path a new user takes, on the real program, driven with xdotool on a display of the test's own
# (no other window can cover it or take the keyboard) with a dummy JACK server as the sound card:
#
#   1. the program started with a song to practise on its command line shows its overview, bar ruler
#      and waveform (and whichever lanes the table below names);
#   2. the automatic analysis runs and ends ("Song analysis finished." in the log);
#   3. Space plays, the playhead moves, and Space pauses again;
#   4. the Tools page's speed slider and semitone button change speed and pitch;
#   5. a drag on the bar ruler makes a loop, and playback repeats inside it;
#   6. Ctrl+S saves the song, Ctrl+Q quits;
#   7. started again the same way, the song reopens as it was, without analysing again.
#
# A screenshot of every step goes to <output>/user_path/. The saved ".song" file is read back and
# must hold the speed, the pitch, the loop and the analysis' results.
#
#   app_user_path_test.sh <LyrevalePro> <x11_send> [output folder] [--main-window-png <file>]
#
# With --main-window-png, the main window of step 7 (the song reopened, analysed, with its loop,
# speed and pitch) is also written to that file: the README's picture of the main window.
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/user_path"
readme_png=""
[ "${4:-}" = "--main-window-png" ] && readme_png="${5:-}"
python="${LYREVALE_PYTHON:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"

# --- Where things are in the main window (window coordinates, "Prism" theme, 1400x900 screen, the side
# panel docked at the right with its Playlist page) -------------------------------------------------
menu_bar=24
# The regions that must show something once the song is open: name, x, y, width, height, share of
# pixels besides the region's background. Lanes are added here as they come into the work area
# (chords, sections, ...): one row each.
lanes=(
    overview 10 "$((menu_bar + 80 + 4))" -240 32 0.05
    ruler 120 "$((menu_bar + 80 + 40 + 2))" -360 20 0.02
    waveform 120 -340 -360 120 0.15
)
# The lanes that the analysis fills: the sections ("Structure") and the chords, under the ruler.
analysed_lanes=(
    structure 120 "$((menu_bar + 80 + 40 + 38))" -360 26 0.05
    chords 120 "$((menu_bar + 80 + 40 + 69))" -360 34 0.03
)
ruler_y=153                    # a row through the bar ruler's upper part, where a drag selects
wave_row=460                   # a row near the bottom of the waveform lane, below the waves
wave_from=104                  # the waveform lane's left and right edges
wave_to=1050
playhead_colour=206,175,90     # the theme's "Playhead"
speed_click=(104 572)          # the speed slider at 0.8
semitone_up=(138 659)          # the "+" beside "semitones:"
speed_panel=(62 520 290 90)     # the Speed box with its slider and value
pitch_values=(92 645 22 80)     # the values of semitones, cents and octaves
loop_row=150                   # a row through the loop's bar at the top of the ruler
loop_colour=255,215,0          # the loop's bar
loop_drag=(282 410)            # the ruler's drag: from the start of bar 3 to that of bar 5
neutral=(1150 300)             # a place to park the pointer where it highlights nothing and no
                               # tooltip opens (the waveform, right of the lanes' checked rows)
# The menu bar's titles and their x, in the bar's order.
menus=(File 26 Edit 80 View 138 Metronome 221 Bars 304 Chords 372 Sections 454 Stems 533 Lyrics 604
       Notes 672 Song_Sheet 760 Playlist 850 Help 919)
# ---------------------------------------------------------------------------------------------------

# Grabs the main window until two grabs in a row are alike: a grab taken while the window repaints
# can show a part of it half drawn.
grab_settled() {
    grab "$1" || return 1
    for _ in $(seq 1 20); do
        sleep 0.2
        grab "$1.next" || return 1
        "$python" "$here/grab_pixels.py" compare "$grabs/$1.ppm" "$grabs/$1.next.ppm" 0 0 0 0 > /dev/null || return 0
        mv "$grabs/$1.next.ppm" "$grabs/$1.ppm"
    done
    return 0
}

# As region_differs, with the smoothing of edges left out: a control drawn again at the same value
# can put an edge a fraction of a pixel apart, which changes a pixel or two by a level.
region_differs_visibly() {
    "$python" "$here/grab_pixels.py" compare --tolerance 4 "$grabs/$1.ppm" "$grabs/$2.ppm" "${@:3}" > /dev/null
}

loop_span() {
    "$python" "$here/grab_pixels.py" span "$grabs/$1.ppm" "$loop_row" "$wave_from" "$wave_to" "$loop_colour"
}

playhead_x() {
    "$python" "$here/grab_pixels.py" column "$grabs/$1.ppm" "$wave_row" "$wave_from" "$wave_to" "$playhead_colour"
}

start_app() {
    (cd "$home/Music" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" "$@") &
    pid=$!
    pids+=("$pid")
    find_main_window 120 || { fail "no main window appeared"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$window" | sed -n 's/^\([XY]\)=/screen_\1=/p' | tr XY xy)"
    if ! wait_for_log "Audio file finished loading" 180 || ! wait_for_log "Startup completed." 180; then
        fail "the song's audio did not load"
        cat "$(newest_log)" 2> /dev/null
        return 1
    fi
    find_main_window || { fail "the main window is gone after the start"; return 1; }
}

# Reads the saved ".song" file back and checks what the user did and what the analysis found: the
# speed near 0.8 and one semitone up, the loop on and two bars long, beats at 120 BPM, the chords
# C, F and G, sections, the key C (or A minor), and no analysis left to run.
check_song() {
    "$python" - "$1" << 'PYTHON'
import sys
import xml.etree.ElementTree as ET

root = ET.parse(sys.argv[1]).getroot()
problems = []

def first(tag):
    return next(root.iter(tag), None)

def expect(ok, what):
    if not ok:
        problems.append(what)

dsp = first("DspData")
speed = float(dsp.get("speed", "1")) if dsp is not None else 1.0
expect(0.7 <= speed <= 0.9, f"speed {speed}, not about 0.8")
expect(dsp is not None and dsp.get("tuning_semitones") == "1", "the pitch is not one semitone up")

transport = first("Transport")
expect(transport is not None and transport.get("isLooping") == "1", "the loop is off")
start, _, end = (transport.get("loopRegion", "0|0") if transport is not None else "0|0").partition("|")
length = float(end or 0) - float(start or 0)
expect(2.5 <= length <= 5.5, f"the loop is {length:.2f} s long, not two bars")

beats = first("Beats")
bpm = float(beats.get("AvgBpm", "0")) if beats is not None else 0.0
expect(118.0 <= bpm <= 122.0, f"the beats are at {bpm:.1f} BPM")
expect(sum(1 for _ in root.iter("BarBeat")) >= 25, "fewer than 25 bars")

chords = first("Chords")
names = {m.get("markerText") for m in chords.iter("Marker")} if chords is not None else set()
expect({"C", "F", "G"} <= names, f"chords {sorted(names)} lack C, F or G")
timings = first("SectionTimings")
expect(timings is not None and sum(1 for _ in timings.iter("Marker")) >= 2, "fewer than two sections")
tonal = first("Tonal")
expect(tonal is not None and tonal.get("RealKey") in ("C", "Am"), "the key is not C or A minor")
analyzers = first("Analyzers")
expect(analyzers is not None and all(v == "0" for k, v in analyzers.attrib.items() if k.startswith("compute")),
       "the song still asks for analyses")

print(f"saved song: speed {speed}, loop {length:.2f} s, {bpm:.1f} BPM, chords {sorted(names)}, "
      f"key {tonal.get('RealKey') if tonal is not None else '-'}")
for problem in problems:
    print("saved song: " + problem)
sys.exit(1 if problems else 0)
PYTHON
}

# --- The sound card: a JACK server of this test alone -----------------------------------------------
start_dummy_jack "lyrevale-user-path-$$" || exit 1

# A desktop's window manager provides the atoms of close requests; here the helper makes them.
exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music"
"$python" "$here/practice_song.py" "$home/Music/practice.wav" 60 || { echo "could not write the song"; exit 1; }

# --- 1. Open the song from the command line ---------------------------------------------------------
start_app practice.wav || exit 1
grab analysing && keep analysing 01_analysing
dismiss_dialogs || fail "the start-up dialogs could not be closed"

shown=1
for _ in $(seq 1 100); do
    grab opened || break
    if "$python" "$here/window_pixels.py" "$grabs/opened.ppm" "$out/02_opened.png" "${lanes[@]}" > "$out/02_opened.txt"; then
        shown=0
        break
    fi
    sleep 0.2
done
cat "$out/02_opened.txt"
[ "$shown" -eq 0 ] || fail "the main window does not show the song (see 02_opened.png)"

# --- 2. The automatic analysis ends ---------------------------------------------------------------
wait_for_log "Song analysis finished." 600 || fail "the automatic analysis did not finish"

filled=1
for _ in $(seq 1 100); do
    grab analysed || break
    if "$python" "$here/window_pixels.py" "$grabs/analysed.ppm" "$out/03_analysed.png" "${analysed_lanes[@]}" \
        > "$out/03_analysed.txt"; then
        filled=0
        break
    fi
    sleep 0.2
done
cat "$out/03_analysed.txt"
[ "$filled" -eq 0 ] || fail "the analysis left the section or chord lane empty (see 03_analysed.png)"

# Every menu, opened from the menu bar, as the program offers it with an analysed song (what is
# greyed out, what is not). A menu is open while its window (named "menu") is on the display; Escape
# closes it. (App.OpensEveryMenuInTurnAndStillOpensOneByItsTitle checks the menu bar itself.)
menu_open() { to_app title menu > /dev/null 2>&1; }
for ((i = 0; i < ${#menus[@]}; i += 2)); do
    name="${menus[i]}"
    xdotool mousemove --window "$window" --sync "${menus[i + 1]}" 12 click 1
    opened=1
    for _ in $(seq 1 300); do
        menu_open && { opened=0; break; }
        sleep 0.1
    done
    import -window root "$out/menu_$name.png"
    [ "$opened" -eq 0 ] || fail "the $name menu did not open"
    press Escape
    for _ in $(seq 1 300); do
        menu_open || break
        sleep 0.1
    done
    menu_open && fail "Escape did not close the $name menu"
    xdotool mousemove --window "$window" "${neutral[@]}"
done

# --- 3. Space plays and pauses ----------------------------------------------------------------------
# A new song starts playing once its audio is in: pause it at the start first.
press Home
if wait_until_playing 3; then
    press space
fi
wait_until_still 30 || fail "the song does not pause"
press Home
grab paused && keep paused 04_paused
press space
if wait_until_playing 60; then
    grab playing && keep playing 05_playing
    region_differs paused playing "$wave_from" 180 "$((wave_to - wave_from))" 290 \
        || fail "the playhead did not move while playing (see 04_paused.png, 05_playing.png)"
else
    fail "Space did not start playback"
fi
press space
wait_until_still 30 || fail "Space did not pause playback"

# --- 4. Speed and pitch from the Tools page --------------------------------------------------------
grab before_tools
click_at "${speed_click[@]}"
click_at "${semitone_up[@]}"
# The controls show their new values once the window has repainted: look until both have changed.
for _ in $(seq 1 60); do
    grab tools && region_differs before_tools tools "${speed_panel[@]}" &&
        region_differs before_tools tools "${pitch_values[@]}" && break
    sleep 0.5
done
keep tools 06_speed_and_pitch
region_differs before_tools tools "${speed_panel[@]}" || fail "the speed slider did not move"
region_differs before_tools tools "${pitch_values[@]}" || fail "the semitones did not change"

# --- 5. A loop dragged on the ruler repeats -------------------------------------------------------
xdotool mousemove --window "$window" --sync "${loop_drag[0]}" "$ruler_y" mousedown 1
for x in $(seq "${loop_drag[0]}" 16 "${loop_drag[1]}") "${loop_drag[1]}"; do
    xdotool mousemove --window "$window" --sync "$x" "$ruler_y"
done
xdotool mouseup 1 mousemove --window "$window" "${neutral[@]}"
# The loop shows once the window has repainted after the release: look until it does.
looped_seen=1
for _ in $(seq 1 60); do
    grab looped && loop_span looped > /dev/null && { looped_seen=0; break; }
    sleep 0.5
done
keep looped 07_loop
[ "$looped_seen" -eq 0 ] || fail "the drag on the ruler made no loop (see 07_loop.png)"

# Played from the loop's start (Home goes there), the playhead reaches the loop's end and comes back
# to its start, and never passes the end.
press Home
press space
reached_end=0
came_back=0
loop_width=$((loop_drag[1] - loop_drag[0]))
for n in $(seq 1 240); do
    grab "loop_$n" || break
    x=$(playhead_x "loop_$n") || continue
    if [ "$x" -gt $((loop_drag[1] + 12)) ]; then
        fail "the playhead passed the loop's end (x $x, see loop_passed.png)"
        keep "loop_$n" loop_passed
        break
    fi
    [ "$x" -ge $((loop_drag[1] - loop_width / 4)) ] && reached_end=1
    if [ "$reached_end" -eq 1 ] && [ "$x" -le $((loop_drag[0] + loop_width / 4)) ]; then
        came_back=1
        keep "loop_$n" 08_loop_repeats
        break
    fi
    sleep 0.25
done
[ "$came_back" -eq 1 ] || fail "the loop did not repeat (reached its end: $reached_end)"
press space
wait_until_still 30 || fail "Space did not pause the loop"

# --- 6. Save and quit --------------------------------------------------------------------------------
song_file="$home/Documents/Lyrevale/Songs/practice.lvsong/practice.song"
for _ in $(seq 1 10); do
    press ctrl+s
    for _ in $(seq 1 20); do
        [ -f "$song_file" ] && break 2
        sleep 0.1
    done
done
if [ ! -f "$song_file" ]; then
    fail "Ctrl+S did not save the song"
    find "$home/Documents" 2> /dev/null
fi
grab_settled saved && keep saved 09_saved
press ctrl+q
wait_for_exit "$pid"
no_markers_left "the first run"

if [ -f "$song_file" ]; then
    cp "$song_file" "$out/saved.song"
    check_song "$song_file" || fail "the saved song is not as the user left it"
fi

# --- 7. Started again, the song reopens as it was --------------------------------------------------
wait_for_a_new_log_second
start_app practice.wav || exit 1
wait_for_log "Loading Song: '$song_file'" 30 || fail "the second run did not open the saved song"
dismiss_dialogs || fail "the dialogs of the second start could not be closed"
xdotool mousemove --window "$window" "${neutral[@]}"
# Speed, pitch and loop look as they did when the song was saved (the song may take a while to
# show them all).
as_saved=1
for _ in $(seq 1 150); do # up to about half a minute on a loaded machine
    grab_settled reopened || break
    if ! region_differs_visibly saved reopened "${speed_panel[@]}" \
        && ! region_differs_visibly saved reopened "${pitch_values[@]}" \
        && [ "$(loop_span saved)" = "$(loop_span reopened)" ]; then
        as_saved=0
        break
    fi
    sleep 0.2
done
keep reopened 10_reopened
[ -n "$readme_png" ] && cp "$out/10_reopened.png" "$readme_png"
if [ "$as_saved" -ne 0 ]; then
    region_differs_visibly saved reopened "${speed_panel[@]}" && fail "the speed is not as it was saved (see 10_reopened.png)"
    region_differs_visibly saved reopened "${pitch_values[@]}" && fail "the pitch is not as it was saved"
    [ "$(loop_span saved)" = "$(loop_span reopened)" ] \
        || fail "the ruler's loop spans x $(loop_span reopened), saved as $(loop_span saved)"
fi
if tr -d '\r' < "$(newest_log)" | grep -E "Analyzing|Song analysis"; then
    fail "the reopened song was analysed again"
fi
press ctrl+q
wait_for_exit "$pid"
no_markers_left "the second run"

[ "$failures" -eq 0 ] || exit 1
echo "opened, analysed, played, changed, looped, saved and reopened the song"
