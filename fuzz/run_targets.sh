#!/bin/sh
# Builds every libFuzzer target of fuzz/CMakeLists.txt in a clang tree of
# their own (OUT_DIR/tree; one build at a time, shared by every target) and
# runs one of them: first on each kept regression input in
# fuzz/regressions/TARGET, then for a bounded time from a corpus seeded with
# our own files.
# Usage: run_targets.sh CLANGXX SOURCE_DIR OUT_DIR SECONDS TARGET
# Exits 77 (skipped) when the compiler cannot build a fuzzer here.
set -eu
CXX=$1
SRC=$2
OUT=$3
SECONDS_TO_RUN=$4
TARGET=$5
TREE="$OUT/tree"
BIN="$TREE/fuzz/fuzz_$TARGET"
mkdir -p "$OUT"

build() {
  launcher=""
  if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"; fi
  if [ ! -f "$TREE/CMakeCache.txt" ]; then
    cmake -S "$SRC" -B "$TREE" -DCMAKE_CXX_COMPILER="$CXX" -DCMAKE_BUILD_TYPE=None -DSKARNOTH_FUZZ=ON $launcher \
      >"$OUT/configure.log" 2>&1 || return 1
  fi
  # At most four compilers at a time: the machine is shared.
  cmake --build "$TREE" -j 4 --target fuzz_targets >"$OUT/build.log" 2>&1
}

exec 9>"$OUT/build.lock"
flock 9
if ! build; then
  if echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
      "$CXX" -x c++ -fsanitize=fuzzer - -o "$OUT/probe" 2>/dev/null; then
    tail -40 "$OUT/build.log" "$OUT/configure.log" >&2 || true
    echo "the fuzz targets do not build" >&2
    exit 1
  fi
  echo "this compiler cannot build libFuzzer targets; skipped" >&2
  exit 77
fi
flock -u 9
if [ ! -x "$BIN" ]; then
  echo "run_targets.sh: no fuzz target $TARGET (fuzz_$TARGET in fuzz/CMakeLists.txt)" >&2
  exit 2
fi

# Seeds: our own files of the kind the target reads, and what else it needs.
CORPUS="$OUT/corpus_$TARGET"
mkdir -p "$CORPUS" "$OUT/artifacts_$TARGET"
seed() { cp "$1" "$CORPUS/seed_$(echo "$1" | sed "s|^$SRC/||; s|/|_|g")" 2>/dev/null || true; }
TIMEOUT=10
case "$TARGET" in
  tables)
    # Each shipped table behind the byte that makes the target read the input
    # as that table, whole and cut short.
    index=0
    for name in AttributeUnitTemplate CardTemplate ConstantTemplate DifferenceTemplate HomeCapacityTemplate \
        LevelChestRewardsTemplate LevelPlayerExpTemplate LevelTemplate MainTemplate MessageTemplate \
        PlayerCardTemplate PlayerLevelTemplate PlayerTemplate SkillTemplate SoundTemplate StringTemplate \
        TalentCostTemplate TalentFieldTemplate TalentUnitTemplate; do
      byte=$(printf '\\%03o' "$index")
      { printf "$byte"; cat "$SRC/assets/Tables/$name.txt"; } > "$CORPUS/seed_$name"
      { printf "$byte"; head -c 400 "$SRC/assets/Tables/$name.txt"; } > "$CORPUS/seed_${name}_head"
      index=$((index + 1))
    done
    { printf '\017'; cat "$SRC/assets/Tables/StringTemplate_Chinese.txt"; } > "$CORPUS/seed_StringTemplate_Chinese"
    export SKARNOTH_FUZZ_ASSETS="$SRC/assets" ;;
  video)
    # Each test clip behind a mode byte, whole and cut short.
    index=0
    for clip in "$SRC"/tests/fixtures/Video/*; do
      name=$(basename "$clip")
      for byte in '\000' '\143' '\244' '\305'; do
        { printf "$byte"; cat "$clip"; } > "$CORPUS/seed_${index}_$name"
        { printf "$byte"; head -c 2000 "$clip"; } > "$CORPUS/seed_${index}_${name}_head"
        index=$((index + 1))
      done
    done
    # The decoder reads a file: the input is written here.
    export SKARNOTH_FUZZ_VIDEO_FILE="$OUT/video_input.bin"
    TIMEOUT=20 ;;
  json_templates)
    for f in $(find "$SRC/assets" "$SRC/tests/fixtures" -name '*.prefab.json' -o -name '*.scene.json' | head -80); do
      [ "$(wc -c <"$f")" -le 16384 ] && seed "$f"
    done ;;
  service_settings | remote_config | promotion_replies | promotion_buffer)
    for f in "$SRC"/fuzz/seeds/"$TARGET"/*; do [ -f "$f" ] && seed "$f"; done ;;
esac

REGRESSIONS=$(find "$SRC/fuzz/regressions/$TARGET" -type f 2>/dev/null | sort || true)
if [ -n "$REGRESSIONS" ]; then
  # shellcheck disable=SC2086
  "$BIN" -rss_limit_mb=2048 -timeout=$TIMEOUT $REGRESSIONS
fi
"$BIN" "$CORPUS" -max_total_time="$SECONDS_TO_RUN" -max_len=16384 -rss_limit_mb=2048 -timeout=$TIMEOUT \
  -artifact_prefix="$OUT/artifacts_$TARGET/" -print_final_stats=1
