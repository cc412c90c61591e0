#!/usr/bin/env bash
# The song's exports from the File menu and the Pitches page of the real program, driven with xdotool
# on a display of the test's own with a dummy JACK server as the sound card:
#
#   1. a song to practise on is opened from the command line and analysed ("Song analysis
#      finished."); F4 shows its song sheet (the PDF takes the sheet's layout);
#   2. File > Export Song > "Export Song Sheet as pdf...", "Export Song as Text..." and "Export Song
#      as MusicXml..." (after its tip) each open their dialog, whose "Ok" ("Export") writes the proposed
#      file into the program's folder in Documents;
#   3. each file is opened by its real reader: pdfinfo and pdftotext the PDF, xmllint and MuseScore
#      (when installed) the MusicXML score, here a chord chart whose page is drawn into
#      <output>/song_exports/chart-1.png to be looked at, and the text chart is read as UTF-8 lines
#      ending CR LF; each names the song's chords;
#   4. a MIDI file of a melody over a bass line, opened from File > "Open audio/video file...",
#      becomes a note group of the song; the MusicXML score exported again over the first ("File
#      already exists", "Overwrite") holds its notes as a pitched part, drawn into score-1.png;
#   5. the Pitches page's MIDI export panel, with the meta data and the chords as markers and as the
#      "Ref Chords" track chosen in "Meta Options...", saves the MIDI file ("Save MIDI"), which mido
#      and MuseScore read;
#   6. the text chart exported again onto its file asks "File already exists", and "Cancel" leaves
#      it as it was.
#
# Another export is one more line in the table `exports` and, when its file needs one, its reader in
# `check_file`. Screenshots of the dialogs go to <output>/song_exports/.
#
#   app_song_exports_test.sh <LyrevalePro> <x11_send> [output folder]
set -u
app="$(realpath "$1")"
send="$(realpath "$2")"
out="${3:-.}/song_exports"
python="${LYREVALE_PYTHON:-python3}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

source "$here/app_own_display.sh" "$@"

source "$here/app_test_common.sh"
rm -rf "$out"
mkdir -p "$out"
grabs="$home/grabs"
mkdir -p "$grabs"
limit=60
exports_dir="$home/Documents/Lyrevale"
# The chords of the practice song (practice_song.py), as the chart names them.
song_chords=(C F G Am)

# The main viewer's area in the window (x, y, width, height; negative counts from the far edge).
sheet_area=(20 200 -300 -420)

# The bottom panel's Pitches tab, and on its page the MIDI export panel's top left corner with its
# controls (x, y from that corner): "Meta Options..." and "Save MIDI".
# In the "MIDI Meta Export" dialog (x, y in the window): "Chords (as Markers)" and "Chords (as Midi
# Notes)".
pitches_tab=(326 498)
midi_panel=(269 519)
meta_options=(59 124)
save_midi=(58 173)
chord_markers=(80 171)
chord_notes=(80 196)

# The share of white in the sheet area of a grab: the lead sheet is a mostly white page.
white_share() {
    "$python" - "$grabs/$1.ppm" "${sheet_area[@]}" << 'PYTHON'
import os, sys
sys.path.insert(0, os.environ["HERE"])
from window_pixels import read_ppm
width, height, pixels = read_ppm(sys.argv[1])
x, y, w, h = (int(v) for v in sys.argv[2:6])
x = width + x if x < 0 else x
y = height + y if y < 0 else y
w = width - x + w if w <= 0 else w
h = height - y + h if h <= 0 else h
white = 0
for row in range(y, y + h):
    for col in range(x, x + w):
        i = (row * width + col) * 3
        if pixels[i] > 245 and pixels[i + 1] > 245 and pixels[i + 2] > 245:
            white += 1
print(1 if white > 0.5 * w * h else 0)
PYTHON
}

wait_for_sheet() {
    for _ in $(seq 1 150); do
        grab sheet || return 1
        [ "$(HERE="$here" white_share sheet)" = 1 ] && return 0
        sleep 0.2
    done
    return 1
}

