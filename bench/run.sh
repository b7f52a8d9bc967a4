#!/usr/bin/env bash
# Measures the program's engine (bench/xlsx_peer, peer "ours") and quorvane-convert with two jobs
# (peer "cli") beside the peers of ../shared/bench in one run, then checks the engine's results as a
# user would see them (--shown).
#   bench/run.sh [run_peers.sh options, e.g. --runs 3 --inputs large]
#   SHOWN_ONLY=1 bench/run.sh     only the --shown checks, on inputs made by an earlier run
# Results: bench/out/results.md (the table), bench/out/shown/ (the --shown checks).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
shared=$(cd ../shared/bench && pwd)
out=$root/bench/out

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target xlsx_peer quorvane-convert >/dev/null

status=0
if [[ -z ${SHOWN_ONLY:-} ]]; then
    bash "$shared/run_peers.sh" --out "$out" --peer "ours=$root/build/bench/xlsx_peer" \
        --peer "cli=$root/bench/cli_peer.sh $root/build/src/cli/quorvane-convert 2" "$@" || status=$?
fi

# The program converts what a cell shows: percentages and fractions stay, while text that shows a
# number ("0042") is converted on purpose. --shown expects the former; the latter is listed apart.
work=$out/shown/work
rm -rf "$work" && mkdir -p "$work"
for input in small large many; do
    case $input in
        many) before=$out/inputs/many; after=$work/many; cp -r "$before" "$after"; files=("$after"/*.xlsx) ;;
        *) before=$out/inputs/$input.xlsx; after=$work/$input.xlsx; cp "$before" "$after"; files=("$after") ;;
    esac
    "$root/build/bench/xlsx_peer" 2.54 "${files[@]}" >/dev/null
    report=$out/shown/$input.txt
    "$shared/py" "$shared/check_converted.py" 2.54 "$before" "$after" --shown --show 1000000 >"$report" 2>&1 || true
    texts=$(grep -c "^  \[value\] .*: text '.*' became number" "$report" || true)
    fractions=$(grep -c "^  \[value\] .*: number .* shown as '# ?/?' was converted" "$report" || true)
    echo "shown check, $input: $(grep -v '^ ' "$report" | tail -n1 | sed "s|$out/||g")"
    echo "    of which number-looking text converted on purpose: $texts"
    echo "    of which numbers under '# ?/?' that show no fraction (\"17    \"), so a plain number: $fractions"
done
rm -rf "$work"
exit $status
