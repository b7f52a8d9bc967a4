#!/usr/bin/env bash
# The .xls host beside LibreOffice: the bench's inputs (../shared/bench/make_workbooks.py) saved as
# .xls once by LibreOffice (bench/xls_inputs.py, cached in bench/out/xls-inputs; large's
# 100,000-row sheet split in two), then quorvane-convert (2 jobs, bench/cli_peer.sh) and
# LibreOffice (../shared/bench/peers/lo_convert.py, one soffice for all files) convert fresh copies
# of the same files, RUNS times each, interleaved; every result is read back with xlrd
# (bench/xls_check.py).
#   bench/xls_run.sh            RUNS=3 by default; INPUTS="small large many"
# Results: bench/out/xls-results.md
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shared=$(cd ../shared/bench && pwd)
out=$root/bench/out
runs=${RUNS:-3}
inputs=${INPUTS:-small large many}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target quorvane-convert >/dev/null
[[ -f $out/inputs/large.xlsx ]] || "$shared/py" "$shared/make_workbooks.py" "$out/inputs"
[[ -f $out/xls-inputs/large.xls ]] || "$shared/py" bench/xls_inputs.py "$out/inputs" "$out/xls-inputs"

peers=(cli libreoffice)
declare -A command=(
    [cli]="bash $root/bench/cli_peer.sh $root/build/src/cli/quorvane-convert 2 2.54"
    [libreoffice]="$shared/py $shared/peers/lo_convert.py 2.54"
)
work=$out/xls-work
results=$out/xls-results.tsv
: >"$results"
for input in $inputs; do
    for run in $(seq "$runs"); do
        for peer in "${peers[@]}"; do
            rm -rf "$work" && mkdir -p "$work"
            if [[ $input == many ]]; then
                cp -r "$out/xls-inputs/many" "$work/many"
                files=("$work"/many/*.xls)
            else
                cp "$out/xls-inputs/$input.xls" "$work/"
                files=("$work/$input.xls")
            fi
            start=$EPOCHREALTIME
            # shellcheck disable=SC2086
            /usr/bin/time -v -o "$work/time.txt" ${command[$peer]} "${files[@]}" >"$work/log.txt" 2>&1
            end=$EPOCHREALTIME
            rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
            cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$work/time.txt")
            bytesIn=$(du -cb "$out/xls-inputs/$input"* | tail -1 | cut -f1)
            if [[ $input == many ]]; then
                bytesIn=$(du -cb "$out/xls-inputs/many"/*.xls | tail -1 | cut -f1)
            fi
            bytesOut=$(du -cb "${files[@]}" | tail -1 | cut -f1)
            wall=$(echo "$end - $start" | bc)
            if [[ $run == "$runs" ]]; then
                before=$out/xls-inputs/$input.xls
                [[ $input == many ]] && before=$out/xls-inputs/many
                after=${files[0]}
                [[ $input == many ]] && after=$work/many
                check=$("$shared/py" bench/xls_check.py 2.54 "$before" "$after" || true)
                echo "$peer $input: $check"
            fi
            printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$peer" "$input" "$run" "$wall" "$cpu" "$rss" "$bytesIn" \
                "$bytesOut" >>"$results"
        done
    done
done
rm -rf "$work"
python3 - "$results" >"$out/xls-results.md" <<'PY'
import statistics, sys
rows = [line.rstrip('\n').split('\t') for line in open(sys.argv[1])]
groups = {}
for peer, input_, run, wall, cpu, rss, bytes_in, bytes_out in rows:
    groups.setdefault((input_, peer), []).append((float(wall), float(cpu), int(rss), int(bytes_in), int(bytes_out)))
print('| peer | input | wall s, median | wall s, min-max | CPU s | peak RSS MiB | output / input | LibreOffice / ours |')
print('|---|---|---:|---:|---:|---:|---:|---:|')
for (input_, peer), runs in groups.items():
    walls = [r[0] for r in runs]
    ours = statistics.median(w for w, *_ in groups.get((input_, 'cli'), runs))
    lo = statistics.median(w for w, *_ in groups.get((input_, 'libreoffice'), runs))
    print('| %s | %s | %.3g | %.3g-%.3g | %.2f | %d | %.3f | %s |' % (
        peer, input_, statistics.median(walls), min(walls), max(walls), statistics.median(r[1] for r in runs),
        max(r[2] for r in runs) // 1024, runs[-1][4] / runs[-1][3], '%.1f' % (lo / ours) if peer == 'cli' else '-'))
PY
cat "$out/xls-results.md"
