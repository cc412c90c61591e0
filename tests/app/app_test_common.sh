# Sourced by the tests that start the real program: they run only on a display, each in an empty
# home folder that goes at the end together with every program the test started (listed in
# `pids`). Provides the settings paths, failure counting and the quitting of a started program.

if [ -z "${DISPLAY:-}" ]; then
    echo "no display: skipped"
    exit 77
fi

home=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2> /dev/null; done
    rm -rf "$home"
}
trap cleanup EXIT
unset XDG_CONFIG_HOME

settings_dir="$home/.config/Verdanta/Lyrevale Pro"
settings_file="$settings_dir/Lyrevale.settings.xml"
logs_dir="$settings_dir/logs"
failures=0

# A fresh home folder would show the "What's New" tip at every start, at a moment of its own after
# the window: while it is up it holds the keys and the program drops OSC requests. The tests start
# from settings that hold nothing but the tip's "Don't show again", as a user's do once they have
# ticked it; everything else is still a first start's.
mkdir -p "$settings_dir"
cat > "$settings_file" << 'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="UiState">
    <UiState Tip.project_files_intro.Suppressed="1"/>
  </VALUE>
</PROPERTIES>
XML

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Waits up to 60 s for the program to end by itself, then expects exit status 0.
wait_for_exit() {
    local pid="$1"
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
        fail "the program ($pid) did not quit; the end of its log:"
        tail -15 "$(newest_log)" 2> /dev/null
        kill -KILL "$pid"
    fi
    wait "$pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "the program ($pid) ended with status $status"
}

# True once the program ($pid) has ended or asks whether to save its song's changes.
ended_or_asks_to_save() {
    ! kill -0 "$pid" 2> /dev/null || window_id "Closing document..." > /dev/null
}

# Asks the program to quit as a terminal's Ctrl+C does and waits for a clean exit. A song with
# unsaved changes is asked about first, as closing the window does; a second Ctrl+C while that is
# asked quits without saving.
quit_app() {
    local pid="$1"
    kill -INT "$pid"
    wait_until 60 ended_or_asks_to_save
    kill -0 "$pid" 2> /dev/null && kill -INT "$pid"
    wait_for_exit "$pid"
}

no_markers_left() {
    local markers
    markers=$(find "$settings_dir" -maxdepth 1 -name 'startup-*.txt' | wc -l)
    [ "$markers" -eq 0 ] || fail "$markers startup marker(s) left in the settings folder${1:+ after $1}"
}

