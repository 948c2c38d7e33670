#!/usr/bin/env bash
# Times whole runs of a Release build of kelbry on sample boards: CPU time
# (user + sys) and peak resident memory beside `cat USER.LST > /dev/null`
# on the same file, in log mode and on a terminal; one crowded day against
# a quiet one; and the system calls on the scratch file. Ends with the
# micro-benchmarks. Prints the figures; needs a few GB free under /tmp.
#
#   bench/whole_run.sh [ROUNDS]   timed rounds of each command (default 7)
#
# Pauses (1 s banner, 200 ms a day) are part of a run and take no CPU, so
# every run lasts a few seconds of wall time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-7}

tools/deps strace
command -v script >/dev/null || tools/deps bsdutils

build=$root/build-bench
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$jobs" --target kelbry kelbry-sample kelbry_bench >/dev/null
cxx=${CXX:-g++}
"$cxx" -std=c++20 -O2 -Wall -Wextra -o "$build/measure" bench/tools/measure.cc
"$cxx" -std=c++20 -O2 -Wall -Wextra -Isrc -o "$build/day_board" bench/tools/day_board.cc \
  "$build/libkelbry_core.a"
kelbry=$build/kelbry
measure=$build/measure

work=$(mktemp -d /tmp/kelbry-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
# KELBRY lists by the system date; the boards are made for today.
today=$(date +%F)

echo "## Machine"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) cores"
echo "RAM: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "Kernel: $(uname -sr)"
echo "Compiler: $("$cxx" --version | head -1)"
echo "Date of the boards: $today"
echo

# The median of the arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# run_once MODE DIR COMMAND...: one timed run in DIR; prints "cpu_s rss_kib".
# MODE log: stdout to /dev/null; tty: under a pseudo-terminal.
run_once() {
  local mode=$1 dir=$2
  shift 2
  local report=$work/report
  if [[ $mode == tty ]]; then
    local line
    printf -v line '%q ' "$measure" "$report" "$@"
    (cd "$dir" && script -qfec "$line" /dev/null >/dev/null)
  else
    (cd "$dir" && "$measure" "$report" "$@" >/dev/null)
  fi
  awk '{ if ($4 != 0) exit 1; printf "%.4f %d\n", $1 + $2, $3 }' "$report"
}

# stats VALUES...: "median best".
stats() { echo "$(median "$@") $(printf '%s\n' "$@" | sort -g | head -1)"; }

make_board() {  # DIR RECORDS [DAYS]
  "$build/kelbry-sample" "$1" --records "$2" --days "${3:-14}" --seed 1 --today "$today" \
    >/dev/null
}

echo "## Whole runs ($runs rounds after a warm-up round, warm page cache)"
echo
echo "Each round runs cat, kelbry in log mode and kelbry on a terminal, in turn."
echo
echo "The ratio is kelbry's CPU time over cat's: the median of the ratios of"
echo "the rounds (each round's two runs met the same load), then the ratio of"
echo "the medians and that of the best runs."
echo
echo "| records | mode | kelbry CPU s, median (best) | cat CPU s, median (best) |" \
  "ratio: of rounds / of medians / of bests | kelbry peak RSS KiB |"
echo "|---:|---|---:|---:|---:|---:|"
declare -A rss_of
for records in 1000 32767 1000000; do
  board=$work/b$records
  make_board "$board" "$records"
  cat_cpu=() log_cpu=() tty_cpu=() log_rss=() tty_rss=() log_ratio=() tty_ratio=()
  for ((round = 0; round <= runs; ++round)); do
    r=$(run_once log "$board" cat users/USER.LST)
    read -r c _ <<<"$r"
    r=$(run_once log "$board" "$kelbry" "$board")
    read -r l lr <<<"$r"
    r=$(run_once tty "$board" "$kelbry" "$board")
    read -r t tr <<<"$r"
    ((round > 0)) || continue  # the warm-up round
    cat_cpu+=("$c") log_cpu+=("$l") tty_cpu+=("$t") log_rss+=("$lr") tty_rss+=("$tr")
    log_ratio+=("$(awk -v a="$l" -v b="$c" 'BEGIN {print (b > 0 ? a / b : 0)}')")
    tty_ratio+=("$(awk -v a="$t" -v b="$c" 'BEGIN {print (b > 0 ? a / b : 0)}')")
  done
  read -r cat_med cat_best < <(stats "${cat_cpu[@]}")
  for mode in log tty; do
    if [[ $mode == log ]]; then
      read -r med best < <(stats "${log_cpu[@]}")
      rss=$(median "${log_rss[@]}")
      paired=$(median "${log_ratio[@]}")
    else
      read -r med best < <(stats "${tty_cpu[@]}")
      rss=$(median "${tty_rss[@]}")
      paired=$(median "${tty_ratio[@]}")
    fi
    rss_of[$records-$mode]=$rss
    ratios=$(awk -v p="$paired" -v a="$med" -v b="$cat_med" -v c="$best" -v d="$cat_best" \
      'BEGIN {printf "%.2f / %.2f / %.2f", p, (b > 0 ? a / b : 0), (d > 0 ? c / d : 0)}')
    echo "| $records | $mode | $med ($best) | $cat_med ($cat_best) | $ratios | $rss |"
  done
  [[ $records == 1000000 ]] || rm -rf "$board"
