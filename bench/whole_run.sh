#!/usr/bin/env bash
# Times whole runs of a Release build of kelbry on sample boards: CPU time
# (user + sys) and peak resident memory, each kelbry run paired with a run
# of `cat USER.LST > /dev/null` on the same file, in log mode and on a
# terminal. Then the 365-day board against the 7-day one, the reads of the
# scan by buffer placement, the system calls, and the micro-benchmarks.
# Prints the figures; needs about 1 GB free under /tmp.
#
#   bench/whole_run.sh [ROUNDS]   timed rounds (default 7) after a warm-up
#
# Pauses (1 s banner, 200 ms a day) take no CPU, so a run lasts a few
# seconds of wall time; the 365-day runs go under faketime's speed-up.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-7}

tools/deps strace faketime
command -v script >/dev/null || tools/deps bsdutils

source bench/common.sh
bench_build kelbry kelbry-sample kelbry_bench
kelbry=$build/kelbry
measure=$build/measure

bench_work kelbry-bench

echo "## Machine"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), nproc $(nproc)"
echo "RAM: $(awk '/MemTotal/ {printf "%.1f GiB", $2 / 1048576}' /proc/meminfo)"
echo "Kernel: $(uname -sr)"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
echo "Compiler: $("$compiler" --version | head -1)"
echo "Load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Date of the boards: $today"
echo

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}'; }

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
  awk '{ if ($4 != 0) exit 1; printf "%.5f %d\n", $1 + $2, $3 }' "$report"
}

timing_boards "$work"
label_of() {
  case $1 in
    z0) echo "no user records" ;;
    b1000) echo "1,000 records" ;;
    b1000000) echo "1,000,000 records" ;;
    h7) echo "32,767 records, 16,383 listed over 7 days" ;;
    h0) echo "32,767 records, 16,383 live, none listed" ;;
    h365) echo "32,767 records, 16,383 listed over 365 days, LOG_DAYS 365" ;;
  esac
}

echo "## Whole runs against cat ($runs rounds after a warm-up round)"
echo
echo "Page cache: warm. Every board was written by the generator just before"
echo "its runs and read back whole by the warm-up round, so all reads come"
echo "from memory. Each round runs A B A B: cat, kelbry in log mode (stdout"
echo "to /dev/null), cat, kelbry on a terminal (under script). The ratio is"
echo "the median of the ratios of each kelbry run to the cat run just before"
echo "it; the CPU columns are medians of the runs."
echo
echo "| board | mode | kelbry / cat CPU, median of pairs | kelbry CPU s | cat CPU s | kelbry peak RSS KiB |"
echo "|---|---|---:|---:|---:|---:|"
declare -A cpu_of rss_of
for board in z0 b1000 b1000000 h7 h0; do
  dir=$work/$board
  declare -a cat_cpu=() log_cpu=() tty_cpu=() log_rss=() tty_rss=() log_ratio=() tty_ratio=()
  for ((round = 0; round <= runs; ++round)); do
    r=$(run_once log "$dir" cat users/USER.LST); read -r c1 _ <<<"$r"
    r=$(run_once log "$dir" "$kelbry" "$dir"); read -r l lr <<<"$r"
    r=$(run_once log "$dir" cat users/USER.LST); read -r c2 _ <<<"$r"
    r=$(run_once tty "$dir" "$kelbry" "$dir"); read -r t tr <<<"$r"
    ((round > 0)) || continue  # the warm-up round
    cat_cpu+=("$c1" "$c2") log_cpu+=("$l") tty_cpu+=("$t") log_rss+=("$lr") tty_rss+=("$tr")
    log_ratio+=("$(ratio "$l" "$c1")") tty_ratio+=("$(ratio "$t" "$c2")")
  done
  for mode in log tty; do
    if [[ $mode == log ]]; then
      cpu=$(median "${log_cpu[@]}") rss=$(median "${log_rss[@]}") paired=$(median "${log_ratio[@]}")
    else
      cpu=$(median "${tty_cpu[@]}") rss=$(median "${tty_rss[@]}") paired=$(median "${tty_ratio[@]}")
    fi
    cpu_of[$board-$mode]=$cpu rss_of[$board-$mode]=$rss
    echo "| $(label_of $board) | $mode | $paired | $cpu | $(median "${cat_cpu[@]}") | $rss |"
  done