# The newest log file of the program.
newest_log() {
    ls -1t "$logs_dir"/*.txt 2> /dev/null | head -n 1
}

# Waits until the clock has left the second in which the newest log file was last written, so that
# the next start's log file, named by the second it is made in, gets a name of its own.
wait_for_a_new_log_second() {
    local newest made
    newest=$(newest_log)
    [ -n "$newest" ] || return 0
    made=$(stat -c %Y "$newest") || return 0
    while [ "$(date +%s)" -le "$made" ]; do
        sleep 0.1
    done
}

# Waits up to the given seconds (30 unless told) for a line of the newest log that holds the text;
# gives up at once when the program ($pid) has ended.
wait_for_log() {
    local text="$1" seconds="${2:-30}"
    for _ in $(seq 1 $((seconds * 10))); do
        local log
        log=$(newest_log)
        if [ -n "$log" ] && tr -d '\r' < "$log" | grep -qF -- "$text"; then
            return 0
        fi
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Asks the running program ($pid) something through the X11 helper ($send).
to_app() {
    "$send" --pid "$pid" "$@"
}

# Closes the windows that can open over the main window at a start (the tip, the audio error, the
# audio settings, the lost-device notice) until none has come back for three seconds.
dismiss_dialogs() {
    local clear_for=0
    for _ in $(seq 1 600); do
        local open_count=0
        for title in "Audio Settings" "Audio device was lost" "Audio Error" "What's New"; do
            to_app title "$title" > /dev/null 2>&1 || continue
            open_count=$((open_count + 1))
            to_app close "$title" > /dev/null 2>&1
            if [ "$title" = "Audio Error" ]; then
                to_app key "$title" Return > /dev/null 2>&1
            else
                to_app key "$title" Escape > /dev/null 2>&1
            fi
        done
        if [ "$open_count" -eq 0 ]; then
            clear_for=$((clear_for + 1))
            [ "$clear_for" -ge 30 ] && return 0
        else
            clear_for=0
        fi
        sleep 0.1
    done
    return 1
}

# Starts a JACK server of the test's own with the dummy backend, named after $1, as the program's
# sound card (log in $out/jackd.log), and stops it when the test ends; `jack_name` is its name.
# JACK keeps at most eight servers on a machine at once: while the other tests' servers fill them, the
# start is tried again until one is free. On a busy machine a server can take a long while to come
# up, so one that is still starting is waited for rather than stopped and started again; each try has
# a name of its own, so that nothing a stopped try left in JACK's shared registry is met again. The
# server gives a client 20 s to answer before it drops it, so that a client the scheduler keeps
# waiting (the program, jack_rec) is not thrown out of the graph.
start_dummy_jack() {
    command -v jackd > /dev/null 2>&1 || { echo "no jackd: the test needs it (scripts/setup installs it)"; return 1; }
    trap 'stop_jack; cleanup' EXIT
    local clashes=0 try
    for try in $(seq 1 100); do
        jack_name="$1-$try"
        jackd --no-realtime -t 20000 -n "$jack_name" -d dummy -r 44100 -p 512 > "$out/jackd.log" 2>&1 &
        jack_pid=$!
        # Up to five minutes for a server that is still running to answer.
        for _ in $(seq 1 60); do
            JACK_DEFAULT_SERVER="$jack_name" timeout 30 jack_wait -s "$jack_name" -w -t 5 > /dev/null 2>&1 && return 0
            kill -0 "$jack_pid" 2> /dev/null || break
        done
        stop_jack
        if ! grep -q "Too many servers already active" "$out/jackd.log"; then
            clashes=$((clashes + 1))
            [ "$clashes" -lt 4 ] || break
        fi
        sleep 3
    done
    echo "the dummy JACK server did not start"
    cat "$out/jackd.log"
    return 1
}

stop_jack() {
    # Asked to terminate, jackd leaves JACK's shared registry; killed, it would stay listed there.
    kill -TERM "$jack_pid" 2> /dev/null
    for _ in $(seq 1 300); do kill -0 "$jack_pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$jack_pid" 2> /dev/null
}

# Chooses the theme the program starts with next ("Lights", …) in its settings file, as a user would
# between two starts.
choose_theme_in_settings() {
    "${LYREVALE_PYTHON:-python3}" - "$settings_file" "$1.theme" << 'PYTHON'
import re, sys
path, theme = sys.argv[1], sys.argv[2]
text = open(path, encoding="utf-8").read()
text, count = re.subn(r'ThemeFilename="[^"]*"', 'ThemeFilename="%s"' % theme, text)
if count == 0:
    text, count = re.subn(r'<AppSettings\b', '<AppSettings ThemeFilename="%s"' % theme, text, count=1)
if count == 0:
    sys.exit("no AppSettings tree in the settings file")
open(path, "w", encoding="utf-8").write(text)
PYTHON
}

# Finds the main window of the started program ($pid) into `window`, waiting up to $1 seconds
# (10 by default). Called again once the start has completed: the window found while the program
# was starting may have been made anew since. A window that goes away while xdotool walks the
# window tree ends that search with an X error, so each search is simply tried again.
find_main_window() {
    local found
    for _ in $(seq 1 $((${1:-10} * 10))); do
        found=$(xdotool search --onlyvisible --pid "$pid" --name '^Lyrevale Pro 5' 2> /dev/null | head -n 1)
        if [ -n "$found" ] && xdotool getwindowgeometry "$found" > /dev/null 2>&1; then
            window="$found"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# The id of the program's ($pid) visible window with exactly this title; waits for a window to come
# or go for $2 seconds (the test's $limit, else 60).
window_id() {
    local id
    for id in $(xdotool search --onlyvisible --pid "$pid" --name "" 2> /dev/null); do
        [ "$(xdotool getwindowname "$id" 2> /dev/null)" = "$1" ] && { echo "$id"; return 0; }
    done
    return 1
}

wait_for_window() {
    for _ in $(seq 1 $((${2:-${limit:-60}} * 10))); do
        window_id "$1" > /dev/null && return 0
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

wait_for_no_window() {
    for _ in $(seq 1 $((${2:-${limit:-60}} * 10))); do
        window_id "$1" > /dev/null || return 0
        sleep 0.1
    done
    return 1
}

# --- Grabbing the main window (the calling script sets to_app, grabs, out, python, here and fail) ---

# Grabs the main window into "$grabs/<name>.ppm", trying again for a few seconds.
grab() {
    for _ in $(seq 1 50); do
        to_app grab "Lyrevale Pro 5" "$grabs/$1.ppm" > /dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "could not grab the main window ($1)"
    return 1
}

# Grabs the main window until two grabs in a row are alike (a drag image fading out, a repaint half
# done), up to a few seconds.
grab_settled() {
    grab "$1" || return 1
    for _ in $(seq 1 20); do
        sleep 0.3
        grab "$1.next" || return 1
        "$python" "$here/grab_pixels.py" compare "$grabs/$1.ppm" "$grabs/$1.next.ppm" 0 0 0 0 > /dev/null || return 0
        mv "$grabs/$1.next.ppm" "$grabs/$1.ppm"
    done
    return 0
}

# The control bar's clock in the main window: bar, beat, tempo, time signature, key.
clock=(505 30 270 68)

# Waits up to the given seconds for the clock to run: it changes, and then changes again. One change
# alone may be a standing song's clock sent back to the start by Home.
wait_until_playing() {
    local seconds="$1" n=0 changes=0 last=clock_from
    grab clock_from || return 1
    for _ in $(seq 1 $((seconds * 4))); do
        sleep 0.25
        n=$((n + 1))
        grab "clock_$n" || return 1
        if region_differs "$last" "clock_$n" "${clock[@]}"; then
            changes=$((changes + 1))
            [ "$changes" -ge 2 ] && return 0
            last="clock_$n"
        fi
    done
    return 1
}

# The control bar's transport button: two bars while the song plays, the play triangle while it stands.
play_button=(62 42 42 28)

transport_stands() {
    grab transport || return 1
    "$python" "$here/grab_pixels.py" playing "$grabs/transport.ppm" "${play_button[@]}" > /dev/null
    [ $? -eq 1 ]
}

# Waits up to the given seconds for the song to stand: the transport button shows the play triangle.
wait_until_still() {
    wait_until "$1" transport_stands
}

# Keeps a grab as "$out/<png name>.png".
keep() {
    "$python" "$here/window_pixels.py" "$grabs/$1.ppm" "$out/$2.png" > /dev/null
}

# True when the region (x y width height) differs between two grabs.
region_differs() {
    "$python" "$here/grab_pixels.py" compare "$grabs/$1.ppm" "$grabs/$2.ppm" "${@:3}" > /dev/null
}

# Runs a check (a command and its arguments) until it succeeds, for at most the given seconds.
wait_until() {
    local seconds="$1"
    shift
    for _ in $(seq 1 $((seconds * 10))); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The same, ending early (false) once the program ($pid) has quit: a check that can only come true
# while it runs fails at once instead of at its time limit.
wait_until_running() {
    local seconds="$1"
    shift
    for _ in $(seq 1 $((seconds * 10))); do
        "$@" && return 0
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Keys go where a user's go: to the main window, which holds the keyboard focus.
press() {
    xdotool windowfocus --sync "$window" > /dev/null 2>&1 || xdotool windowfocus "$window"
    xdotool key --clearmodifiers "$@"
}

# Types keys (key names, "ctrl+o") into a window, one after the other.
keys_to() {
    local title="$1" key
    shift
    for key in "$@"; do
        to_app key "$title" "$key" || { fail "could not type $key into \"$title\""; return 1; }
    done
}

# Types a name made of lower-case letters, digits and dots.
type_name() {
    local title="$1" name="$2" i char
    for ((i = 0; i < ${#name}; i++)); do
        char="${name:i:1}"
        [ "$char" = "." ] && char=period
        keys_to "$title" "$char" || return 1
    done
}

# Clicks at a place of a window (window coordinates).
click_in() {
    local id
    id=$(window_id "$1") || { fail "no \"$1\" window to click in"; return 1; }
    xdotool mousemove --window "$id" --sync "$2" "$3" click 1
}

# The display is the test's own: a window is found by its title alone.
find_window() {
    local found
    found=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n 1)
    [ -n "$found" ] && eval "$2=$found"
}

# Sets one of the program's settings (a key and its value) in its settings file, as between two
# starts.
set_setting() {
    "$python" - "$settings_file" "$1" "$2" << 'PYTHON'
import re, sys
path, key, value = sys.argv[1:4]
text = open(path, encoding="utf-8").read()
text, count = re.subn(key + r'="[^"]*"', f'{key}="{value}"', text)
if count == 0:
    text, count = re.subn(r'<AppSettings\b', f'<AppSettings {key}="{value}"', text, count=1)
if count == 0:
    sys.exit("no AppSettings tree in the settings file")
open(path, "w", encoding="utf-8").write(text)
PYTHON
}

# Waits until a window (by title) is drawn and at rest: two grabs in a row alike, for at most
# "$limit" seconds (60 unless the script sets it). From then on the program takes the window's
# clicks and keys; input sent to a window still coming up can be lost.
settle() {
    local a="$home/settle_a.ppm" b="$home/settle_b.ppm"
    for _ in $(seq 1 $((${limit:-60} * 5))); do
        if to_app grab "$1" "$a" > /dev/null 2>&1; then
            sleep 0.2
            to_app grab "$1" "$b" > /dev/null 2>&1 \
                && ! "$python" "$here/grab_pixels.py" compare "$a" "$b" 0 0 0 0 > /dev/null && return 0
        else
            sleep 0.2
        fi
    done
    return 1
}

# Opens a menu with a click at x y (the script's click_at), waits until it is drawn and types the
# keys into it; a click that opened no menu is made again, up to ten times.
pick_from_menu() {
    local x="$1" y="$2"
    shift 2
    for _ in $(seq 1 10); do
        click_at "$x" "$y"
        if wait_for_window "menu" 10 && settle "menu"; then
            keys_to "menu" "$@"
            return 0
        fi
    done
    return 1
}

# True when the program's newest log holds the text.
log_has() { tr -d '\r' < "$(newest_log)" | grep -qF -- "$1"; }

# Clicks at x y in the main window and parks the pointer where it highlights nothing (the script's
# "neutral" place).
click_at() {
    xdotool mousemove --window "$window" --sync "$1" "$2" click 1 mousemove --window "$window" "${neutral[@]}"
}
