#!/usr/bin/env bash
# quorvane-convert beside LibreOffice headless on the bench's inputs saved as .ods: the large
# workbook and the many small ones. The .ods inputs are made once by LibreOffice from the bench's
# .xlsx inputs (../shared/bench/make_workbooks.py) and kept in bench/out/ods-inputs.
#   bench/ods_bench.sh
# Prints wall time and peak memory (/usr/bin/time -v) of each program on fresh copies; LibreOffice
# "converts" by loading and saving each file as .ods, the least it does to write a converted file.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/bench/out
inputs=$out/ods-inputs
profile=$out/lo-profile

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quorvane-convert >/dev/null

if [[ ! -f $inputs/large.ods || ! -d $inputs/many ]]; then
    mkdir -p "$out/xlsx-inputs" "$inputs/many"
    /usr/bin/python3 ../shared/bench/make_workbooks.py "$out/xlsx-inputs" --only large,many
    soffice -env:UserInstallation=file://$profile --headless --convert-to ods --outdir "$inputs" \
        "$out/xlsx-inputs/large.xlsx" >/dev/null 2>&1
    soffice -env:UserInstallation=file://$profile --headless --convert-to ods --outdir "$inputs/many" \
        "$out/xlsx-inputs"/many/*.xlsx >/dev/null 2>&1
fi

measure() {  # label command...
    local label=$1
    shift
    local log
    log=$(mktemp)
    /usr/bin/time -v "$@" >/dev/null 2>"$log" || { cat "$log" >&2; exit 1; }
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
    printf '%-28s %10s  %8d MB\n' "$label" "$wall" $((rss / 1024))
    rm -f "$log"
}

index=$(build/src/cli/quorvane-convert --list | awk '$NF + 0 == 2.54 { print $1; exit }')
work=$out/ods-work
for input in large many; do
    for peer in quorvane libreoffice; do
        rm -rf "$work"
        mkdir -p "$work/out"
        if [[ $input == large ]]; then
            cp "$inputs/large.ods" "$work/"
        else
            cp "$inputs"/many/*.ods "$work/"
        fi
        files=("$work"/*.ods)
        if [[ $peer == quorvane ]]; then
            measure "$input quorvane-convert" build/src/cli/quorvane-convert --quiet --jobs 2 --conversion "$index" \
                "${files[@]}"
        else
            measure "$input LibreOffice" soffice -env:UserInstallation=file://$profile --headless --convert-to ods \
                --outdir "$work/out" "${files[@]}"
        fi
    done
done
echo "content.xml of large.ods: $(unzip -p "$inputs/large.ods" content.xml | wc -c) bytes"