done
echo
for mode in log tty; do
  echo "- Peak RSS from 1,000 to 1,000,000 records ($mode):" \
    "$((rss_of[b1000000-$mode] - rss_of[b1000-$mode])) KiB more"
  echo "- Listing cost per listed user ($mode): $(awk -v a="${cpu_of[h7-$mode]}" \
    -v b="${cpu_of[h0-$mode]}" 'BEGIN {printf "%.2f", (a - b) / 16383 * 1e6}') us" \
    "(16,383 listed against none listed, same records)"
done
echo

echo "## Start-up ($runs rounds after a warm-up round)"
echo
echo "A run that ends at once (its board does not exist: one line on standard"
echo "error, exit status 1), each paired with \`cat /dev/null\` run just before"
echo "it: the program's own start and end beyond cat's. Once for the default"
echo "build, which links libstdc++ in, once for one that loads the shared"
echo "libstdc++ as the Debian package does."
echo
shared=$root/build-bench-shared
cmake -S . -B "$shared" -DCMAKE_BUILD_TYPE=Release -DKELBRY_TESTS=OFF \
  -DKELBRY_STATIC_LIBSTDCXX=OFF >/dev/null
cmake --build "$shared" -j 4 --target kelbry >/dev/null
echo "| build | shared libraries | kelbry CPU ms | cat CPU ms | kelbry - cat, median of pairs, ms |"
echo "|---|---|---:|---:|---:|"
for variant in default shared-libstdc++; do
  program=$kelbry
  [[ $variant == default ]] || program=$shared/kelbry
  declare -a own=() cats=() beyond=()
  for ((round = 0; round <= 3 * runs; ++round)); do
    c=$(cpu_once "$work/report" cat /dev/null)
    k=$(cpu_once "$work/report" "$program" "$work/no-such-board/")
    ((round > 0)) || continue
    own+=("$k") cats+=("$c") beyond+=("$(awk -v a="$k" -v b="$c" 'BEGIN {print a - b}')")
  done
  libraries=$(ldd "$program" | awk '/=>/ {print $1}' | tr '\n' ' ')
  awk -v v="$variant" -v l="$libraries" -v k="$(median "${own[@]}")" -v c="$(median "${cats[@]}")" \
    -v d="$(median "${beyond[@]}")" \
    'BEGIN {printf "| %s | %s| %.3f | %.3f | %.3f |\n", v, l, k * 1e3, c * 1e3, d * 1e3}'
done
echo

echo "## 365 days against 7 ($runs rounds after a warm-up round)"
echo
echo "Both boards hold the same 16,383 listed users; the 365-day board spreads"
echo "them over 365 days at LOG_DAYS 365, so the scratch file is read 365"
echo "times. Every run goes under \`faketime -f '+0 x100'\` so that the 365"
echo "pauses of 200 ms take 2 ms each (the monotonic clock left real, so a"
echo "terminal is painted as often as in a real run); the 7-day runs go under"
echo "it too, so that its own cost falls on both sides. Each round runs A B A B: 7 days then"
echo "365 in log mode, the same on a terminal; the ratio is the median of"
echo "the pairs."
echo
echo "| mode | 365-day / 7-day CPU, median of pairs | 7-day CPU s | 365-day CPU s | 365-day peak RSS KiB |"
echo "|---|---:|---:|---:|---:|"
for mode in log tty; do
  declare -a short=() long=() long_rss=() pair=()
  for ((round = 0; round <= runs; ++round)); do
    r=$(run_once "$mode" "$work/h7" "${fast[@]}" "$kelbry" "$work/h7"); read -r s _ <<<"$r"
    r=$(run_once "$mode" "$work/h365" "${fast[@]}" "$kelbry" "$work/h365"); read -r l lr <<<"$r"
    ((round > 0)) || continue
    short+=("$s") long+=("$l") long_rss+=("$lr") pair+=("$(ratio "$l" "$s")")
  done
  echo "| $mode | $(median "${pair[@]}") | $(median "${short[@]}") | $(median "${long[@]}") |" \
    "$(median "${long_rss[@]}") |"
