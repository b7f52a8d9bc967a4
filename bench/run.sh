#!/usr/bin/env bash
# Measures the program's engine (bench/xlsx_peer) beside the peers of ../shared/bench in one run,
# then checks its results as a user would see them (--shown).
#   bench/run.sh [run_peers.sh options, e.g. --runs 3 --inputs large]
# Results: bench/out/results.md (the table), bench/out/shown/ (the --shown checks).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shared=$(cd ../shared/bench && pwd)
out=$root/bench/out

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target xlsx_peer >/dev/null

status=0
bash "$shared/run_peers.sh" --out "$out" --peer "ours=$root/build/bench/xlsx_peer" "$@" || status=$?

# The program converts what a cell shows: percentages and fractions stay, while text that shows a
# number ("0042") is converted on purpose. --shown expects the former; the latter is listed apart.
mkdir -p "$out/shown"
for input in small large many; do
    case $input in
        many) before=$out/inputs/many; after=$out/work/ours/many ;;
        *) before=$out/inputs/$input.xlsx; after=$out/work/ours/$input.xlsx ;;
    esac
    [[ -e $after ]] || continue
    report=$out/shown/$input.txt
    "$shared/py" "$shared/check_converted.py" 2.54 "$before" "$after" --shown --show 100000 >"$report" 2>&1 || true
    texts=$(grep -c "^ .*str '.*' changed to\|^ .*str '.*' became number" "$report" || true)
    echo "shown check, $input: $(grep -v '^ ' "$report" | tail -n1) (number-looking text converted on purpose: $texts)"
done
exit $status
