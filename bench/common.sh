# The benchmark's boards, for the scripts of bench/ to source. Needs
# $build (a Release tree with kelbry-sample and the day_board tool) and
# $today (the date the boards are made for).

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
