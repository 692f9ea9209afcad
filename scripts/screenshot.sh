#!/usr/bin/env bash
# Renders the main window with a filled list into docs/main-window.png: a
# bare X server (Xvfb), a loopback Dovecot with a few messages and a fresh
# data folder, as root (Dovecot switches users). Needs xvfb, xdotool and
# imagemagick (packages.txt) and a build (./setup.sh build).
#   scripts/screenshot.sh [OUT.png]                    the main window
#   scripts/screenshot.sh OUT.png config "Junk Settings"   a configuration page
#   scripts/screenshot.sh OUT.png config "POP Servers" google   that page, the account switched to Google's sign-in
#   scripts/screenshot.sh OUT.png archive              the archive window
#   scripts/screenshot.sh OUT.png compose              the compose window
#   scripts/screenshot.sh OUT.png viewer               the viewer with an HTML message
#   scripts/screenshot.sh OUT.png viewer raw           the same message in the raw view
#   scripts/screenshot.sh OUT.png offer                the first start's offer to learn from sorted mail
#   scripts/screenshot.sh OUT.png hover                the main window, pointer on "Delete All"
# The windows show without an icon theme: the program's own pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/main-window.png}
what=${2:-}
page=${3:-}
variant=${4:-}
program=build/tests/ui/brimwell_screenshot
case "$what" in
    config) title='^Configure$' ;;
    archive) title='^Archive$' ;;
    compose) title='^Write$' ;;
    offer) title='^Learn from your sorted mail$' ;;
    viewer) title='Viewing Message' program=build/tests/ui/brimwell_screenshot_viewer ;;
    *) version=$(build/cli/brimwell-cli --version) && title="^Brimwell v${version#brimwell-cli }\$" ;;
esac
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
"$program" 30 "$what" "$page" $variant >"$fifo" &
helper=$!
read -r -t 25 line <"$fifo"
rm -f "$fifo"
case "$line" in
    ready) ;;
    "ready "*) set -- $line; xdotool mousemove --sync "$2" "$3" ;;  # the pointer rests on a button
    *) echo "the window did not show what it was to show" >&2; exit 1 ;;
esac
sleep 1
window=$(xdotool search --all --onlyvisible --pid "$helper" --name "$title" | head -1)
import -window "$window" -depth 8 "$out"
echo "wrote $out"