# The ids of the program's open menus (each a window titled "menu"), the newest last.
menu_ids() {
    xdotool search --onlyvisible --pid "$pid" --name '^menu$' 2> /dev/null | sort -n
}

# Opens File > Export Song with a click on the menu's title and the keys, as a user may, and picks the
# submenu's item at the given place (0 the first), until the window the item opens is there. The
# keys after Right go to the submenu's own window, the newest menu.
export_song_menu() {
    local place="$1" opens="$2" submenu keys=()
    for _ in $(seq 1 "$place"); do keys+=(Down); done
    keys+=(Return)
    for _ in 1 2 3; do
        xdotool mousemove --window "$window" --sync 26 12 click 1
        if wait_for_window "menu" 10 && settle "menu"; then
            keys_to "menu" Up Up Up Right
            submenu=""
            for _ in $(seq 1 100); do
                [ "$(menu_ids | wc -l)" -ge 2 ] && { submenu=$(menu_ids | tail -n 1); break; }
                sleep 0.1
            done
            if [ -n "$submenu" ]; then
                sleep_until_drawn "$submenu"
                for key in "${keys[@]}"; do xdotool key --window "$submenu" "$key"; done
                wait_for_window "$opens" 20 && settle "$opens" && return 0
            fi
        fi
        for id in $(menu_ids | sort -rn); do xdotool key --window "$id" Escape 2> /dev/null; done
        wait_for_no_window "menu" 10
    done
    fail "File > Export Song did not open \"$opens\""
    return 1
}

# Waits until a window's picture is at rest (two grabs alike), by id.
sleep_until_drawn() {
    local a="ppm:$home/drawn_a.ppm" b="ppm:$home/drawn_b.ppm"
    command -v import > /dev/null 2>&1 || return 0
    for _ in $(seq 1 50); do
        import -window "$1" "$a" 2> /dev/null
        sleep 0.2
        import -window "$1" "$b" 2> /dev/null
        cmp -s "${a#ppm:}" "${b#ppm:}" && return 0
    done
}

# Clicks the first of the two buttons at a dialog's bottom right (each 120 x 26, 10 pixels from each
# other and from the edges, inside the window's 1-pixel border) until the dialog has gone.
click_ok() {
    local title="$1" id WIDTH HEIGHT
    id=$(window_id "$title") || { fail "no \"$title\" dialog"; return 1; }
    eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
    for _ in 1 2 3; do
        xdotool mousemove --window "$id" --sync $((WIDTH - 1 - 10 - 120 - 10 - 60)) $((HEIGHT - 1 - 10 - 13)) click 1
        wait_for_no_window "$title" 10 && return 0
    done
    fail "the first button did not close \"$title\""
    return 1
}

# Waits for a file to be there and to keep its size for a moment (the writer has finished).
wait_for_file() {
    local file="$1" last=-1 size
    for _ in $(seq 1 600); do
        if [ -s "$file" ]; then
            size=$(stat -c %s "$file")
            [ "$size" = "$last" ] && return 0
            last="$size"
        fi
        sleep 0.1
    done
    return 1
}

# True when a text names each of the song's chords as a word of its own.
names_chords() {
    local chord
    for chord in "${song_chords[@]}"; do
        tr -d '\r' < "$1" | grep -qw -- "$chord" || { echo "no chord $chord in $1"; return 1; }
    done
}

# Has MuseScore (when installed) convert a file into <output>/<name> (a PNG as <name>-1.png, one a page).
musescore() {
    local file="$1" name="$2" made="$out/$2"
    if ! command -v mscore3 > /dev/null 2>&1; then
        echo "mscore3 is not installed: $file is not converted"
        return
    fi
    mkdir -p "$home/mscore/config" "$home/mscore/data" "$home/mscore/cache" "$home/mscore/runtime"
    chmod 700 "$home/mscore/runtime"
    env HOME="$home/mscore" XDG_CONFIG_HOME="$home/mscore/config" XDG_DATA_HOME="$home/mscore/data" \
        XDG_CACHE_HOME="$home/mscore/cache" XDG_RUNTIME_DIR="$home/mscore/runtime" \
        QT_QPA_PLATFORM=offscreen timeout 300 mscore3 -o "$out/$name" "$file" > "$out/mscore_$name.log" 2>&1 \
        || fail "MuseScore cannot convert $file (see mscore_$name.log)"
    [ "${name##*.}" = png ] && made="$out/${name%.*}-1.png"
    [ -s "$made" ] || fail "MuseScore wrote no $made"
}

