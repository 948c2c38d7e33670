# Sourced first by the scripts of tools/: `--help` (or -h) prints the
# script's opening comment, which says what it does and what it takes, and
# exits 0.
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"
  exit 0
fi
