#!/bin/sh
# Makes the small videos the engine's video tests decode, with the ffmpeg
# command-line tool (Debian package "ffmpeg"; only needed to remake them).
#   sh tools/video/make_test_videos.sh [output folder]
# The default folder is tests/fixtures/Video. The results are committed, so
# building and testing never need the tool.
set -eu
out=${1:-"$(dirname "$0")/../../tests/fixtures/Video"}
mkdir -p "$out"
ff="ffmpeg -hide_banner -loglevel error -y"

# clip.webm: 96x64, 10 frames a second, 2 s, VP8 with a Vorbis tone.
# Second 0-1: left half red, right half blue. Second 1-2: all green.
$ff -f lavfi -i "color=c=red:s=48x64:r=10:d=1[l];color=c=blue:s=48x64:r=10:d=1[r];[l][r]hstack[a];color=c=lime:s=96x64:r=10:d=1[b];[a][b]concat=n=2:v=1:a=0" \
    -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=2" \
    -filter_complex "[0:v]format=yuv420p[v]" -map "[v]" -map 1:a \
    -c:v libvpx -b:v 60k -g 10 -auto-alt-ref 0 -c:a libvorbis -q:a 0 -ac 1 \
    -shortest "$out/clip.webm"

# clip.avi: the same picture in a container that is not played.
$ff -i "$out/clip.webm" -map 0:v -c copy "$out/clip.avi"

# wide.webm: one frame of 4100x16, wider than any frame the player takes.
$ff -f lavfi -i "color=c=gray:s=4100x16:r=1:d=1" -c:v libvpx -b:v 20k "$out/wide.webm"

# mjpeg.mkv: a container that is played holding a codec that is not.
$ff -f lavfi -i "color=c=red:s=32x32:r=5:d=1" -c:v mjpeg -q:v 20 "$out/mjpeg.mkv"

# longsound.webm: 32x32 red, 2 s of pictures with 6 s of Vorbis sound: a tone
# for the first 2 s, then silence.
$ff -f lavfi -i "color=c=red:s=32x32:r=10:d=2" -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=2,apad=whole_dur=6" \
    -map 0:v -map 1:a -c:v libvpx -b:v 20k -g 10 -auto-alt-ref 0 -c:a libvorbis -q:a 0 -ac 1 "$out/longsound.webm"
