#!/usr/bin/env bash
# Runs two kelbry programs on the same boards and compares what each
# leaves: LOGON.MSG, LOGON.CLR, the console log and the exit status. For
# checking that a faster build writes the same bytes as an older one.
#
#   bench/compare_builds.sh OLD_KELBRY NEW_KELBRY
#
# The boards: the sample mix at 1,000 and 100,000 records; 32,767 records
# half of them live and listed over 7 and 365 days; the same with the
# optional settings (sorting by name, city and state, days without new
# users, short pages, other colours, 3, 20 and 30 days); and two whose
# names and cities are random bytes. The boards' tools are built in
# build-bench.
set -euo pipefail
if [[ $# -ne 2 || $1 == --help ]]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  [[ $# -eq 1 && $1 == --help ]] && exit 0 || exit 2
fi
old=$(realpath "$1") new=$(realpath "$2")
cd "$(dirname "$0")/.."
source bench/common.sh
bench_build kelbry-sample

bench_work kc
command -v faketime >/dev/null || fast=()

boards=()
settings() {  # NAME SETTING...: more lines for the board's KELBRY.CFG
  local name=$1 setting
  shift
  for setting in "$@"; do printf '%s\r\n' "$setting" >>"$work/$name/KELBRY.CFG"; done
  boards+=("$name")
}
sample() {  # NAME RECORDS DAYS SEED [SETTING...]
  sample_board "$work/$1" "$2" "$3" "$4"
  settings "$1" "${@:5}"
}
half() {  # NAME DAYS [SETTING...]
  half_board "$work/$1" 16383 "$2"
  settings "$1" "${@:3}"
}
sample mix1000 1000 14 1
sample mix100000 100000 14 2
half h7 7
half h365 365
half h7-name 7 SORT_NAME
half h20-opts 20 SORT_NAME INCLUDE_CITY_STATE INCLUDE_NO_NEW_USER_DAYS "PAGE_LENGTH 7"
sample mix-3 3000 30 3 "LOG_DAYS 3" "FORE_COLOR 14" "BACK_COLOR 1"
sample mix-30 3000 30 4 "LOG_DAYS 30" INCLUDE_CITY_STATE INCLUDE_NO_NEW_USER_DAYS
sample random1 3000 10 5 "LOG_DAYS 10" SORT_NAME INCLUDE_CITY_STATE
"$build/scramble_board" "$work/random1/users/USER.LST" 5
sample random2 3000 10 6 "LOG_DAYS 10" INCLUDE_CITY_STATE INCLUDE_NO_NEW_USER_DAYS
"$build/scramble_board" "$work/random2/users/USER.LST" 6

run() {  # PROGRAM BOARD TAG: the run's listings, log and status under TAG
  local program=$1 dir=$work/$2 tag=$3 status=0
  rm -f "$dir"/out/LOGON.*
  (cd "$dir" && "${fast[@]}" "$program" "$dir" >"$work/$2.$tag.log" 2>&1) || status=$?
  echo "$status" >"$work/$2.$tag.status"
  for listing in "$dir"/out/LOGON.*; do
    if [[ -e $listing ]]; then mv "$listing" "$work/$2.$tag.$(basename "$listing")"; fi
  done
}
keep=${KEEP_COMPARED:-}
[[ -z $keep ]] || trap - EXIT
different=0
for board in "${boards[@]}"; do
  run "$old" "$board" old
  run "$new" "$board" new
  for what in LOGON.MSG LOGON.CLR log status; do
    if ! cmp -s "$work/$board.old.$what" "$work/$board.new.$what"; then
      echo "$board: $what differs"
      different=1
    fi
  done
  bytes=$(cat "$work/$board.new.LOGON.MSG" 2>/dev/null | wc -c)
  echo "$board: compared (LOGON.MSG $bytes bytes, exit $(cat "$work/$board.new.status"))"
done
exit "$different"
