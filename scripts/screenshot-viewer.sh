#!/usr/bin/env bash
# Renders the message viewer with an HTML message into docs/viewer.png under
# a bare X server (Xvfb). Needs xvfb, xdotool and imagemagick (packages.txt)
# and a build (./setup.sh build).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/viewer.png}
mkdir -p "$(dirname "$out")"
display=:$((90 + RANDOM % 100))

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
helper=
cleanup() {
    [ -n "$helper" ] && kill "$helper" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
sleep 1

export DISPLAY=$display QT_QPA_PLATFORM=xcb
fifo=$(mktemp -u) && mkfifo "$fifo"
build/tests/ui/brimwell_screenshot_viewer 30 >"$fifo" &
helper=$!
read -r -t 25 line <"$fifo"
rm -f "$fifo"
[ "$line" = ready ] || { echo "the viewer did not show its message" >&2; exit 1; }
sleep 1
window=$(xdotool search --all --onlyvisible --pid "$helper" --name 'Viewing Message' | head -1)
import -window "$window" -depth 8 "$out"
echo "wrote $out"
