#!/usr/bin/env bash
# One list of 10,000 small workbooks converted in place, as --files-from hands a batch to several
# processes: split in two, each half in a process of its own (-j 1 each), against one process
# with -j 2 over the whole list. Both use the two cores; the split should cost at most 5%.
#
#   bench/files_from_split.sh [BUILD_DIR] [FILES] [ROUNDS]    (defaults: build 10000 3)
#
# Rounds alternate the two ways so that the machine's load falls on both alike; the median of
# each is printed. The workbooks are copies of Samples/"Cut list in inches.xlsx" (20 numbers),
# converted again in every run (the same work each time).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
files=${2:-10000}
rounds=${3:-3}
cmake --build "$build" --target quorvane-convert >/dev/null
program=$(realpath "$build/src/cli/quorvane-convert")

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-split-XXXXXX")
trap 'rm -rf "$work"' EXIT
for ((folder = 0; folder < files / 1000 + 1; ++folder)); do
    mkdir -p "$work/books/$folder"
done
for ((i = 0; i < files; ++i)); do
    echo "$work/books/$((i / 1000))/book $i.xlsx"
done | tr '\n' '\0' | xargs -0 -n 500 sh -c 'for f; do cp "$0" "$f"; done' "Samples/Cut list in inches.xlsx"
find "$work/books" -name '*.xlsx' -print0 | sort -z > "$work/all.list"
echo "workbooks: $(tr -cd '\0' < "$work/all.list" | wc -c), $(du -sh "$work/books" | cut -f1)"

now() { date +%s.%N; }
one_process() {
    "$program" -c 0 -q -j 2 --files-from="$work/all.list" --null
}
two_processes() {
    split -n r/1/2 -t '\0' "$work/all.list" | "$program" -c 0 -q -j 1 --files-from=- --null &
    local first=$!
    split -n r/2/2 -t '\0' "$work/all.list" | "$program" -c 0 -q -j 1 --files-from=- --null
    wait "$first"
}

one=() two=()
for ((round = 1; round <= rounds; ++round)); do
    start=$(now); one_process; one+=("$(echo "$(now) - $start" | bc)")
    start=$(now); two_processes; two+=("$(echo "$(now) - $start" | bc)")
    echo "round $round: one process -j 2 ${one[-1]} s, two processes -j 1 ${two[-1]} s"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
m1=$(median "${one[@]}") m2=$(median "${two[@]}")
echo "median: one process -j 2 $m1 s, two processes -j 1 $m2 s; split / one = $(echo "scale=3; $m2 / $m1" | bc)"
