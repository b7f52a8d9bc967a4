#!/usr/bin/env bash
# One list of 10,000 small workbooks converted in place, as --files-from hands a batch to several
# processes: split in two, each half in a process of its own (-j 1 each), against one process
# with -j 2 over the whole list. Both use the two cores; the split should cost at most 5%.
#
#   bench/files_from_split.sh [BUILD_DIR] [FILES] [ROUNDS]    (defaults: build 10000 5)
#
# Every round runs both ways, so that the machine's load falls on both alike; printed are the
# medians of each way's wall and CPU times and of the rounds' ratios. Wall time on a shared machine drifts with its load; CPU
# time shows what the split itself costs. The workbooks are copies of Samples/"Cut list in inches.xlsx" (20 numbers),
# converted again in every run (the same work each time).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
files=${2:-10000}
rounds=${3:-5}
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

# Wall and CPU seconds (user + system, children included) of a command: "WALL CPU".
measure() {
    /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null
    awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}
# Without the run history: every round converts the same 10,000 files again, and the history's
# cost is measured on its own (bench/history_bench.sh).
one_process() {
    measure "$program" -c 0 -q -j 2 --no-history --files-from="$work/all.list" --null
}
two_processes() {
    measure bash -c '
        split -n r/1/2 -t "\0" "$2" | "$1" -c 0 -q -j 1 --no-history --files-from=- --null &
        split -n r/2/2 -t "\0" "$2" | "$1" -c 0 -q -j 1 --no-history --files-from=- --null
        wait $!' bash "$program" "$work/all.list"
}

wall1=() cpu1=() wall2=() cpu2=()
for ((round = 1; round <= rounds; ++round)); do
    # Which way goes first alternates too: the first run of a round finds the previous one's writes
    # still on their way to the disk.
    if ((round % 2)); then
        read -r wall cpu < <(one_process)
        wall1+=("$wall") cpu1+=("$cpu")
    fi
    read -r wall cpu < <(two_processes)
    wall2+=("$wall") cpu2+=("$cpu")
    if ((round % 2 == 0)); then
        read -r wall cpu < <(one_process)
        wall1+=("$wall") cpu1+=("$cpu")
    fi
    echo "round $round: one process -j 2 ${wall1[-1]} s (CPU ${cpu1[-1]} s), two processes -j 1 ${wall2[-1]} s (CPU ${cpu2[-1]} s); load $(cut -d' ' -f1 /proc/loadavg)"
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
# The ratio of each round, whose two runs met the same load, then their median.
ratios() {
    local -n first=$1 second=$2
    for ((i = 0; i < ${#first[@]}; ++i)); do
        echo "scale=3; ${second[i]} / ${first[i]}" | bc
    done
}
echo "median wall: one process -j 2 $(median "${wall1[@]}") s, two processes -j 1 $(median "${wall2[@]}") s;" \
     "split / one, median of the rounds: $(median $(ratios wall1 wall2))"
echo "median CPU:  one process -j 2 $(median "${cpu1[@]}") s, two processes -j 1 $(median "${cpu2[@]}") s;" \
     "split / one, median of the rounds: $(median $(ratios cpu1 cpu2))"