# Opens a written file with its real reader.
check_file() {
    local file="$1"
    case "$file" in
        *.pdf)
            pdfinfo "$file" > "$out/pdfinfo.txt" 2>&1 || { fail "pdfinfo cannot read $file"; return; }
            grep -q '^Pages: *[1-9]' "$out/pdfinfo.txt" || fail "the PDF has no pages"
            pdftotext "$file" "$out/sheet.txt" 2> "$out/pdftotext.log" || { fail "pdftotext cannot read $file"; return; }
            grep -qi "practice" "$out/sheet.txt" || fail "the PDF's text does not name the song (see sheet.txt)"
            names_chords "$out/sheet.txt" || fail "the PDF's text does not name the song's chords (see sheet.txt)"
            ;;
        *.musicxml)
            xmllint --noout "$file" 2> "$out/xmllint.log" || fail "xmllint refuses $file (see xmllint.log)"
            grep -q "<score-partwise" "$file" || fail "the MusicXML file is no partwise score"
            "$python" "$here/song_midi.py" score "$file" "$score_notes" "${song_chords[@]}" > "$out/$score_name.txt" 2>&1 \
                || fail "the $score_name lacks the chords or the imported notes (see $score_name.txt)"
            musescore "$file" "$score_name.pdf"
            musescore "$file" "$score_name.png"
            ;;
        *.mid)
            "$python" "$here/song_midi.py" check "$file" "${song_chords[@]}" \
                > "$out/midi_file.txt" 2>&1 || fail "mido does not find the song in $file (see midi_file.txt)"
            musescore "$file" midi.pdf
            ;;
        *.txt)
            "$python" - "$file" << 'PYTHON' || fail "the text chart is not UTF-8 lines ending CR LF"
import sys
data = open(sys.argv[1], "rb").read()
text = data.decode("utf-8")
lines = data.split(b"\r\n")
assert len(lines) > 3 and all(b"\n" not in line and b"\r" not in line for line in lines), lines
PYTHON
            names_chords "$file" || fail "the text chart does not name the song's chords"
            ;;
    esac
}

# Types a text (capitals, slashes) into a window, as the keyboard would.
type_text() {
    local id
    id=$(window_id "$1") || return 1
    xdotool windowfocus --sync "$id" > /dev/null 2>&1 || xdotool windowfocus "$id"
    xdotool type --delay 30 -- "$2"
}

# Chooses a file by its full path in the program's file chooser: a click into its "file:" box (63
# pixels above its bottom edge), the path typed there over whatever it held, then Return, which
# takes the chooser to the file's folder with its name in the box, and Return again to choose it.
choose_file() {
    local title="$1" path="$2" id WIDTH HEIGHT
    wait_for_window "$title" 20 && settle "$title" || { fail "no \"$title\" chooser"; return 1; }
    for _ in 1 2 3 4 5; do
        id=$(window_id "$title") || return 0
        eval "$(xdotool getwindowgeometry --shell "$id" | grep -E '^(WIDTH|HEIGHT)=')"
        xdotool mousemove --window "$id" --sync $((WIDTH / 2)) $((HEIGHT - 63)) click 1
        keys_to "$title" ctrl+a && type_text "$title" "$path" && keys_to "$title" Return
        to_app key "$title" Return > /dev/null 2>&1
        wait_for_no_window "$title" 10 && return 0
    done
    fail "$path could not be chosen in \"$title\""
    return 1
}

