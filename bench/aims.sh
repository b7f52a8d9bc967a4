#!/usr/bin/env bash
# Every speed ratio the program aims at, in one run, with the peers on the same inputs and load:
# quorvane-convert (2 jobs) on the million-number workbook as .xlsx, .xlsb, .xls and .ods and on the
# 200 small .xlsx books, beside openpyxl (.xlsx), LibreOffice headless converting through its API
# (.ods, .xls, the small books) and the zip floor of the same file (unzip + zip -6: every entry, and
# for .xlsx also its largest sheet alone). Inputs are the ones bench/before_after.sh makes.
#   bench/aims.sh [RUNS] [PROGRAM]        3 runs by default; PROGRAM defaults to build/'s
# Runs are interleaved; prints the median wall time of each and the ratios. Results in bench/out/aims.md.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shared=$(cd ../shared/bench && pwd)
out=$root/bench/out
runs=${1:-3}
program=$(realpath "${2:-build/src/cli/quorvane-convert}")
[[ -x $program ]] || { echo "aims.sh: no program at $program" >&2; exit 2; }
[[ -f $out/inputs/large.xlsx && -f $out/xlsb/large.xlsb && -f $out/xls-inputs/large.xls && -f $out/ods-inputs/large.ods ]] ||
    { echo "aims.sh: make the inputs first with bench/before_after.sh" >&2; exit 2; }
"$shared/py" --which >/dev/null

ours="bash $root/bench/cli_peer.sh $program 2 2.54"
lo="$shared/py $shared/peers/lo_convert.py 2.54"
openpyxl="$shared/py $shared/peers/openpyxl_convert.py 2.54"
floor="bash $shared/peers/zip_floor.sh 2.54"
sheetFloor="bash $shared/peers/zip_floor.sh --largest-sheet 2.54"
# input name, input path, then the peers: name=command
cases=(
    "large.xlsx|$out/inputs/large.xlsx|ours=$ours|openpyxl=$openpyxl|floor=$floor|sheet_floor=$sheetFloor"
    "large.xlsb|$out/xlsb/large.xlsb|ours=$ours|floor=$floor"
    "large.xls|$out/xls-inputs/large.xls|ours=$ours|libreoffice=$lo"
    "large.ods|$out/ods-inputs/large.ods|ours=$ours|libreoffice=$lo|floor=$floor"
    "many|$out/inputs/many|ours=$ours|libreoffice=$lo"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
results=$out/aims.tsv
: >"$results"
for run in $(seq "$runs"); do
    for case in "${cases[@]}"; do
        IFS='|' read -r -a fields <<<"$case"
        name=${fields[0]} input=${fields[1]}
        for peer in "${fields[@]:2}"; do
            rm -rf "$work/files" && mkdir -p "$work/files"
            if [[ -d $input ]]; then
                cp "$input"/*.xlsx "$work/files/"
            else
                cp "$input" "$work/files/"
            fi
            start=$EPOCHREALTIME
            # shellcheck disable=SC2086
            /usr/bin/time -v -o "$work/time.txt" ${peer#*=} "$work"/files/* >"$work/log.txt" 2>&1 ||
                { echo "aims.sh: ${peer%%=*} failed on $name:" >&2; cat "$work/log.txt" >&2; exit 1; }
            end=$EPOCHREALTIME
            rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
            cpu=$(awk -F': ' '/User time|System time/ { s += $2 } END { print s }' "$work/time.txt")
            printf '%s\t%s\t%s\t%s\t%s\n' "$name" "${peer%%=*}" "$(echo "$end - $start" | bc)" "$cpu" "$rss" >>"$results"
            printf '%-10s %-12s run %s: %s s\n' "$name" "${peer%%=*}" "$run" "$(echo "$end - $start" | bc)"
        done
    done
done
python3 - "$results" <<'PY' | tee "$out/aims.md"
import statistics, sys
rows = [line.rstrip('\n').split('\t') for line in open(sys.argv[1])]
runs = {}
for name, peer, wall, cpu, rss in rows:
    runs.setdefault(name, {}).setdefault(peer, []).append((float(wall), float(cpu), int(rss)))
print('| input | peer | wall s, median | min-max | CPU s, median | peak RSS MiB | peer / ours | ours / peer |')
print('|---|---|---:|---:|---:|---:|---:|---:|')
for name, peers in runs.items():
    ours = statistics.median(w for w, _, _ in peers['ours'])
    for peer, got in peers.items():
        walls = [w for w, _, _ in got]
        wall = statistics.median(walls)
        print('| %s | %s | %.3f | %.3f-%.3f | %.2f | %d | %s | %s |' % (
            name, peer, wall, min(walls), max(walls), statistics.median(c for _, c, _ in got),
            max(r for _, _, r in got) // 1024, '-' if peer == 'ours' else '%.1f' % (wall / ours),
            '-' if peer == 'ours' else '%.2f' % (ours / wall)))
PY
