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

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Waits up to 15 s for the program to end by itself, then expects exit status 0.
wait_for_exit() {
    local pid="$1"
    for _ in $(seq 1 150); do
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2> /dev/null; then
        fail "the program ($pid) did not quit"
        kill -KILL "$pid"
    fi
    wait "$pid"
    local status=$?
    [ "$status" -eq 0 ] || fail "the program ($pid) ended with status $status"
}

# Asks the program to quit as a terminal's Ctrl+C does and waits for a clean exit.
quit_app() {
    kill -INT "$1"
    wait_for_exit "$1"
}

no_markers_left() {
    local markers
    markers=$(find "$settings_dir" -maxdepth 1 -name 'startup-*.txt' | wc -l)
    [ "$markers" -eq 0 ] || fail "$markers startup marker(s) left in the settings folder${1:+ after $1}"
}
