#!/usr/bin/env bash
# Two builds of quorvane-convert on the bench's large inputs, in one run, interleaved, so that load
# on the machine falls on both alike: the million-number workbook as .xlsx, as .xlsb (written by
# bench/xlsb_from_xlsx), as .xls (two sheets, saved by LibreOffice: bench/xls_inputs.py) and as .ods
# (saved by LibreOffice). Inputs are made once, in bench/out/.
#   bench/before_after.sh BEFORE AFTER [RUNS]     RUNS=5 by default
# Prints per format and program the median and min-max wall time, and AFTER / BEFORE.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shared=$(cd ../shared/bench && pwd)
out=$root/bench/out
before=$(realpath "$1") after=$(realpath "$2") runs=${3:-5}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target xlsb_from_xlsx >/dev/null
[[ -f $out/inputs/large.xlsx ]] || /usr/bin/python3 "$shared/make_workbooks.py" "$out/inputs"
[[ -f $out/xlsb/large.xlsb ]] || { mkdir -p "$out/xlsb"; build/bench/xlsb_from_xlsx "$out/inputs/large.xlsx" "$out/xlsb/large.xlsb"; }
[[ -f $out/xls-inputs/large.xls ]] || /usr/bin/python3 bench/xls_inputs.py "$out/inputs" "$out/xls-inputs"
if [[ ! -f $out/ods-inputs/large.ods ]]; then
    profile=$(mktemp -d)
    mkdir -p "$out/ods-inputs/new"
    soffice "-env:UserInstallation=file://$profile" --headless --convert-to ods --outdir "$out/ods-inputs/new" \
        "$out/inputs/large.xlsx" >/dev/null 2>&1
    mv "$out/ods-inputs/new/large.ods" "$out/ods-inputs/" && rmdir "$out/ods-inputs/new" && rm -rf "$profile"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$work/results.tsv
for input in "$out/inputs/large.xlsx" "$out/xlsb/large.xlsb" "$out/xls-inputs/large.xls" "$out/ods-inputs/large.ods"; do
    for run in $(seq "$runs"); do
        for which in before after; do
            program=$before
            [[ $which == after ]] && program=$after
            copy=$work/$(basename "$input")
            cp "$input" "$copy"
            start=$EPOCHREALTIME
            bash bench/cli_peer.sh "$program" 2 2.54 "$copy" >/dev/null
            end=$EPOCHREALTIME
            printf '%s\t%s\t%s\n' "$(basename "$input")" "$which" "$(echo "$end - $start" | bc)" >>"$results"
        done
    done
done
python3 - "$results" <<'PY'
import collections, statistics, sys
times = collections.defaultdict(list)
for line in open(sys.argv[1]):
    name, which, wall = line.split('\t')
    times[name, which].append(float(wall))
print('| input | before s, median (min-max) | after s, median (min-max) | after / before |')
print('|---|---:|---:|---:|')
for name in dict.fromkeys(n for n, _ in times):
    b, a = times[name, 'before'], times[name, 'after']
    fmt = lambda t: f'{statistics.median(t):.3f} ({min(t):.3f}-{max(t):.3f})'
    print(f'| {name} | {fmt(b)} | {fmt(a)} | {statistics.median(a) / statistics.median(b):.2f} |')
PY
