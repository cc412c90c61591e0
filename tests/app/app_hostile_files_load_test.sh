#!/usr/bin/env bash
# Opens files made to freeze the program or to take all its memory, each named on the command line
# as a user opens it, in an empty home folder and with the program's address space limited to 1 GiB
# (ulimit -v): a song whose chord label is 100,000 characters long, a label-colour scheme file of
# 80,000 labels, a song whose audio is a FIFO (refused: only regular files are opened as audio), a
# FLAC file cut short whose header claims 500 million frames (opens at its real length with a notice,
# its peak resident size under 1 GiB where it once took 5 GB), and a song whose bar times are no
# numbers (refused). Each opens, or is refused with its message, and the program then answers
# SIGTERM with its ordinary shut-down (a message thread that froze would not).
# How long each took from the start of the program, and how long the same start with a plain song
# took, are printed; on an idle machine the crafted files take as long as the plain one (about a
# second). The check itself is that the state comes at all: the limit is generous, so that the test
# holds on a loaded machine, where the freezes it guards against lasted minutes or for good.
set -u
app="$1"
send="$2"

source "$(dirname "${BASH_SOURCE[0]}")/app_test_common.sh"

limit=120 # seconds from the start of the program until the file is open, start-up included
memory_kb=1048576 # the address space each start may take

