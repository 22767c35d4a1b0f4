#!/usr/bin/env bash
# The bash completion of pelmora-cli (commands, options, option values, file names) against the
# built program, and the window's --help and --version without a display (the manual pages are
# made from them). Usage: programs_test.sh PELMORA_CLI COMPLETION_SCRIPT [PELMORA]
set -uo pipefail
cli=$(realpath "$1") completion=$(realpath "$2") window=${3:-}
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/images" "$work/images/sub"
ln -s "$cli" "$work/bin/pelmora-cli"
touch "$work/images/one.bmp" "$work/images/two.png"

# The completions bash offers for the last of the words, sorted, on one line.
complete_words() {
  (cd "$work/images" && PATH="$work/bin:/usr/bin:/bin" bash -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _pelmora_cli
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@") | sort | tr '\n' ' ' | sed 's/ *$//'
}
expect() {  # expect EXPECTED WORDS...
  local want=$1 got
  shift
  got=$(complete_words "$@")
  [[ $got == "$want" ]] || fail "completing '$*' gave '$got', expected '$want'"
}

expect "analyze" pelmora-cli an
all=" $(complete_words pelmora-cli "") "
for word in info convert compare analyze batch converters --help --version; do
  [[ $all == *" $word "* ]] || fail "'$word' is not among the commands: $all"
done
expect "--similarity" pelmora-cli analyze --sim
expect "--quality" pelmora-cli convert in.bmp --qu
expect "similarity size-kb size-pct" pelmora-cli analyze one.bmp --y s
expect "0 1 2 3 4" pelmora-cli compare one.bmp two.png --interpolation ""
expect "all all-images bmp" pelmora-cli batch in out --filter ""
expect "" pelmora-cli analyze one.bmp --quality ""  # a number the user types
expect "one.bmp sub two.png" pelmora-cli info ""
expect "two.png" pelmora-cli analyze one.bmp --plot t
expect "sub" pelmora-cli batch ""
expect "" pelmora-cli converters ""

if [[ -n $window ]]; then
  for option in --help --version; do
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$window" "$option")
    status=$?
    [[ $status -eq 0 ]] || fail "pelmora $option without a display exited with $status"
    case $option in
      --help) [[ $out == "Usage: pelmora [IMAGE]"* ]] || fail "pelmora --help printed: $out" ;;
      --version) [[ $out == "pelmora "*$'\n'"Settings file: "* ]] || fail "pelmora --version printed: $out" ;;
    esac
  done
fi

[[ $failures -eq 0 ]] && echo "all checks passed"
exit $((failures > 0))
