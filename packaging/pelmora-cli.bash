# bash completion for pelmora-cli: commands, options, option values and file names. Commands and
# options are read from the program's own help texts, so a new option completes without an edit
# here.

_pelmora_cli_options() {  # the options of one command: "--name" words of its help text
  "$1" "$2" --help 2>/dev/null | grep -oE -- '--[a-z0-9][a-z0-9-]*' | sort -u
}

_pelmora_cli_value_options() {  # options followed by a placeholder (--quality Q, --x AXIS)
  "$1" "$2" --help 2>/dev/null | grep -oE -- "--[a-z0-9-]+ ['A-Z0-9][^ ,]*" | cut -d' ' -f1
}

_pelmora_cli() {
  local program=${COMP_WORDS[0]} cur=${COMP_WORDS[COMP_CWORD]} prev=
  (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  if (( COMP_CWORD == 1 )); then
    local commands
    commands=$("$program" --help 2>/dev/null |
      awk '/^Commands:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }')
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return 0
  fi

  local command=${COMP_WORDS[1]}
  case $prev in
    --interpolation) COMPREPLY=($(compgen -W "0 1 2 3 4" -- "$cur")); return 0 ;;
    --x | --y) COMPREPLY=($(compgen -W "quality similarity size-kb size-pct" -- "$cur")); return 0 ;;
    --step) COMPREPLY=($(compgen -W "1 2 4 5 10 15 20 25 33" -- "$cur")); return 0 ;;
    --filter) COMPREPLY=($(compgen -W "all-images bmp all" -- "$cur")); return 0 ;;
    --criterion) COMPREPLY=($(compgen -W "rgb ssim" -- "$cur")); return 0 ;;
    --input) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")); return 0 ;;
    --plot | --save | --image2)
      compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -f -- "$cur")); return 0 ;;
    --*)
      # Any other option with a placeholder takes a value the user types.
      if _pelmora_cli_value_options "$program" "$command" | grep -qxF -- "$prev"; then
        return 0
      fi ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_pelmora_cli_options "$program" "$command") --help" -- "$cur"))
    return 0
  fi
  compopt -o filenames 2>/dev/null
  case $command in
    converters) ;;
    batch | batch-report) COMPREPLY=($(compgen -d -- "$cur")) ;;
    *) COMPREPLY=($(compgen -f -- "$cur")) ;;
  esac
  return 0
}

complete -F _pelmora_cli pelmora-cli
