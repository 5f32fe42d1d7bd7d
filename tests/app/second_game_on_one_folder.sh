#!/bin/sh
# Two games on one data folder. The first reaches the home scene and is
# held still (it keeps its lock); a second one, headless and then asking
# for a window, must say so, quit non-zero and leave the store exactly as
# it was. Usage: second_game_on_one_folder.sh SKARNOTH
game=$1
d=$(mktemp -d) || exit 1
"$game" --headless --frames 1000000 --dt 0.016666 --data-dir "$d" >"$d/first" 2>&1 &
first=$!
i=0
until grep -q "scene change to 'HomeScene' done" "$d/first"; do
  i=$((i + 1))
  if [ $i -gt 900 ] || ! kill -0 $first 2>/dev/null; then
    cat "$d/first"; echo "the first game never reached the home scene"; kill -KILL $first; rm -rf "$d"; exit 1
  fi
  sleep 0.1
done
kill -STOP $first
before=$(cat "$d"/prefs.db* | cksum)
"$game" --headless --frames 60 --dt 0.016666 --data-dir "$d" >"$d/second" 2>&1
headless=$?
"$game" --frames 60 --dt 0.016666 --data-dir "$d" >"$d/window" 2>&1
window=$?
after=$(cat "$d"/prefs.db* | cksum)
kill -KILL $first
wait $first 2>/dev/null
cat "$d/second" "$d/window"
ok=0
[ $headless -ne 0 ] && [ $window -ne 0 ] || { echo "a second game exited with $headless and $window"; ok=1; }
for f in second window; do
  [ "$(wc -l <"$d/$f")" -eq 1 ] && grep -q "another game is already running on the data folder" "$d/$f" ||
    { echo "the $f game did not say it in one line"; ok=1; }
done
[ "$before" = "$after" ] || { echo "the store changed"; ok=1; }
# With the first game gone, its lock goes with it.
"$game" --headless --frames 5 --dt 0.016666 --data-dir "$d" >"$d/third" 2>&1 || { cat "$d/third"; echo "a later game could not start"; ok=1; }
rm -rf "$d"
exit $ok
