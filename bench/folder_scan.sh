#!/usr/bin/env bash
# Times "Add All Excel Files In Folder" over a generated tree of 100,000 files (1,110 folders,
# 100 files in each of the 1,000 deepest) against find(1) on the same tree.
#
#   bench/folder_scan.sh [BUILD_DIR]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake --build "$build" --target folder_scan_bench >/dev/null
bench=$(realpath "$build/bench/folder_scan_bench")

tree=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-scan-XXXXXX")
trap 'rm -rf "$tree"' EXIT
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
extensions = ["xlsx", "xlsm", "xls", "txt", "csv"]
for a in range(10):
    for b in range(10):
        for c in range(10):
            folder = os.path.join(root, f"Dept {a}", f"Year {b}", f"Batch {c}")
            os.makedirs(folder)
            for n in range(100):
                name = f"Report {n:03d}.{extensions[n % len(extensions)]}"
                open(os.path.join(folder, name), "w").close()
PY
echo "files: $(find "$tree" -type f | wc -l), folders: $(find "$tree" -type d | wc -l)"
echo "scan '*': $("$bench" "$tree" '*') rows; scan 'xl*': $("$bench" "$tree" 'xl*') rows"

if command -v hyperfine >/dev/null; then
    # find -type f reads only the folders; the scan also reads each matching file's attributes
    # (its rule needs them), which -perm makes find do as well.
    hyperfine --warmup 2 --runs 15 -N \
        "find $tree -type f" \
        "find $tree -type f -perm -u=w" \
        "$bench $tree *" \
        "find $tree -type f -iname *.xl*" \
        "$bench $tree xl*"
else
    for command in "find $tree -type f" "$bench $tree *"; do
        echo "$command"
        time (for i in 1 2 3 4 5; do $command >/dev/null; done)
    done
fi
