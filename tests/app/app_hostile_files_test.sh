#!/usr/bin/env bash
# Opens song files made to crash a parser (a self-referring entity; 60,000 nested elements), each
# named on the command line as a user would open it, in an empty home folder. The program must say
# the file is not valid and keep running; SIGTERM (a logout, `kill`) then ends it through its
# ordinary shut-down, which leaves no startup-recovery marker and exits with status 0.
set -u
app="$1"
send="$2"

source "$(dirname "${BASH_SOURCE[0]}")/app_test_common.sh"

wait_for_window() {
    for _ in $(seq 1 600); do
        to_app title "$1" > /dev/null 2>&1 && return 0
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

exec 3< <("$send" atoms)
pids+=("$!")
read -r -t 10 ready <&3 && [ "$ready" = "ready" ] || { echo "the window-manager atoms could not be made"; exit 1; }

mkdir -p "$home/Songs"
printf '%s\n' '<?xml version="1.0" encoding="UTF-8"?>' \
    '<!DOCTYPE SongData [<!ENTITY a "&a;">]>' \
    '<SongData songName="&a;"/>' > "$home/Songs/entity.song"
python3 -c 'import sys; n = 60000; sys.stdout.write("<SongData>" + "<a>" * n + "</a>" * n + "</SongData>")' \
    > "$home/Songs/nested.song"

for song in entity nested; do
    env HOME="$home" "$app" "$home/Songs/$song.song" > /dev/null 2>&1 &
    pid=$!
    pids+=("$pid")

    if ! wait_for_window "Failed to open file"; then
        fail "$song.song: no \"Failed to open file...\" message"
        kill -0 "$pid" 2> /dev/null || fail "$song.song: the program ended"
        log=$(ls -1t "$logs_dir"/*.txt 2> /dev/null | head -n 1)
        [ -n "$log" ] && tail -20 "$log"
        continue
    fi
    sleep 1
    kill -0 "$pid" 2> /dev/null || { fail "$song.song: the program ended after the message"; continue; }

    kill -TERM "$pid"
    wait_for_exit "$pid"
    no_markers_left "SIGTERM with $song.song"
    log=$(ls -1t "$logs_dir"/*.txt 2> /dev/null | head -n 1)
    tr -d '\r' < "$log" | grep -qF "Shutting down..." || fail "$song.song: SIGTERM did not go through the shut-down"
done

[ "$failures" -eq 0 ] || exit 1
echo "crafted songs refused, SIGTERM shut the program down"
