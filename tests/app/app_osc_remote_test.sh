#!/usr/bin/env bash
# The real program as an OSC remote control: its receive connection switched on in the settings,
# oscsend (liblo-tools) sends it requests and oscdump shows what its state output receives. A set
# changes the volume and is reported back, a query is answered, the playlist folder is listed and
# one of its playlists opened by name, a packet that is not OSC is logged, and the program quits
# cleanly with its port open. Requests are dropped while a dialog is open, so the windows a start
# may open over the main window are closed first.
set -u
# Its own display: the window it waits for must be its own, not another program test's.
source "$(dirname "${BASH_SOURCE[0]}")/app_own_display.sh" "$@"
app="$1"
send="$2"
out="${3:-.}"

source "$(dirname "${BASH_SOURCE[0]}")/app_test_common.sh"
mkdir -p "$out"
for tool in oscsend oscdump; do
    command -v "$tool" > /dev/null || { echo "$tool (liblo-tools) is missing"; exit 1; }
done

free_udp_port() {
    "${LYREVALE_PYTHON:-python3}" -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_window() {
    for _ in $(seq 1 600); do
        xwininfo -root -tree 2> /dev/null | grep -q '"Lyrevale Pro' && return 0
        kill -0 "$pid" 2> /dev/null || return 1
        sleep 0.1
    done
    return 1
}

# A first start writes the settings file with its default connections.
HOME="$home" "$app" &
pid=$!
pids+=("$pid")
wait_for_window || { echo "the first start showed no window"; exit 1; }
quit_app "$pid"
# The next start's log is then the only one to wait on.
rm -f "$logs_dir"/*.txt

receive_port=$(free_udp_port)
dump_port=$(free_udp_port)
# The playlist folder holds one playlist (without rows, so opening it plays nothing).
playlist_dir="$home/Remote Playlists"
mkdir -p "$playlist_dir"
printf '# Lyrevale Playlist v1.00\r\n# Name=Live\r\n# Description=Friday set\r\n' > "$playlist_dir/Live.lvpl"
"${LYREVALE_PYTHON:-python3}" - "$settings_file" "$receive_port" "$dump_port" "$playlist_dir" << 'PYTHON' || exit 1
import sys
import xml.etree.ElementTree as ET
path, receive_port, dump_port, playlist_dir = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
tree = ET.parse(path)
root = tree.getroot()
inputs = root.find(".//OscConnectionDefs/OscConnInputs")
outputs = root.find(".//OscConnectionDefs/OscConnOutputs")
app_settings = root.find(".//AppSettings")
if inputs is None or outputs is None or app_settings is None or len(inputs) == 0:
    sys.exit("no OSC connections or AppSettings in the settings file")
receive = inputs[0]
receive.set("oscConnIsActive", "1")
receive.set("oscConnPort", receive_port)
ET.SubElement(outputs, "OscConnection", {"oscConnIsActive": "1", "oscConnIsInput": "0", "oscConnName": "monitor",
                                         "oscConnIP": "127.0.0.1", "oscConnPort": dump_port, "oscSendLVData": "1",
                                         "uid": "1010"})
app_settings.set("LogOscMessages", "1")
app_settings.set("PlaylistDir", playlist_dir)
tree.write(path, encoding="UTF-8", xml_declaration=True)
PYTHON

oscdump -L "$dump_port" > "$home/oscdump.txt" 2>&1 &
pids+=("$!")

HOME="$home" "$app" &
pid=$!
pids+=("$pid")
wait_for_log "...completed Midi and OSC initialization" 60 || fail "the OSC connections were not set up"
wait_for_window || fail "the second start showed no window"
dismiss_dialogs || fail "a dialog stayed open over the main window"

wait_for_dump() {
    for _ in $(seq 1 300); do
        grep -qF -- "$1" "$home/oscdump.txt" && return 0
        sleep 0.1
    done
    return 1
}

# The port is open once the connections are set up.
oscsend 127.0.0.1 "$receive_port" /volume f 0.3
wait_for_log "- osc message, address = '/volume', 1 argument(s)" || fail "the program logged no OSC message"
wait_for_dump "/volume f 0.300000" || fail "the new volume was not reported to the state output"

oscsend 127.0.0.1 "$receive_port" /timeSig
wait_for_dump "/timeSig ii 4 4" || fail "the time signature query was not answered"
oscsend 127.0.0.1 "$receive_port" /pan/GetValue
wait_for_dump "/songPan f 0.000000" || fail "the pan query was not answered"

# The playlist folder is listed (full paths to this machine) and a playlist opens by its file name.
oscsend 127.0.0.1 "$receive_port" /playlistsGetAll
wait_for_dump "\"$playlist_dir/Live.lvpl\" 0" || fail "the playlist folder was not listed"
wait_for_dump "/playlistsGetAllEnd i 1" || fail "the playlist listing did not end with its count"
oscsend 127.0.0.1 "$receive_port" /playlistOpen s Live.lvpl
wait_for_dump "/playlistLoaded" || fail "opening a playlist was not reported"
wait_for_dump "\"Live\" \"Friday set\" 0" || fail "the opened playlist's information was not reported"

printf 'not an osc packet' > "$home/garbage.bin"
"${LYREVALE_PYTHON:-python3}" -c 'import socket, sys; socket.socket(socket.AF_INET, socket.SOCK_DGRAM).sendto(open(sys.argv[1], "rb").read(), ("127.0.0.1", int(sys.argv[2])))' \
    "$home/garbage.bin" "$receive_port"
wait_for_log "bytes with invalid format)" || fail "a packet that is not OSC was not logged"

quit_app "$pid"
cp "$home/oscdump.txt" "$out/app_osc_remote_oscdump.txt" 2> /dev/null
[ "$failures" -eq 0 ] || exit 1
echo "the program answered oscsend's requests and reported its state to oscdump"
