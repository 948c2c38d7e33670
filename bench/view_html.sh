#!/usr/bin/env bash
# Times kelbry-view --html of a Release build on the colour listing of a
# full board: 32,767 records, every second one live, all 16,383 live users
# listed over 7 days. Prints the CPU seconds (user + sys) of each round,
# their median and the page's size, and exits 1 when the median reaches
# 0.2 s.
#
#   bench/view_html.sh [ROUNDS]   timed rounds (default 7) after a warm-up
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-7}

tools/deps faketime
source bench/common.sh
bench_build kelbry kelbry-sample kelbry-view

bench_work kelbry-bench-view
half_board "$work/h7" 16383 7
(cd "$work/h7" && "${fast[@]}" "$build/kelbry" "$work/h7" >/dev/null)
listing=$work/h7/out/LOGON.CLR
listed=$(grep -ac ' Baud' "$listing" || true)

"$build/kelbry-view" --html "$listing" >/dev/null
times=()
for ((i = 0; i < rounds; i++)); do
  times+=("$(cpu_once "$work/report" "$build/kelbry-view" --html --output "$work/page.html" "$listing")")
done
median_s=$(median "${times[@]}")
echo "kelbry-view --html on LOGON.CLR of 32,767 records ($listed users listed,"\
  "$(stat -c %s "$listing") bytes) -> $(stat -c %s "$work/page.html") bytes"
echo "CPU seconds by round: ${times[*]}"
echo "median: $median_s s (limit 0.2 s)"
awk -v t="$median_s" 'BEGIN {exit !(t < 0.2)}'
