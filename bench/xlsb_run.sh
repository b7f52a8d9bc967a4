#!/usr/bin/env bash
# The .xlsb host on the bench's large and many inputs, written again as .xlsb (bench/xlsb_from_xlsx),
# beside the zip floors of the same .xlsb files and the .xlsx host on the same cells, in one run.
#   bench/xlsb_run.sh [RUNS]       (default 3 runs of each; inputs are made once, in bench/out/)
# Prints a table of the median wall time, CPU time and peak RSS (GNU time -v) of each peer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shared=$(cd ../shared/bench && pwd)
out=$root/bench/out
runs=${1:-3}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target xlsx_peer xlsb_from_xlsx >/dev/null
peer=$root/build/bench/xlsx_peer

if [[ ! -f $out/inputs/large.xlsx || ! -d $out/inputs/many ]]; then
    "$shared/py" "$shared/make_workbooks.py" "$out/inputs" --only large,many
fi
mkdir -p "$out/xlsb/many"
[[ -f $out/xlsb/large.xlsb ]] || "$root/build/bench/xlsb_from_xlsx" "$out/inputs/large.xlsx" "$out/xlsb/large.xlsb"
if [[ ! -f $out/xlsb/many/book_199.xlsb ]]; then
    pairs=()
    for f in "$out"/inputs/many/*.xlsx; do pairs+=("$f" "$out/xlsb/many/$(basename "$f" .xlsx).xlsb"); done
    "$root/build/bench/xlsb_from_xlsx" "${pairs[@]}"
fi

# The floor for rewriting only the largest sheet: inflate it, deflate it again (zip's default level)
# and put it back into a copy whose other entries stay as stored.
sheet_floor() {
    local work entry
    work=$(mktemp -d)
    for f in "$@"; do
        entry=$(unzip -Zl "$f" | awk '$NF ~ /^xl\/worksheets\/[^\/]+\.(bin|xml)$/ { print $4, $NF }' |
                sort -k1,1nr | head -n1 | cut -d' ' -f2)
        unzip -q -o "$f" "$entry" -d "$work"
        cp "$f" "$work/new.zip"
        (cd "$work" && zip -q -X -nw new.zip "$entry")
        mv -f "$work/new.zip" "$f"
    done
    rm -rf "$work"
}
export -f sheet_floor

# name, input (relative to out/), command (gets the files appended)
peers=(
    "ours_xlsb|xlsb/large.xlsb|$peer 2.54"
    "ours_xlsx|inputs/large.xlsx|$peer 2.54"
    "zip_floor_full|xlsb/large.xlsb|bash $shared/peers/zip_floor.sh 2.54"
    "zip_floor_sheet|xlsb/large.xlsb|sheet_floor"
    "ours_xlsb|xlsb/many|$peer 2.54"
    "ours_xlsx|inputs/many|$peer 2.54"
    "zip_floor_full|xlsb/many|bash $shared/peers/zip_floor.sh 2.54"
)

work=$out/xlsb-work
echo "| peer | input | wall s, median | wall s, min-max | CPU s | peak RSS MiB |"
echo "|---|---|---:|---:|---:|---:|"
for line in "${peers[@]}"; do
    IFS='|' read -r name input command <<<"$line"
    walls=() cpu=0 rss=0
    for ((run = 0; run < runs; run++)); do
        rm -rf "$work" && mkdir -p "$work"
        cp -r "$out/$input" "$work/"
        target=$work/$(basename "$input")
        if [[ -d $target ]]; then files=("$target"/*); else files=("$target"); fi
        start=$EPOCHREALTIME
        /usr/bin/time -v -o "$work/time.txt" bash -c "$command \"\$@\" >/dev/null" _ "${files[@]}"
        end=$EPOCHREALTIME
        walls+=("$(echo "$end - $start" | bc -l)")
        cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$work/time.txt")
        rss=$(awk -F': ' '/Maximum resident/ { printf "%d", $2 / 1024 }' "$work/time.txt")
    done
    sorted=($(printf '%s\n' "${walls[@]}" | sort -g))
    median=${sorted[$((runs / 2))]}
    printf '| %s | %s | %.3f | %.3f-%.3f | %.2f | %s |\n' "$name" "$input" "$median" "${sorted[0]}" \
        "${sorted[$((runs - 1))]}" "$cpu" "$rss"
done
rm -rf "$work"