done
echo

echo "## The scan's reads by buffer placement (1,000,000 records)"
echo
echo "The slow window: (buffer address - file offset) mod 4096 between 1 and 31."
echo
"$build/read_phase" "$work/b1000000/users/USER.LST" "$runs"
echo

echo "## System calls (strace -f, log mode, 1,000,000 records, LOG_DAYS 7)"
echo
big=$work/b1000000
(cd "$big" && strace -c -f -o "$work/strace-c" "$kelbry" "$big" >/dev/null)
echo '```'
grep -E '^ *%|^-|read|write|openat|close|lseek|unlink|fadvise|total' "$work/strace-c" | grep -v '^$'
echo '```'
(cd "$big" && strace -f -y -e trace=openat,read,write,close,unlink,unlinkat,renameat,renameat2 \
  -o "$work/strace-y" "$kelbry" "$big" >/dev/null)
calls_on() {  # SYSCALL PATTERN: calls on descriptors whose path matches
  grep -c -E "^[0-9]+ +$1\([0-9]+<[^>]*$2>" "$work/strace-y" || true
}
bytes_on() {
  grep -E "^[0-9]+ +$1\([0-9]+<[^>]*$2>" "$work/strace-y" | awk '{n += $NF} END {print n + 0}'
}
opens=$(grep -c -E 'openat\(.*DELETE\.ME' "$work/strace-y" || true)
echo
echo "- Scratch file DELETE.ME: $(calls_on write 'DELETE\.ME') write calls," \
  "$(bytes_on write 'DELETE\.ME') bytes; $(calls_on read 'DELETE\.ME') read calls," \
  "$(bytes_on read 'DELETE\.ME') bytes; $opens opens"
echo "- USER.LST: $(calls_on read 'USER\.LST') read calls of up to 29,835 bytes"
# The listings are written as new files, unnamed (or dot-named) until
# both are complete, the .MSG one first; then renamed into place.
mapfile -t fresh < <(grep -E 'O_TMPFILE|/\.kelbry-' "$work/strace-y" | grep -v linkat |
  sed -n -E 's/.*= [0-9]+<([^>]*)>.*/\1/p')
echo "- Listings: $(calls_on write "${fresh[0]:-LOGON\.MSG}") writes to LOGON.MSG," \
  "$(calls_on write "${fresh[1]:-LOGON\.CLR}") to LOGON.CLR, each written as a new file" \
  "and renamed into place ($(grep -c -E '^[0-9]+ +renameat' "$work/strace-y" || true) renames)"
echo "- Console log on stdout: $(grep -c -E '^[0-9]+ +write\(1<' "$work/strace-y" || true) writes"
echo "- Start-up, 1,000 records: $(cd "$work/b1000" && strace -f -c -o "$work/strace-small" \
  "$kelbry" "$work/b1000" >/dev/null; awk '/total/ {print $4}' "$work/strace-small") system" \
  "calls in all; shared libraries loaded: $(ldd "$kelbry" | awk '/=>/ {print $1}' | tr '\n' ' ')"
echo

echo "## Micro-benchmarks"
echo
echo "Each figure is the median of three repetitions."
echo
echo '```'
"$build/kelbry_bench" --benchmark_min_time=0.2 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true 2>/dev/null | grep -v -E '_(mean|stddev|cv) '
echo '```'

echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
if [[ $(date +%F) != "$today" ]]; then
  echo "warning: the date changed during the runs; the figures after it list fewer users" >&2
fi
