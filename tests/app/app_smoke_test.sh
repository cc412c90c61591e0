#!/usr/bin/env bash
# Starts the program with an empty home folder, waits for its main window, takes a
# screenshot, asks it to quit as a terminal's Ctrl+C does, and expects a clean exit.
set -u
app="$1"
out="${2:-.}"

source "$(dirname "${BASH_SOURCE[0]}")/app_test_common.sh"
mkdir -p "$out"

HOME="$home" "$app" &
pid=$!
pids+=("$pid")

found=0
for _ in $(seq 1 600); do
    if xwininfo -root -tree 2> /dev/null | grep -q '"Lyrevale Pro'; then
        found=1
        break
    fi
    if ! kill -0 "$pid" 2> /dev/null; then
        echo "the program ended before its window appeared"
        exit 1
    fi
    sleep 0.1
done

if [ "$found" -ne 1 ]; then
    echo "no window titled \"Lyrevale Pro ...\" appeared"
    kill -KILL "$pid"
    exit 1
fi

sleep 0.5
if command -v import > /dev/null 2>&1; then
    import -window root "$out/app_smoke.png" || true
fi

quit_app "$pid"
[ "$failures" -eq 0 ] || exit 1
echo "the window appeared and the program quit cleanly"
