#!/usr/bin/env bash
# Lists which folders of src/core include which others (with the number of includes), then the folders
# from the top down, and fails when the includes go round in a circle: a folder must only include
# folders below it, so that each can be understood, built and tested without those above it.
# Usage: scripts/core-folders.sh [src/core]
set -euo pipefail
core=${1:-"$(dirname "$0")/../src/core"}
cd "$core"

edges=$(
    grep -H -o '^#include "[A-Za-z0-9_]*/' */*.h */*.cpp |
        sed 's@^\([^/]*\)/[^:]*:#include "\([^/]*\)/$@\1 \2@' |
        while read -r from to; do
            if [ "$to" != "$from" ] && [ -d "$to" ]; then echo "$from $to"; fi
        done | sort | uniq -c
)
echo "$edges" | awk '{ printf "%-12s -> %-12s %3d\n", $2, $3, $1 }'

folders=$(ls -d */ | tr -d /)
loops=$(mktemp)
trap 'rm -f "$loops"' EXIT
# tsort names each loop on standard error, and still prints an order.
order=$({ echo "$edges" | awk '{ print $2, $3 }'; for f in $folders; do echo "$f $f"; done; } |
    tsort 2>"$loops" || true)
if [ -s "$loops" ]; then
    cat "$loops" >&2
    echo "src/core: the folders above include each other" >&2
    exit 1
fi
# Each folder one storey above the highest folder it includes: the house drawing, top floor first.
{ echo "$edges" | awk '{ print "edge", $2, $3 }'; echo "order" $order; } | awk '
    $1 == "edge" { below[$2] = below[$2] " " $3; next }
    $1 == "order" {
        for (i = NF; i >= 2; --i) {
            f = $i; level[f] = 0
            n = split(below[f], to, " ")
            for (j = 1; j <= n; ++j) if (level[to[j]] + 1 > level[f]) level[f] = level[to[j]] + 1
            if (level[f] > top) top = level[f]
            floor[level[f]] = floor[level[f]] " " f
        }
        for (l = top; l >= 0; --l) printf "storey %d:%s\n", l, floor[l]
    }'