# Opens the File menu with a click on its title and picks its first item, "Open audio/video
# file...", until its chooser is there.
open_file_menu() {
    local title="Select an audio or video file..."
    for _ in 1 2 3; do
        xdotool mousemove --window "$window" --sync 26 12 click 1
        if wait_for_window "menu" 10 && settle "menu"; then
            keys_to "menu" Down Return
            wait_for_window "$title" 20 && return 0
        fi
        window_id "menu" > /dev/null && keys_to "menu" Escape
        wait_for_no_window "menu" 10
    done
    fail "File > Open audio/video file... did not open its chooser"
    return 1
}

start_app() {
    (cd "$home/Music" && exec env HOME="$home" JACK_DEFAULT_SERVER="$jack_name" "$app" "$@") &
    pid=$!
    pids+=("$pid")
    find_main_window 120 || { fail "no main window appeared"; return 1; }
    if ! wait_for_log "Audio file finished loading" 180 || ! wait_for_log "Startup completed." 180; then
        fail "the song's audio did not load"
        return 1
    fi
    find_main_window || { fail "the main window is gone after the start"; return 1; }
    dismiss_dialogs || fail "the start-up dialogs could not be closed"
}

# --- The sound card: a JACK server of this test alone -----------------------------------------------
start_dummy_jack "lyrevale-song-exports-$$" || exit 1

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Music"
"$python" "$here/practice_song.py" "$home/Music/practice.wav" 40 || { echo "could not write the song"; exit 1; }
"$python" "$here/song_midi.py" write "$home/Music/melody.mid" || { echo "could not write the MIDI file"; exit 1; }

start_app practice.wav || exit 1
wait_for_log "Song analysis finished." 600 || { fail "the automatic analysis did not finish"; exit 1; }
press F4
wait_for_sheet || fail "F4 did not show the song sheet"

# The exports: the submenu's place, the dialog's title, the file written, a window that comes
# before the dialog (empty for none), and whether the file is there already and is replaced
# ("Overwrite" at "File already exists").
exports=(
    "0|Song Sheet to Pdf|practice.pdf||"
    "1|Export Song as Text|practice.txt||"
    "2|Export Song as MusicXML|practice.musicxml|Tip|"
)
export_from_menu() {
    local place title name before replaces file old_sum
    IFS='|' read -r place title name before replaces <<< "$1"
    file="$exports_dir/$name"
    old_sum=$(sha256sum < "$file" 2> /dev/null)
    if [ -n "$before" ]; then
        export_song_menu "$place" "$before" || return
        to_app grab "$before" "$grabs/before.ppm" > /dev/null 2>&1 && "$python" "$here/window_pixels.py" "$grabs/before.ppm" "$out/$before.png" > /dev/null
        to_app close "$before" > /dev/null 2>&1
        wait_for_window "$title" 20 && settle "$title" || { fail "\"$title\" did not follow \"$before\""; return; }
    else
        export_song_menu "$place" "$title" || return
    fi
    to_app grab "$title" "$grabs/dialog.ppm" > /dev/null 2>&1 && "$python" "$here/window_pixels.py" "$grabs/dialog.ppm" "$out/$title.png" > /dev/null
    click_ok "$title" || return
    if [ -n "$replaces" ]; then
        if wait_for_window "File already exists" 20 && settle "File already exists"; then
            for _ in $(seq 1 "$limit"); do
                window_id "File already exists" > /dev/null || break
                to_app key "File already exists" Return > /dev/null 2>&1
                wait_for_no_window "File already exists" 1 && break
            done
        else
            fail "\"$title\" onto the existing $name did not ask \"File already exists\""
        fi
        for _ in $(seq 1 600); do
            [ "$(sha256sum < "$file" 2> /dev/null)" != "$old_sum" ] && break
            sleep 0.1
        done
    fi
    if wait_for_file "$file" && [ "$(sha256sum < "$file")" != "$old_sum" ]; then
        check_file "$file"
    else
        fail "\"$title\" wrote no new $file"
        ls -la "$exports_dir" 2> /dev/null
    fi
    for message in "Export Error" "Failed to write to PDF" "File already exists"; do
        window_id "$message" > /dev/null && fail "\"$message\" after \"$title\""
    done
}

