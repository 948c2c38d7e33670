# What the scripts of bench/ share; sourced from the project's root.

# The Release tree the scripts build and time, with their tools.
build=$PWD/build-bench

# bench_build TARGET...: configures and builds build-bench with the bench
# tools (measure, day_board, read_phase, scramble_board) and TARGETs.
bench_build() {
  local jobs
  jobs=$(nproc 2>/dev/null || echo 2)
  ((jobs <= 4)) || jobs=4
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$jobs" --target measure day_board read_phase scramble_board "$@" \
    >/dev/null
}

# faketime's speed-up shortens the pauses (200 ms a day) to 2 ms; the
# monotonic clock, by which a terminal display spaces its paints, keeps its
# real pace as in a real run.
fast=(env FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '+0 x100')

# The median of the arguments.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# cpu_once REPORT COMMAND...: COMMAND's CPU seconds (user + sys), whatever
# its exit status; REPORT is the file measure writes.
cpu_once() {
  local report=$1
  shift
  "$build/measure" "$report" "$@" >/dev/null 2>&1 || true
  awk '{printf "%.6f\n", $1 + $2}' "$report"
}

# bench_work NAME: $work, a fresh directory under /tmp that goes at exit,
# and $today, the date the boards are made for (kelbry lists by the
# system date).
bench_work() {
  work=$(mktemp -d "/tmp/$1.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  today=$(date +%F)
}

# sample_board DIR RECORDS [DAYS [SEED]]: kelbry-sample's mix, first calls
# over the DAYS (default 14) days before today.
sample_board() {
  "$build/kelbry-sample" "$1" --records "$2" --days "${3:-14}" --seed "${4:-1}" \
    --today "$today" >/dev/null
}

# half_board DIR LISTED DAYS: 32,767 records of which every second is a
# live user, LISTED of them first called over the DAYS days before today,
# at LOG_DAYS DAYS.
half_board() {
  sample_board "$1" 10 1
  "$build/day_board" "$1/users/USER.LST" 32767 "$2" "$today" "$3" 2 >/dev/null
  printf 'LOG_DAYS %s\r\n' "$3" >>"$1/KELBRY.CFG"
}

# timing_boards WORK: the timed boards under WORK: z0 (record 0 only, the
# fixed cost of a run), b1000 and b1000000 (the sample mix), h7, h0 and
# h365 (32,767 records, 16,383 live, all listed over 7 or 365 days, or
# none listed).
timing_boards() {
  sample_board "$1/z0" 10
  truncate -s 585 "$1/z0/users/USER.LST"
  sample_board "$1/b1000" 1000
  sample_board "$1/b1000000" 1000000
  half_board "$1/h7" 16383 7
  half_board "$1/h0" 0 7
  half_board "$1/h365" 16383 365
}
