#!/usr/bin/env bash
# Times kelbry-feed of a Release build against kelbry's own run of the same
# board: 32,767 records, every second one live, 16,383 users listed over
# LOG_DAYS 7. Rounds of pairs, kelbry in log mode (standard output to
# /dev/null) then kelbry-feed writing its Atom feed, both under faketime's
# speed-up (kelbry's pauses are sleeps, not CPU); CPU time (user + sys) of
# each run and the median of the ratios feed / kelbry. Exits 1 when that
# median passes 1.2.
#
#   bench/feed.sh [ROUNDS]   timed pairs (default 11) after a warm-up pair
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-11}

tools/deps faketime
source bench/common.sh
bench_build kelbry kelbry-sample kelbry-feed

bench_work kelbry-bench-feed
board=$work/h7
half_board "$board" 16383 7

cpu() { (cd "$board" && cpu_once "$work/report" "${fast[@]}" "$@"); }
declare -a a=() b=() r=()
for ((round = 0; round <= rounds; ++round)); do
  x=$(cpu "$build/kelbry" "$board")
  y=$(cpu "$build/kelbry-feed" --board-url https://bbs.example.org/ --output "$work/feed.xml" "$board")
  ((round > 0)) || continue  # the warm-up pair
  a+=("$x") b+=("$y") r+=("$(awk -v x="$x" -v y="$y" 'BEGIN {printf "%.4f", y / x}')")
done
entries=$(grep -c '<entry>' "$work/feed.xml" || true)
listed=$(grep -ac ' Baud' "$board/out/LOGON.MSG" || true)
ratio=$(median "${r[@]}")
echo "32,767 records, LOG_DAYS 7: kelbry listed $listed users; the feed has $entries entries"\
  "($(stat -c %s "$work/feed.xml") bytes)"
echo "kelbry CPU s by round: ${a[*]}"
echo "kelbry-feed CPU s by round: ${b[*]}"
echo "median: kelbry $(median "${a[@]}") s, kelbry-feed $(median "${b[@]}") s,"\
  "feed / kelbry $ratio (limit 1.2)"
awk -v t="$ratio" 'BEGIN {exit !(t <= 1.2)}'
