# bash completion for tessaly: commands, their options and files.
_tessaly() {
  local cur=${COMP_WORDS[COMP_CWORD]} command=${COMP_WORDS[1]}
  if [ "$COMP_CWORD" -eq 1 ]; then
    COMPREPLY=($(compgen -W "machine reg hash pdb xml eval check schema pack package list uninstall --help --version" -- "$cur"))
    return
  fi
  local words=""
  case $command in
    machine) words="init restart --dry-run --help" ;;
    reg) words="query add delete /v /ve /t /d /f --help" ;;
    hash) words="--password --help" ;;
    pdb) words="encrypt decrypt -o --output --help" ;;
    xml) words="fmt check --as project package silent actions --help" ;;
    eval) words="--db --var --help" ;;
    check) words="--werror --function --terminal-ui --help" ;;
    schema) words="--help" ;;
    pack) words="encrypt-file --output --stub --name --compression none mszip --password --volume-size --scramble-xop --uninstaller --no-uninstaller --resume-program --no-resume-program --terminal-ui --werror --function --no-check --help" ;;
    package) words="info list extract -o --password --help" ;;
    list) words="--all --help" ;;
    uninstall) words="--silent --help" ;;
  esac
  if [[ $cur == -* ]] || [ "$COMP_CWORD" -eq 2 ]; then
    COMPREPLY=($(compgen -W "$words" -- "$cur"))
    [ ${#COMPREPLY[@]} -gt 0 ] && return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _tessaly tessaly
