#!/usr/bin/env bash
# Times two kelbry programs against each other on the benchmark's boards:
# rounds of A B pairs (B A every other round) in log mode (standard output
# to /dev/null), CPU time (user + sys) of each run, and the median of the
# ratios B / A. For
# showing what a change saved, on a machine whose speed moves with its
# load: each pair runs within a few seconds.
#
#   bench/pair_builds.sh OLD_KELBRY NEW_KELBRY [ROUNDS]   (default 11)
#
# The 365-day board runs under faketime's speed-up, as in whole_run.sh.
set -euo pipefail
if [[ $# -lt 2 || $1 == --help ]]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  [[ $# -eq 1 && $1 == --help ]] && exit 0 || exit 2
fi
old=$(realpath "$1") new=$(realpath "$2") rounds=${3:-11}
cd "$(dirname "$0")/.."
source bench/common.sh
bench_build kelbry-sample

bench_work kp
timing_boards "$work"

cpu() {  # DIR [PREFIX...] PROGRAM: one run's CPU seconds in DIR, on DIR
  local dir=$1
  shift
  (cd "$dir" && cpu_once "$work/report" "$@" "$dir")
}
echo "| board | old CPU s | new CPU s | new / old, median of $rounds pairs |"
echo "|---|---:|---:|---:|"
for board in z0 b1000 b1000000 h0 h7 h365; do
  prefix=()
  [[ $board != h365 ]] || prefix=("${fast[@]}")
  declare -a a=() b=() r=()
  for ((round = 0; round <= rounds; ++round)); do
    # Each pair in the other order than the one before: on a busy machine
    # the second run of a pair is often the slower.
    if ((round % 2)); then
      y=$(cpu "$work/$board" "${prefix[@]}" "$new")
      x=$(cpu "$work/$board" "${prefix[@]}" "$old")
    else
      x=$(cpu "$work/$board" "${prefix[@]}" "$old")
      y=$(cpu "$work/$board" "${prefix[@]}" "$new")
    fi
    ((round > 0)) || continue  # the warm-up round
    a+=("$x") b+=("$y") r+=("$(awk -v x="$x" -v y="$y" 'BEGIN {printf "%.4f", y / x}')")
  done
  echo "| $board | $(median "${a[@]}") | $(median "${b[@]}") | $(median "${r[@]}") |"
done
