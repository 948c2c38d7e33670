#!/usr/bin/env bash
# Times two kelbry programs against each other on the benchmark's boards:
# rounds of A B pairs in log mode (standard output to /dev/null), CPU time
# (user + sys) of each run, and the median of the ratios B / A. For
# showing what a change saved, on a machine whose speed moves with its
# load: each pair runs within a few seconds.
#
#   bench/pair_builds.sh OLD_KELBRY NEW_KELBRY [ROUNDS]   (default 11)
#
# The 365-day board runs under faketime's speed-up, as in whole_run.sh.
# Needs the bench tools of build-bench (bench/whole_run.sh makes them).
set -euo pipefail
if [[ $# -lt 2 || $1 == --help ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  [[ $# -eq 1 && $1 == --help ]] && exit 0 || exit 2
fi
old=$(realpath "$1") new=$(realpath "$2") rounds=${3:-11}
cd "$(dirname "$0")/.."
build=$PWD/build-bench
cxx=${CXX:-g++}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j 4 --target kelbry-sample kelbry_core >/dev/null
"$cxx" -std=c++20 -O2 -Wall -Wextra -o "$build/measure" bench/tools/measure.cc
"$cxx" -std=c++20 -O2 -Wall -Wextra -Isrc -o "$build/day_board" bench/tools/day_board.cc \
  "$build/libkelbry_core.a"

work=$(mktemp -d /tmp/kp.XXXXXX)
trap 'rm -rf "$work"' EXIT
today=$(date +%F)
source bench/boards.sh
sample_board "$work/z0" 10
truncate -s 585 "$work/z0/users/USER.LST"
sample_board "$work/b1000" 1000
sample_board "$work/b1000000" 1000000
half_board "$work/h7" 16383 7
half_board "$work/h0" 0 7
half_board "$work/h365" 16383 365

median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
cpu() {  # DIR [PREFIX...] PROGRAM: one run's CPU seconds
  local dir=$1
  shift
  (cd "$dir" && "$build/measure" "$work/report" "$@" "$dir" >/dev/null)
  awk '{printf "%.6f\n", $1 + $2}' "$work/report"
}
echo "| board | old CPU s | new CPU s | new / old, median of $rounds pairs |"
echo "|---|---:|---:|---:|"
for board in z0 b1000 b1000000 h0 h7 h365; do
  prefix=()
  [[ $board != h365 ]] || prefix=(env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '+0 x100')
  declare -a a=() b=() r=()
  for ((round = 0; round <= rounds; ++round)); do
    x=$(cpu "$work/$board" "${prefix[@]}" "$old")
    y=$(cpu "$work/$board" "${prefix[@]}" "$new")
    ((round > 0)) || continue  # the warm-up round
    a+=("$x") b+=("$y") r+=("$(awk -v x="$x" -v y="$y" 'BEGIN {printf "%.4f", y / x}')")
  done
  echo "| $board | $(median "${a[@]}") | $(median "${b[@]}") | $(median "${r[@]}") |"
done
