#!/usr/bin/env bash
# Runs the libFuzzer binaries of build/fuzz: every fuzzer at once, each for SECONDS, at the
# lowest priority. Each works on a copy of its checked-in corpus (build/fuzz/corpus/NAME), so
# that what it finds stays out of the source tree until `make fuzz-merge` takes it in. A crash
# leaves its input in build/fuzz/crashes/NAME/ and makes the run fail.
#
#   fuzz/run_fuzzers.sh SECONDS [NAME...]        run (all fuzzers when no NAME is given)
#   fuzz/run_fuzzers.sh --merge [NAME...]        minimise corpus + finds into fuzz/corpus/NAME
set -u
cd "$(dirname "$0")/.."
bin=build/fuzz/fuzz
work=build/fuzz

mode=run
if [ "${1:-}" = "--merge" ]; then
  mode=merge
  shift
else
  seconds=${1:?usage: run_fuzzers.sh SECONDS [NAME...]}
  shift
fi
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$bin"/fuzz_*; do names+=("${f##*/fuzz_}"); done
fi

if [ "$mode" = merge ]; then
  for name in "${names[@]}"; do
    fresh=$(mktemp -d)
    mkdir -p "$work/corpus/$name"
    "$bin/fuzz_$name" -set_cover_merge=1 "$fresh" "fuzz/corpus/$name" "$work/corpus/$name" \
      >"$work/merge-$name.log" 2>&1 || { echo "$name: merge failed, see $work/merge-$name.log"; exit 1; }
    rm -rf "fuzz/corpus/$name"
    mv "$fresh" "fuzz/corpus/$name"
    chmod 755 "fuzz/corpus/$name"
    echo "$name: $(ls "fuzz/corpus/$name" | wc -l) inputs, $(du -sk "fuzz/corpus/$name" | cut -f1) KB"
  done
  exit 0
fi

pids=()
for name in "${names[@]}"; do
  mkdir -p "$work/corpus/$name" "$work/crashes/$name" "$work/logs"
  cp -n "fuzz/corpus/$name"/* "$work/corpus/$name"/ 2>/dev/null
  nice -n 19 "$bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/crashes/$name/" "$work/corpus/$name" \
    >"$work/logs/$name.log" 2>&1 &
  pids+=($!)
done
echo "running ${#names[@]} fuzzers for $seconds s each; logs in $work/logs/"

failed=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then status=ok; else status=CRASH; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/logs/$name.log" | tail -1)
  corpus=$(ls "$work/corpus/$name" | wc -l)
  printf '%-16s %-6s %12s runs  corpus %5s\n' "$name" "$status" "${runs:-?}" "$corpus"
  [ "$status" = ok ] || ls "$work/crashes/$name"/* 2>/dev/null | sed 's/^/    /'
done
exit $failed
