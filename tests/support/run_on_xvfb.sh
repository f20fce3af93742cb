#!/bin/sh
# Runs a command on a private Xvfb server: run_on_xvfb.sh WxH command...
# The server picks a free display number itself (-displayfd), so parallel
# tests never share or race for one, and -noreset keeps it up between the
# test's own connections.
set -eu
size=$1
shift
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${size}x24" 3>"$fifo_dir/display" >/dev/null 2>&1 &
server=$!
read -r number <"$fifo_dir/display" || { echo "Xvfb did not start" >&2; exit 1; }
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$fifo_dir"' EXIT
# A test timeout ends the server too.
trap 'exit 143' TERM INT HUP
DISPLAY=":$number" "$@"
