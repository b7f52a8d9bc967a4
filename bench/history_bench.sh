#!/usr/bin/env bash
# What the run history costs: quorvane-convert on the bench's 200 small workbooks with the history
# on their file system (kept by hard links) and with --no-history, taking turns; and on the
# 1-million-cell workbook on disk beside the history (a hard link) and on /dev/shm, a tmpfs, with the
# history on disk under bench/out/ (a copy), each beside --no-history on the same file system.
#   bench/history_bench.sh          RUNS=9 bench/history_bench.sh
#   QUORVANE=path/to/quorvane-convert bench/history_bench.sh
# Inputs: ../shared/bench/make_workbooks.py (made once into bench/out/xlsx-inputs). Every run
# converts fresh copies into an empty history; copying is not timed. Prints the median and the range
# of the wall time of each case.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/bench/out
runs=${RUNS:-5}
quorvane=${QUORVANE:-}

if [[ -z $quorvane ]]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target quorvane-convert >/dev/null
    quorvane=$root/build/src/cli/quorvane-convert
fi
inputs=$out/xlsx-inputs
if [[ ! -f $inputs/large.xlsx || $(find "$inputs/many" -name '*.xlsx' 2>/dev/null | wc -l) -ne 200 ]]; then
    mkdir -p "$inputs"
    /usr/bin/python3 ../shared/bench/make_workbooks.py "$inputs" --only large,many
fi
[[ -d /dev/shm && $(stat -f -c %T /dev/shm) == tmpfs ]] || { echo "/dev/shm is no tmpfs" >&2; exit 1; }

work=$out/history-work          # the workbooks, on the history's file system
shm=$(mktemp -d /dev/shm/quorvane-history-bench.XXXXXX)
trap 'rm -rf "$shm" "$work"' EXIT
export XDG_STATE_HOME=$out/history-state XDG_CONFIG_HOME=$out/history-config
mkdir -p "$XDG_CONFIG_HOME"

results=$(mktemp)
# case folder options...: converts fresh copies in folder, timed, into an empty history.
measure() {
    local name=$1 folder=$2 source=$3
    shift 3
    rm -rf "$folder" "$XDG_STATE_HOME" && mkdir -p "$folder" && cp -r "$source"/. "$folder"/ && sync
    local start end
    start=$(date +%s.%N)
    "$quorvane" -q -c "Inch To Centimeter" "$@" "$folder"/*.xlsx
    end=$(date +%s.%N)
    if [[ $* != *--no-history* ]]; then
        "$quorvane" --history --json | grep -q '"files"' || { echo "$name: nothing kept" >&2; exit 1; }
    fi
    echo "$name $(echo "$end - $start" | bc)" >>"$results"
}
largeOnly=$out/history-large-input
mkdir -p "$largeOnly" && cp -u "$inputs/large.xlsx" "$largeOnly/"

for ((run = 0; run < runs; ++run)); do
    measure "200 small, history (hard links)" "$work" "$inputs/many"
    measure "200 small, --no-history" "$work" "$inputs/many" --no-history
    measure "1M cells on disk, --no-history" "$work" "$largeOnly" --no-history
    measure "1M cells on disk, history beside it (hard link)" "$work" "$largeOnly"
    measure "1M cells on tmpfs, --no-history" "$shm/large" "$largeOnly" --no-history
    measure "1M cells on tmpfs, history on disk (copy)" "$shm/large" "$largeOnly"
done

printf '%-52s %10s %18s\n' "case ($runs runs)" "median s" "min-max s"
awk '{ name = $0; sub(/ [^ ]*$/, "", name); t[name] = t[name] " " $NF; order[name] = order[name] ? order[name] : ++n; names[n] = name }
     END { for (i = 1; i <= n; ++i) { c = split(substr(t[names[i]], 2), v, " ");
           for (a = 1; a <= c; ++a) for (b = a + 1; b <= c; ++b) if (v[b] < v[a]) { x = v[a]; v[a] = v[b]; v[b] = x }
           m = c % 2 ? v[(c + 1) / 2] : (v[c / 2] + v[c / 2 + 1]) / 2;
           printf "%-52s %10.3f %8.3f-%-8.3f\n", names[i], m, v[1], v[c] } }' "$results"
rm -f "$results"
