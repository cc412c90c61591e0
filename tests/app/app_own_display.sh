# Sourced first by the program tests that drive the window with xdotool, with the test's own
# arguments: skips the test (status 77) without xdotool, and runs it again on a display of its own
# (a 1400x900 Xvfb screen, or the size the test sets in own_screen) unless it already has one.
command -v xdotool > /dev/null 2>&1 || { echo "no xdotool: skipped"; exit 77; }
if [ -z "${LYREVALE_OWN_DISPLAY:-}" ]; then
    command -v xvfb-run > /dev/null 2>&1 || { echo "no xvfb-run: skipped"; exit 77; }
    # xvfb-run -a takes the first free display from the one it is given; two tests that start at
    # once from the same number can both take it, so each starts from a number of its own.
    LYREVALE_OWN_DISPLAY=1 exec xvfb-run -a -n $((100 + $$ % 800)) -s "-screen 0 ${own_screen:-1400x900x24}" "$0" "$@"
fi