wait_for_window() {
    for _ in $(seq 1 $((limit * 10))); do
        to_app title "$1" > /dev/null 2>&1 && return 0
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

# --- The crafted files ------------------------------------------------------------------------------
mkdir -p "$home/Music" "$home/Songs/long.lvsong" "$home/Songs/fifo.lvsong" "$home/Songs/nan.lvsong"
sox -n -r 44100 -c 2 -b 16 "$home/Music/tone.wav" synth 2 sine 440 > /dev/null 2>&1 \
    || { echo "sox could not write the test audio"; exit 1; }

song_with() {
    printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
        "<SongData songName=\"$1\" audioFilename=\"$2\">$3</SongData>"
}
label=$(python3 -c 'print("C" * 100000)')
song_with long "$home/Music/tone.wav" \
    "<Tonal><Chords><Marker startTime=\"0\" endTime=\"1\" markerText=\"$label\"/><Marker startTime=\"1\" endTime=\"2\" markerText=\"G$label\"/></Chords></Tonal>" \
    > "$home/Songs/long.lvsong/long.song"
mkfifo "$home/Music/pipe.wav"
song_with fifo "$home/Music/pipe.wav" "" > "$home/Songs/fifo.lvsong/fifo.song"
song_with nan "$home/Music/tone.wav" \
    '<Beats><BeatTimings><BarBeat time="0" bar="0"/><BarBeat time="nan" bar="1"/></BeatTimings></Beats>' \
    > "$home/Songs/nan.lvsong/nan.song"

python3 - "$home/Music/labels.mset" << 'EOF'
import sys
labels = "".join('<Label name="Chord%05d" color="FF%06X"/>' % (i, i) for i in range(80000))
with open(sys.argv[1], "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<MarkerLabelSets version="5"><TimeSigLabelSet/>'
            '<SectionLabelSet/><ChordLabelSet>' + labels + '</ChordLabelSet><NoteLabelSet/></MarkerLabelSets>\n')
EOF

# Ten seconds of noise as FLAC, its header's frame count set to 500 million, cut to 200 KB.
sox -n -r 44100 -c 2 -b 16 "$home/Music/noise.flac" synth 10 whitenoise vol 0.5 > /dev/null 2>&1 \
    || { echo "sox could not write the FLAC file"; exit 1; }
python3 - "$home/Music/noise.flac" "$home/Music/claims.flac" << 'EOF'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
assert data[:4] == b"fLaC"
frames = 500_000_000
info = 8
data[info + 13] = (data[info + 13] & 0xF0) | ((frames >> 32) & 0x0F)
data[info + 14:info + 18] = (frames & 0xFFFFFFFF).to_bytes(4, "big")
open(sys.argv[2], "wb").write(bytes(data[:200_000]))
EOF

# --- Each file opened by a fresh start --------------------------------------------------------------
# open_case <what> <file> <log line | window:title>: starts the program with the file and waits for
# the line in its log, or the window, that says the file was opened or refused.
open_case() {
    local what="$1" file="$2" expected="$3"
    rm -rf "$logs_dir"
    started=$(date +%s.%N)
    # The limit is on address space: glibc reserves 64 MB of it for every malloc arena, and a busy
    # machine makes the program's threads take one arena after another (on 8 cores up to 64), so
    # without a cap on arenas the reservations alone pass 1 GiB and a thread cannot start.
    (ulimit -v "$memory_kb" && exec env HOME="$home" MALLOC_ARENA_MAX=2 "$app" "$file") > /dev/null 2>&1 &
    pid=$!
    pids+=("$pid")

    local opened=0
    if [ "${expected#window:}" != "$expected" ]; then
        wait_for_window "${expected#window:}" && opened=1
    else
        wait_for_log "$expected" "$limit" && opened=1
    fi
    if [ "$opened" -eq 0 ]; then
        fail "$what: not open after $limit s (\"$expected\")"
        kill -0 "$pid" 2> /dev/null || fail "$what: the program ended"
        tail -20 "$(newest_log)" 2> /dev/null
        kill -KILL "$pid" 2> /dev/null
        return 1
    fi
    awk -v what="$what" -v state="${expected#window:}" -v from="$started" -v to="$(date +%s.%N)" \
        'BEGIN { printf "%s: \"%s\" %.1f s after the start\n", what, state, to - from }'
    return 0
}

# Ends the program with SIGTERM, which it must handle on its message thread through its shut-down.
term_case() {
    local what="$1"
    kill -TERM "$pid"
    wait_for_exit "$pid"
    tr -d '\r' < "$(newest_log)" | grep -qF "Shutting down..." || fail "$what: SIGTERM did not go through the shut-down"
    no_markers_left "$what"
}

# The peer: the same start with a plain song of the same audio.
mkdir -p "$home/Songs/plain.lvsong"
song_with plain "$home/Music/tone.wav" "" > "$home/Songs/plain.lvsong/plain.song"
if open_case "a plain song" "$home/Songs/plain.lvsong/plain.song" "Audio file finished loading"; then
    wait_for_log "Startup completed." "$limit" || fail "the plain song: the start did not complete"
    term_case "the plain song"
fi

if open_case "a song with a 100,000-character chord label" "$home/Songs/long.lvsong/long.song" \
    "Audio file finished loading"; then
    wait_for_log "Startup completed." "$limit" || fail "the long-label song: the start did not complete"
    term_case "the long-label song"
fi

if open_case "a scheme file of 80,000 labels" "$home/Music/labels.mset" "Imported label-color schemes: '"; then
    wait_for_log "Startup completed." "$limit" || fail "the large scheme file: the start did not complete"
    term_case "the large scheme file"
fi

if open_case "a song whose audio is a FIFO" "$home/Songs/fifo.lvsong/fifo.song" "window:Unable to load Audio file"; then
    term_case "the FIFO song"
fi

if open_case "a song with a bar at NaN" "$home/Songs/nan.lvsong/nan.song" "window:Failed to open file"; then
    term_case "the NaN song"
fi

if open_case "a FLAC file claiming 500 million frames" "$home/Music/claims.flac" "Audio file finished loading"; then
    wait_for_log "its header claims; it opens at its real length." "$limit" \
        || fail "the short FLAC file: no word of its real length"
    wait_for_window "Audio file shorter than it claims" || fail "the short FLAC file: no notice"
    peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    [ -n "$peak_kb" ] && [ "$peak_kb" -lt 1048576 ] || fail "the short FLAC file: a peak of ${peak_kb:-?} kB"
    term_case "the short FLAC file"
fi

[ "$failures" -eq 0 ] || exit 1
echo "crafted files opened or refused in time, the short FLAC within 1 GB, SIGTERM shut the program down"
