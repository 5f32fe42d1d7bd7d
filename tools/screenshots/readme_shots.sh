#!/bin/sh
# Remakes the README pictures with the game's own headless screenshot mode:
#   tools/screenshots/readme_shots.sh [path/to/skarnoth]
# docs/home.png: the home scene's level page once the start-up is over.
# docs/run.png: a run on the first level, the finger walking the hero in
# circles (Play is tapped at frame 130; 30 frames a second).
set -e
game=${1:-build/release/app/skarnoth}
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/docs"
mkdir -p "$out"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

data=$(mktemp -d)
"$game" --headless --frames 200 --dt 0.0333 --data-dir "$data" --screenshot "$out/home.png" >/dev/null
rm -rf "$data"

# Play, then the finger goes down and circles 120 pixels round (360, 900).
finger="--finger 130:tap:360,935 --finger 200:down:360,900"
f=204
while [ $f -lt 600 ]; do
  xy=$(awk -v f=$f 'BEGIN { a = f / 40.0; printf "%d,%d", 360 + 120 * cos(a), 900 + 120 * sin(a) }')
  finger="$finger --finger $f:move:$xy"
  f=$((f + 4))
done
data=$(mktemp -d)
# shellcheck disable=SC2086
"$game" --headless --frames 600 --dt 0.0333 --data-dir "$data" --screenshot "$out/run.png" $finger >/dev/null
rm -rf "$data"
echo "wrote $out/home.png and $out/run.png"