# Without a note group the MusicXML score is a chord chart (drawn into chart-1.png).
score_name=chart
score_notes=-
for entry in "${exports[@]}"; do
    export_from_menu "$entry"
done

# The melody and bass, opened while the song is open, become a note group of the song, and the
# MusicXML score exported again holds them as a pitched part (drawn into score-1.png).
if open_file_menu && choose_file "Select an audio or video file..." "$home/Music/melody.mid"; then
    wait_for_log "as the note group" 60 || fail "the MIDI file did not become a note group"
fi
score_name=score
score_notes="$home/Music/melody.mid"
export_from_menu "2|Export Song as MusicXML|practice.musicxml|Tip|replaces"

# The MIDI file from the Pitches page's MIDI export panel, with the song's meta data ("Add Meta
# Data:" is on from the start) and the chords as markers and as the "Ref Chords" track chosen in
# "Meta Options...". The imported group stays out ("Add Midi Track:" off): a group opened from a MIDI
# file is not exported again.
click_panel() {
    xdotool mousemove --window "$window" --sync $((midi_panel[0] + $1)) $((midi_panel[1] + $2)) click 1
}
midi_file="$exports_dir/practice.mid"
xdotool mousemove --window "$window" --sync "${pitches_tab[@]}" click 1
for _ in 1 2 3; do
    click_panel "${meta_options[@]}"
    wait_for_window "MIDI Meta Export" 10 && settle "MIDI Meta Export" && break
done
if id=$(window_id "MIDI Meta Export"); then
    xdotool mousemove --window "$id" --sync "${chord_markers[@]}" click 1
    xdotool mousemove --window "$id" --sync "${chord_notes[@]}" click 1
    to_app grab "MIDI Meta Export" "$grabs/meta.ppm" > /dev/null 2>&1 && "$python" "$here/window_pixels.py" "$grabs/meta.ppm" "$out/MIDI Meta Export.png" > /dev/null
    click_ok "MIDI Meta Export"
    for _ in 1 2 3; do
        click_panel "${save_midi[@]}"
        wait_for_window "Select file to save midi to" 10 && break
    done
    if choose_file "Select file to save midi to" "$midi_file"; then
        if wait_for_file "$midi_file"; then
            check_file "$midi_file"
        else
            fail "\"Save MIDI\" wrote no $midi_file"
        fi
    fi
    window_id "Midi Export Failed" > /dev/null && fail "\"Midi Export Failed\" after \"Save MIDI\""
else
    fail "\"Meta Options...\" did not open \"MIDI Meta Export\""
fi

# Again onto the chart, which the user has edited meanwhile: "File already exists" asks first, and
# "Cancel" (Escape, its last button) leaves the user's file as it was.
chart="$exports_dir/practice.txt"
if [ -s "$chart" ] && printf 'my own chart\r\n' > "$chart" && export_song_menu 1 "Export Song as Text" \
    && click_ok "Export Song as Text"; then
    before_sum=$(sha256sum < "$chart")
    if wait_for_window "File already exists" 20 && settle "File already exists"; then
        for _ in $(seq 1 "$limit"); do
            window_id "File already exists" > /dev/null || break
            to_app key "File already exists" Escape > /dev/null 2>&1
            wait_for_no_window "File already exists" 1 && break
        done
        window_id "File already exists" > /dev/null && fail "\"File already exists\" did not close on Escape"
        [ "$(sha256sum < "$chart")" = "$before_sum" ] && echo "Cancel at \"File already exists\" kept the chart" \
            || fail "the chart changed although the overwrite was cancelled"
    else
        fail "exporting onto the existing chart did not ask \"File already exists\""
    fi
fi

quit_app "$pid"
[ "$failures" -eq 0 ] || exit 1
echo "the File menu exported the PDF, the text chart and the MusicXML score, and the Pitches page the MIDI file, each read by its reader"
