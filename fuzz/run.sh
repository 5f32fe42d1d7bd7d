#!/bin/sh
# Builds the data-table fuzz target with clang (libFuzzer, ASan, UBSan) into
# the build folder and runs it for a bounded time, seeded with the shipped
# tables. Usage: run.sh CLANGXX SOURCE_DIR OUT_DIR SECONDS SOURCE...
# (the sources come from the build's lists; see tests/data/CMakeLists.txt).
# Exits 77 (skipped) when the compiler cannot build a fuzzer here.
set -eu
CXX=$1
SRC=$2
OUT=$3
SECONDS_TO_RUN=$4
shift 4
SOURCES="$*"
if [ -z "$SOURCES" ]; then
  echo "run.sh: no sources given" >&2
  exit 2
fi
BIN="$OUT/fuzz_tables"
mkdir -p "$OUT/corpus" "$OUT/artifacts"

rebuild=0
[ -x "$BIN" ] || rebuild=1
# A changed list of sources builds again too.
[ "$(cat "$OUT/sources" 2>/dev/null)" = "$SOURCES" ] || rebuild=1
if [ $rebuild -eq 0 ]; then
  for f in $SOURCES "$SRC"/data/*.h "$SRC"/engine/core/*.h "$SRC"/engine/res/*.h "$SRC"/engine/platform/*.h "$SRC/fuzz/run.sh"; do
    if [ "$f" -nt "$BIN" ]; then rebuild=1; fi
  done
fi
if [ $rebuild -eq 1 ]; then
  echo "building $BIN"
  FLAGS="-std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  mkdir -p "$OUT/obj"
  # At most four compilers at a time: the machine is shared.
  pids=""
  running=0
  objects=""
  failed=0
  for f in $SOURCES; do
    o="$OUT/obj/$(echo "$f" | sed "s|^$SRC/||; s|/|_|g").o"
    objects="$objects $o"
    "$CXX" $FLAGS -I"$SRC" -c "$f" -o "$o" &
    pids="$pids $!"
    running=$((running + 1))
    if [ $running -ge 4 ]; then
      for p in $pids; do wait "$p" || failed=1; done
      pids=""
      running=0
    fi
  done
  for p in $pids; do wait "$p" || failed=1; done
  if [ $failed -eq 0 ]; then
    "$CXX" $FLAGS $objects -o "$BIN.tmp" || failed=1
  fi
  if [ $failed -ne 0 ]; then
    if echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        "$CXX" -x c++ -fsanitize=fuzzer - -o "$OUT/probe" 2>/dev/null; then
      echo "the fuzz target does not build" >&2
      exit 1
    fi
    echo "this compiler cannot build libFuzzer targets; skipped" >&2
    exit 77
  fi
  mv "$BIN.tmp" "$BIN"
  printf '%s' "$SOURCES" > "$OUT/sources"
fi

# Seeds: each shipped table behind the byte that makes the target read the
# input as that table, whole and cut short.
index=0
for name in AttributeUnitTemplate CardTemplate ConstantTemplate DifferenceTemplate HomeCapacityTemplate \
    LevelChestRewardsTemplate LevelPlayerExpTemplate LevelTemplate MainTemplate MessageTemplate \
    PlayerCardTemplate PlayerLevelTemplate PlayerTemplate SkillTemplate SoundTemplate StringTemplate \
    TalentCostTemplate TalentFieldTemplate TalentUnitTemplate; do
  byte=$(printf '\\%03o' "$index")
  { printf "$byte"; cat "$SRC/assets/Tables/$name.txt"; } > "$OUT/corpus/seed_$name"
  { printf "$byte"; head -c 400 "$SRC/assets/Tables/$name.txt"; } > "$OUT/corpus/seed_${name}_head"
  index=$((index + 1))
done
{ printf '\017'; cat "$SRC/assets/Tables/StringTemplate_Chinese.txt"; } > "$OUT/corpus/seed_StringTemplate_Chinese"

SKARNOTH_FUZZ_ASSETS="$SRC/assets" "$BIN" "$OUT/corpus" \
  -max_total_time="$SECONDS_TO_RUN" -max_len=16384 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$OUT/artifacts/" -print_final_stats=1
