#!/bin/sh
# Builds the video decoder's fuzz target with clang (libFuzzer, ASan, UBSan)
# into the build folder and runs it for a bounded time, seeded with the test
# clips. Usage: run_video.sh CLANGXX SOURCE_DIR OUT_DIR SECONDS SOURCE...
# (the sources come from the build's lists; see tests/engine/video/CMakeLists.txt).
# Exits 77 (skipped) when the compiler cannot build a fuzzer here.
set -eu
CXX=$1
SRC=$2
OUT=$3
SECONDS_TO_RUN=$4
shift 4
SOURCES="$*"
if [ -z "$SOURCES" ]; then
  echo "run_video.sh: no sources given" >&2
  exit 2
fi
BIN="$OUT/fuzz_video"
mkdir -p "$OUT/video_corpus" "$OUT/video_artifacts"

rebuild=0
[ -x "$BIN" ] || rebuild=1
# A changed list of sources builds again too.
[ "$(cat "$OUT/video_sources" 2>/dev/null)" = "$SOURCES" ] || rebuild=1
if [ $rebuild -eq 0 ]; then
  for f in $SOURCES "$SRC"/engine/video/*.h "$SRC"/engine/backend/Backend.h "$SRC/fuzz/run_video.sh"; do
    if [ "$f" -nt "$BIN" ]; then rebuild=1; fi
  done
fi
if [ $rebuild -eq 1 ]; then
  echo "building $BIN"
  FLAGS="-std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  CFLAGS=$(pkg-config --cflags libavformat libavcodec libswscale libswresample libavutil)
  LIBS=$(pkg-config --libs libavformat libavcodec libswscale libswresample libavutil)
  # shellcheck disable=SC2086
  if ! "$CXX" $FLAGS $CFLAGS -I"$SRC" $SOURCES $LIBS -lpthread -o "$BIN.tmp"; then
    if echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        "$CXX" -x c++ -fsanitize=fuzzer - -o "$OUT/probe" 2>/dev/null; then
      echo "the fuzz target does not build" >&2
      exit 1
    fi
    echo "this compiler cannot build libFuzzer targets; skipped" >&2
    exit 77
  fi
  mv "$BIN.tmp" "$BIN"
  echo "$SOURCES" > "$OUT/video_sources"
fi

# Seeds: each test clip behind a mode byte, whole and cut short.
index=0
for clip in "$SRC"/tests/fixtures/Video/*; do
  name=$(basename "$clip")
  for byte in '\000' '\143' '\244' '\305'; do
    { printf "$byte"; cat "$clip"; } > "$OUT/video_corpus/seed_${index}_$name"
    { printf "$byte"; head -c 2000 "$clip"; } > "$OUT/video_corpus/seed_${index}_${name}_head"
    index=$((index + 1))
  done
done

SKARNOTH_FUZZ_VIDEO_FILE="$OUT/video_input.bin" "$BIN" "$OUT/video_corpus" \
  -max_total_time="$SECONDS_TO_RUN" -max_len=16384 -rss_limit_mb=2048 -timeout=20 \
  -artifact_prefix="$OUT/video_artifacts/" -print_final_stats=1
