#!/usr/bin/env bash
# quorvane-convert beside LibreOffice headless on the bench's inputs saved as .ods: the large
# workbook and the many small ones. The .ods inputs are made once by LibreOffice from the bench's
# .xlsx inputs (../shared/bench/make_workbooks.py) and kept in bench/out/ods-inputs.
#   bench/ods_bench.sh                 RUNS=5 bench/ods_bench.sh     INPUTS=large bench/ods_bench.sh
#   QUORVANE=path/to/quorvane-convert bench/ods_bench.sh    (another build; LibreOffice is skipped
#                                                            when NO_LIBREOFFICE=1)
# Each run converts fresh copies, the two programs taking turns; prints the median and range of
# the wall time, the CPU time and the peak memory (/usr/bin/time -v) of each. LibreOffice
# "converts" by loading and saving each file as .ods, the least it does to write a converted file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/bench/out
inputs=$out/ods-inputs
profile=$out/lo-profile
runs=${RUNS:-3}
quorvane=${QUORVANE:-}

if [[ -z $quorvane ]]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build build --target quorvane-convert >/dev/null
    quorvane=$root/build/src/cli/quorvane-convert
fi

lo=(soffice "-env:UserInstallation=file://$profile" --headless --convert-to ods --outdir)  # OUTDIR FILE...

# Made once; a set left incomplete by an interrupted run is made again.
count() { find "$1" -maxdepth 1 -name "*.$2" 2>/dev/null | wc -l; }
if [[ ! -f $out/xlsx-inputs/large.xlsx || $(count "$out/xlsx-inputs/many" xlsx) -eq 0 ]]; then
    mkdir -p "$out/xlsx-inputs"
    /usr/bin/python3 ../shared/bench/make_workbooks.py "$out/xlsx-inputs" --only large,many
fi
if [[ ! -f $inputs/large.ods ]]; then
    mkdir -p "$inputs/new"
    "${lo[@]}" "$inputs/new" "$out/xlsx-inputs/large.xlsx" >/dev/null 2>&1
    mv "$inputs/new/large.ods" "$inputs/" && rmdir "$inputs/new"
fi
if [[ $(count "$inputs/many" ods) -ne $(count "$out/xlsx-inputs/many" xlsx) ]]; then
    rm -rf "$inputs/many" "$inputs/many.new" && mkdir -p "$inputs/many.new"
    "${lo[@]}" "$inputs/many.new" "$out/xlsx-inputs"/many/*.xlsx >/dev/null 2>&1
    [[ $(count "$inputs/many.new" ods) -eq $(count "$out/xlsx-inputs/many" xlsx) ]] ||
        { echo "LibreOffice did not save every small workbook as .ods" >&2; exit 1; }
    mv "$inputs/many.new" "$inputs/many"
fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT
measure() {  # input peer command...
    local input=$1 peer=$2
    shift 2
    local log
    log=$(mktemp)
    /usr/bin/time -v "$@" >/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
    awk -F': ' -v input="$input" -v peer="$peer" '
        /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = 0; for (i = 1; i <= n; ++i) wall = wall * 60 + t[i] }
        /User time/ { cpu += $2 } /System time/ { cpu += $2 }
        /Maximum resident set size/ { rss = $2 }
        END { printf "%s\t%s\t%.3f\t%.2f\t%d\n", input, peer, wall, cpu, rss }' "$log" >>"$results"
    rm -f "$log"
}

index=$("$quorvane" --list | awk '$NF + 0 == 2.54 { print $1; exit }')
work=$out/ods-work
peers=(quorvane)
[[ -n ${NO_LIBREOFFICE:-} ]] || peers+=(libreoffice)
for input in ${INPUTS:-large many}; do
    for ((run = 1; run <= runs; ++run)); do
        for peer in "${peers[@]}"; do
            rm -rf "$work"
            mkdir -p "$work/out"
            if [[ $input == large ]]; then
                cp "$inputs/large.ods" "$work/"
            else
                cp "$inputs"/many/*.ods "$work/"
            fi
            files=("$work"/*.ods)
            if [[ $peer == quorvane ]]; then
                measure "$input" quorvane-convert "$quorvane" --quiet --jobs 2 --conversion "$index" "${files[@]}"
            else
                measure "$input" LibreOffice "${lo[@]}" "$work/out" "${files[@]}"
            fi
        done
    done
done
rm -rf "$work"

/usr/bin/python3 - "$results" <<'SUMMARY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    input, peer, wall, cpu, rss = line.split("\t")
    rows.setdefault((input, peer), []).append((float(wall), float(cpu), int(rss)))
print(f"{'input':6} {'program':17} {'runs':>4} {'wall s, median':>14} {'wall s, range':>14} {'CPU s, median':>13} {'peak RSS MiB':>12}")
for (input, peer), runs in rows.items():
    walls = sorted(r[0] for r in runs)
    print(f"{input:6} {peer:17} {len(runs):4} {statistics.median(walls):14.3f} {walls[0]:6.3f}-{walls[-1]:<7.3f}"
          f" {statistics.median(r[1] for r in runs):13.2f} {statistics.median(r[2] for r in runs) / 1024:12.0f}")
SUMMARY
content=$(unzip -p "$inputs/large.ods" content.xml | wc -c)
echo "content.xml of large.ods: $content bytes; the memory aim, twice that plus 64 MiB: $(((2 * content) / 1048576 + 64)) MiB"
