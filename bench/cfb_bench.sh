#!/usr/bin/env bash
# The compound file reader and writer on a file of about 50 MB, made from the corpus's
# poi__53446.xls (1.8 MB workbook stream) by repeating its workbook stream: read, rewrite with the
# same bytes, and copy (another stream replaced), each with its peak memory.
#
#   bench/cfb_bench.sh [BUILD_DIR] [MB]      (defaults: build, 50)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
megabytes=${2:-50}
cmake --build "$build" --target cfb_bench >/dev/null
bench=$(realpath "$build/bench/cfb_bench")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-cfb-XXXXXX")
trap 'rm -rf "$work"' EXIT
"$bench" make ../shared/corpus/binary/poi__53446.xls "$work/large.xls" "$megabytes"
echo "input: $(stat -c %s "$work/large.xls") bytes"
for step in "read $work/large.xls" "rewrite $work/large.xls $work/out.xls" "copy $work/large.xls $work/out.xls"; do
  # shellcheck disable=SC2086
  /usr/bin/time -v "$bench" $step 2>"$work/time.txt"
  echo "         peak RSS $(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt") kB"
done
