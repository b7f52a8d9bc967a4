#!/usr/bin/env bash
# quorvane-convert as a peer of ../shared/bench/run_peers.sh, which runs `CMD FACTOR FILE...`:
# the factor is looked up in the catalogue (--list) and the files converted in place.
#   bench/cli_peer.sh PROGRAM JOBS FACTOR FILE...
set -euo pipefail
program=$1 jobs=$2 factor=$3
shift 3
# A history and settings of their own, so that benchmarks never fill the user's.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state XDG_CACHE_HOME=$home/cache
index=$("$program" --list | awk -v f="$factor" '$NF + 0 == f + 0 { print $1; exit }')
[[ -n $index ]] || { echo "no conversion with factor $factor" >&2; exit 2; }
"$program" --quiet --jobs "$jobs" --conversion "$index" "$@"