done
echo
for mode in log tty; do
  echo "Peak RSS growth from 1,000 to 1,000,000 records ($mode):" \
    "$((rss_of[1000000-$mode] - rss_of[1000-$mode])) KiB"
done
echo

echo "## One day, LOG_DAYS 1: 30,000 new users against 300 (32,767 live records)"
echo
echo "| order | new users | mode | kelbry CPU s, median | peak RSS KiB |"
echo "|---|---:|---|---:|---:|"
day=$work/day
make_board "$day" 10 1
cp "$day/KELBRY.CFG" "$work/KELBRY.CFG"
declare -A day_cpu
for order in number name; do
  cp "$work/KELBRY.CFG" "$day/KELBRY.CFG"
  printf 'LOG_DAYS 1\r\n' >>"$day/KELBRY.CFG"
  [[ $order == number ]] || printf 'SORT_NAME\r\n' >>"$day/KELBRY.CFG"
  for listed in 300 30000; do
    "$build/day_board" "$day/users/USER.LST" 32767 "$listed" "$today" >/dev/null
    log_cpu=() tty_cpu=() log_rss=() tty_rss=()
    for ((round = 0; round <= runs; ++round)); do
      r=$(run_once log "$day" "$kelbry" "$day")
      read -r l lr <<<"$r"
      r=$(run_once tty "$day" "$kelbry" "$day")
      read -r t tr <<<"$r"
      ((round > 0)) || continue
      log_cpu+=("$l") tty_cpu+=("$t") log_rss+=("$lr") tty_rss+=("$tr")
    done
    day_cpu[$order-$listed-log]=$(median "${log_cpu[@]}")
    day_cpu[$order-$listed-tty]=$(median "${tty_cpu[@]}")
    echo "| $order | $listed | log | ${day_cpu[$order-$listed-log]} | $(median "${log_rss[@]}") |"
    echo "| $order | $listed | tty | ${day_cpu[$order-$listed-tty]} | $(median "${tty_rss[@]}") |"
  done
done
echo
for order in number name; do
  for mode in log tty; do
    echo "30,000 users cost $(awk -v a="${day_cpu[$order-30000-$mode]}" \
      -v b="${day_cpu[$order-300-$mode]}" 'BEGIN {printf "%.3f", a - b}') s more CPU" \
      "than 300 (by $order, $mode)"
  done
done
echo

echo "## System calls (strace -f, log mode, 1,000,000 records, LOG_DAYS 7)"
echo
big=$work/b1000000
(cd "$big" && strace -c -f -o "$work/strace-c" "$kelbry" "$big" >/dev/null)
echo '```'
grep -E '^ *%|^-|read|write|openat|close|lseek|unlink|total' "$work/strace-c" | grep -v '^$'
echo '```'
(cd "$big" && strace -f -y -e trace=openat,read,write,close,unlink,unlinkat \
  -o "$work/strace-y" "$kelbry" "$big" >/dev/null)
calls_on() {  # SYSCALL PATTERN: calls on descriptors whose path matches
  grep -c -E "^[0-9]+ +$1\([0-9]+<[^>]*$2>" "$work/strace-y" || true
}
# Calls on the scratch file, by the path strace shows for the descriptor.
scratch_calls() { calls_on "$1" 'DELETE\.ME'; }
scratch_bytes() {
  grep -E "^[0-9]+ +$1\([0-9]+<[^>]*DELETE\.ME>" "$work/strace-y" |
    awk '{n += $NF} END {print n + 0}'
}
opens=$(grep -c -E 'openat\(.*DELETE\.ME' "$work/strace-y" || true)
echo
echo "Scratch file DELETE.ME: $(scratch_calls write) write calls, $(scratch_bytes write) bytes;" \
  "$(scratch_calls read) read calls, $(scratch_bytes read) bytes; $opens opens"
echo "USER.LST: $(calls_on read 'USER\.LST') read calls of up to 29,835 bytes"
echo "Listings: $(calls_on write 'LOGON\.MSG') writes to LOGON.MSG," \
  "$(calls_on write 'LOGON\.CLR') to LOGON.CLR"
echo "Console log on stdout: $(grep -c -E '^[0-9]+ +write\(1<' "$work/strace-y" || true) writes"
echo

echo "## Micro-benchmarks"
echo
echo "Each figure is the median of three repetitions."
echo
"$build/kelbry_bench" --benchmark_min_time=0.2 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -v -E '_(mean|stddev|cv) '

if [[ $(date +%F) != "$today" ]]; then
  echo "warning: the date changed during the runs; the figures after it list fewer users" >&2
fi
