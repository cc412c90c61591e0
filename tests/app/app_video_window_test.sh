#!/usr/bin/env bash
# The video window of the real program, on a display of the test's own, driven as a user would and
# watched through the program's OSC replies (its playhead) and grabs of the window:
# - a generated video (each frame a flat colour that encodes its number, the number also drawn, and
#   a tone) named on the command line becomes a song whose video window opens by itself;
# - while the song plays at 1x and at 0.5x (speed set over OSC) the window shows the frame due at
#   the playhead: each grab is bracketed by two playhead queries and its frame must lie between
#   them, give or take a quarter of a second, and the frames move on;
# - clicks on the scrub bar at a quarter and at three quarters of its length move the song there,
#   and the paused picture is the frame at the new playhead;
# - the window, moved and resized, is saved with the song (Ctrl+S) and comes back at its place and
#   size when the song is opened again, in the "Lights" theme this time.
# Grabs of the window in "Prism" and "Lights" go to <output>/video_window/ to be looked at.
#
#   app_video_window_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/video_window"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python="${LYREVALE_PYTHON:-python3}"

source "$here/app_own_display.sh" "$@"
source "$here/app_test_common.sh"
for tool in ffmpeg oscsend oscdump; do
    command -v "$tool" > /dev/null || { echo "$tool is missing"; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs" "$home/Music"

fps=30
seconds=40
bar_height=86         # the control bar under the picture
tolerance=0.25        # seconds between the frame shown and the playhead around it
video_title="Video - clip.mp4"

# --- The video: frame n is red 8 x (n mod 32), green 8 x (n div 32), blue 128, with n drawn. ------
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
text=""
[ -f "$font" ] && text=",drawtext=fontfile=$font:text='%{frame_num}':x=12:y=12:fontsize=40:fontcolor=white"
ffmpeg -nostdin -y -v error \
    -f lavfi -i "color=c=black:s=640x360:r=$fps:d=$seconds,format=rgb24,geq=r='8*mod(N\,32)':g='8*mod(floor(N/32)\,32)':b=128$text" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
    -c:v libx264 -preset veryfast -crf 1 -g $fps -pix_fmt yuv420p -c:a aac -shortest "$home/Music/clip.mp4" \
    || { echo "could not make the video"; exit 1; }

# --- The sound card: a JACK server of this test alone ---------------------------------------------
start_dummy_jack "lyrevale-video-window-$$" || exit 1

# --- OSC: the program answers on a port of its own to a monitor (as the OSC test sets it up). -----
free_udp_port() {
    "$python" -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" &
pid=$!
pids+=("$pid")
wait_for_log "Startup completed." 180 || { echo "the first start did not complete"; exit 1; }
quit_app "$pid"
wait_for_a_new_log_second

receive_port=$(free_udp_port)
dump_port=$(free_udp_port)
"$python" - "$settings_file" "$receive_port" "$dump_port" << 'PYTHON' || exit 1
import sys
import xml.etree.ElementTree as ET
path, receive_port, dump_port = sys.argv[1], sys.argv[2], sys.argv[3]
tree = ET.parse(path)
root = tree.getroot()
inputs = root.find(".//OscConnectionDefs/OscConnInputs")
outputs = root.find(".//OscConnectionDefs/OscConnOutputs")
if inputs is None or outputs is None or len(inputs) == 0:
    sys.exit("no OSC connections in the settings file")
inputs[0].set("oscConnIsActive", "1")
inputs[0].set("oscConnPort", receive_port)
ET.SubElement(outputs, "OscConnection", {"oscConnIsActive": "1", "oscConnIsInput": "0", "oscConnName": "monitor",
                                         "oscConnIP": "127.0.0.1", "oscConnPort": dump_port, "oscSendLVData": "1",
                                         "uid": "1010"})
tree.write(path, encoding="UTF-8", xml_declaration=True)
PYTHON

oscdump -L "$dump_port" > "$home/oscdump.txt" 2>&1 &
pids+=("$!")

# The playhead as the program answers it now (seconds), or nothing after 10 s without an answer.
playhead() {
    local before
    before=$(grep -c ' /playhead f' "$home/oscdump.txt")
    oscsend 127.0.0.1 "$receive_port" /playhead
    for _ in $(seq 1 100); do
        if [ "$(grep -c ' /playhead f' "$home/oscdump.txt")" -gt "$before" ]; then
            grep ' /playhead f' "$home/oscdump.txt" | tail -n 1 | awk '{ print $NF }'
            return 0
        fi
            sleep 0.05
    done
    return 1
}

grab_video() { to_app grab "$video_title" "$1" > /dev/null 2>&1; }
frame_in() { "$python" "$here/video_frame.py" "$1" "$bar_height"; }

# Grabs the window between two playhead queries: prints "<before> <frame> <after>".
bracketed_frame() {
    local before after frame
    before=$(playhead) || return 1
    grab_video "$grabs/bracket.ppm" || return 1
    after=$(playhead) || return 1
    frame=$(frame_in "$grabs/bracket.ppm") || frame=-1
    echo "$before $frame $after"
}

# True when the frame's time lies between the two playheads, give or take the tolerance.
frame_at_playhead() {
    awk -v b="$1" -v f="$2" -v a="$3" -v fps="$fps" -v tol="$tolerance" \
        'BEGIN { t = f / fps; exit !(f >= 0 && t >= b - tol && t <= a + tol) }'
}

is_playing() {
    local a b
    a=$(playhead) || return 1
    sleep 0.5
    b=$(playhead) || return 1
    awk -v a="$a" -v b="$b" 'BEGIN { exit !(b > a + 0.05) }'
}

# Three bracketed grabs while playing at a speed: each frame at its playhead, the frames moving on.
check_playing_frames() {
    local speed="$1" last=-1 ok=0
    for i in 1 2 3; do
        local reading
        reading=$(bracketed_frame) || { fail "$speed: no playhead or grab"; return; }
        set -- $reading
        echo "$speed: playhead $1 .. $3, frame $2 ($(awk -v f="$2" -v fps="$fps" 'BEGIN { printf "%.3f s", f / fps }'))"
        if frame_at_playhead "$1" "$2" "$3"; then
            ok=$((ok + 1))
        else
            cp "$grabs/bracket.ppm" "$grabs/wrong_${speed}_$i.ppm"
            "$python" "$here/window_pixels.py" "$grabs/bracket.ppm" "$out/wrong_frame_${speed}_$i.png" > /dev/null
        fi
        [ "$2" -gt "$last" ] || fail "$speed: the picture did not move on (frame $2 after $last)"
        last="$2"
        sleep 1
    done
    # One reading may fall on a loaded machine's stall; most must be right.
    [ "$ok" -ge 2 ] || fail "$speed: the window did not show the frame at the playhead ($ok of 3)"
}

start_app() {
    (cd "$home/Music" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" "$@") &
    pid=$!
    pids+=("$pid")
}

# The video window's X id (the display is the test's own: only this program has windows on it).
video_window_id() {
    xdotool search --onlyvisible --name "^$video_title" 2> /dev/null | head -n 1
}

# The size of a grab: "<width> <height>".
grab_size() {
    head -c 64 "$1" | tr '\n' ' ' | awk '{ print $2, $3 }'
}

# --- First run: the video becomes a song and its window opens. ------------------------------------
start_app clip.mp4
wait_for_log "...completed Midi and OSC initialization" 120 || fail "the OSC connections were not set up"
dismiss_dialogs || fail "the start-up dialogs could not be closed"
wait_until 180 grab_video "$grabs/first.ppm" || { fail "the video window did not open"; exit 1; }
window=$(video_window_id)
[ -n "$window" ] || { fail "the video window is not visible"; exit 1; }

# A new song plays by itself once its audio is in; Space in the main window starts it otherwise.
if ! wait_until 10 is_playing; then
    to_app key "Lyrevale Pro" space > /dev/null 2>&1
    wait_until 30 is_playing || fail "the song does not play"
fi
# Each speed is checked from a time of its own, well inside the song (its frame numbers go up to 1023).
oscsend 127.0.0.1 "$receive_port" /playhead f 2.0
sleep 0.5
check_playing_frames 1x
grab_video "$grabs/playing_Prism.ppm" && "$python" "$here/window_pixels.py" "$grabs/playing_Prism.ppm" "$out/playing_Prism.png" > /dev/null

oscsend 127.0.0.1 "$receive_port" /speed f 0.5
speed_is_half() {
    oscsend 127.0.0.1 "$receive_port" /speed
    sleep 0.2
    grep -q ' /speed f 0.5' "$home/oscdump.txt"
}
wait_until 20 speed_is_half || fail "the speed did not become 0.5"
oscsend 127.0.0.1 "$receive_port" /playhead f 12.0
sleep 1
check_playing_frames 0.5x

# --- Seeking with the scrub bar: a click a quarter and three quarters along it. --------------------
to_app key "Lyrevale Pro" space > /dev/null 2>&1
is_paused() { ! is_playing; }
wait_until 30 is_paused || fail "Space did not pause the song"
window=$(video_window_id)
grab_video "$grabs/before_seek.ppm"
read -r win_width win_height < <(grab_size "$grabs/before_seek.ppm")
echo "video window $window, ${win_width}x$win_height"
bar_y=$((win_height - bar_height + 8 + 24)) # below the loop lane of the scrub bar
track_from=16
track_to=$((win_width - 8 - 90 - 8))
for quarter in 1 3; do
    x=$((track_from + (track_to - track_from) * quarter / 4))
    expected=$(awk -v q="$quarter" -v s="$seconds" 'BEGIN { print s * q / 4 }')
    moved_there() {
        local p
        p=$(playhead) || return 1
        awk -v p="$p" -v e="$expected" 'BEGIN { exit !(p > e - 2.5 && p < e + 2.5) }'
    }
    # On a busy machine a click made right after the raise has been seen to move nothing (the
    # raise takes its own time through the X server). A click that moved nothing is made again;
    # a second click where one landed seeks to the same place.
    clicked_there() {
        for _ in 1 2 3; do
            xdotool windowraise "$window" 2> /dev/null
            xdotool mousemove --window "$window" --sync "$x" "$bar_y" click 1
            wait_until 10 moved_there && return 0
        done
        return 1
    }
    if clicked_there; then
        shown_frame() {
            local reading
            reading=$(bracketed_frame) || return 1
            set -- $reading
            echo "seek to $expected s: playhead $1 .. $3, frame $2"
            frame_at_playhead "$1" "$2" "$3"
        }
        wait_until 20 shown_frame || fail "after the seek to $expected s the window does not show the frame at the playhead"
    else
        fail "a click $quarter/4 along the scrub bar did not move the song near $expected s (playhead $(playhead))"
    fi
done
grab_video "$grabs/seek_Prism.ppm" && "$python" "$here/window_pixels.py" "$grabs/seek_Prism.ppm" "$out/paused_Prism.png" > /dev/null

# --- The window's place and size are saved with the song. -----------------------------------------
xdotool windowsize --sync "$window" 820 560 2> /dev/null
xdotool windowmove --sync "$window" 90 70 2> /dev/null
sleep 1
read -r moved_x moved_y _ _ < <(xdotool getwindowgeometry "$window" | awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] } /Geometry/ { split($2, s, "x"); print x, y, s[1], s[2] }')
grab_video "$grabs/moved.ppm"
read -r moved_w moved_h < <(grab_size "$grabs/moved.ppm")
[ "$moved_w" = 820 ] && [ "$moved_h" = 560 ] || fail "the video window was not resized (${moved_w}x$moved_h)"
echo "video window moved to $moved_x,$moved_y, ${moved_w}x$moved_h"
to_app key "Lyrevale Pro" ctrl+s > /dev/null 2>&1
song_file=""
find_song() {
    song_file=$(find "$home/Documents" -name 'clip.song' 2> /dev/null | head -n 1)
    [ -n "$song_file" ] && grep -q 'videoWindowState=' "$song_file"
}
wait_until 120 find_song || fail "Ctrl+S saved no song with the video window's state"
quit_app "$pid"
[ -n "$song_file" ] && cp "$song_file" "$out/saved.song"
grep -q 'videoWindowState=' "$settings_file" || fail "the settings keep no video window state"

# --- Second run, in Lights: the song opens with its video window where it was. --------------------
sleep 1
choose_theme_in_settings Lights
if [ -n "$song_file" ]; then
    start_app "$song_file"
    dismiss_dialogs || fail "the start-up dialogs could not be closed"
    if wait_until 180 grab_video "$grabs/restored.ppm"; then
        window=$(video_window_id)
        read -r x y _ _ < <(xdotool getwindowgeometry "$window" | awk '/Position/ { split($2, p, ","); x = p[1]; y = p[2] } /Geometry/ { split($2, s, "x"); print x, y, s[1], s[2] }')
        read -r w h < <(grab_size "$grabs/restored.ppm")
        echo "video window restored at $x,$y, ${w}x$h"
        [ "$w" = "$moved_w" ] && [ "$h" = "$moved_h" ] || fail "the video window came back ${w}x$h, not ${moved_w}x$moved_h"
        [ "$x" = "$moved_x" ] && [ "$y" = "$moved_y" ] || fail "the video window came back at $x,$y, not $moved_x,$moved_y"
        is_playing && to_app key "Lyrevale Pro" space > /dev/null 2>&1
        settled() { grab_video "$grabs/lights.ppm" && frame_in "$grabs/lights.ppm" > /dev/null; }
        wait_until 30 settled || fail "Lights: the restored window shows no frame"
        "$python" "$here/window_pixels.py" "$grabs/lights.ppm" "$out/restored_Lights.png" > /dev/null
    else
        fail "the saved song did not open its video window again"
    fi
    quit_app "$pid"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the video window follows the song at 1x and 0.5x, seeks from its scrub bar and comes back where it was"
