#!/usr/bin/env bash
# The completion scripts morvid writes for bash and zsh complete what its
# help lists: every command at the top, nested commands, each command's own
# options and the program's options after a command; words already typed
# move the completion down the command tree.
set -euo pipefail
morvid="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$morvid" completion bash >"$work/morvid.bash"
"$morvid" completion zsh >"$work/_morvid"

fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
has() { grep -qxF -- "$1" <<<"$2" || fail "missing completion: $1" "$2"; }
lacks() { ! grep -qxF -- "$1" <<<"$2" || fail "unexpected completion: $1" "$2"; }

# bash: COMP_WORDS as typed, the cursor on the last word.
complete_bash() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _morvid; printf "%s\n" "${COMPREPLY[@]}"' \
    _ "$work/morvid.bash" "$@"
}
# zsh: the script run as the completion system runs it on first use (its
# last line calls the function), with the system's functions replaced by
# ones that print what they are given (the names before the colon).
complete_zsh() {
  local prefix="${*: -1}"
  zsh -f -c '_describe() { local array=$4; print -l -- "${(@)${(P)array}%%:*}" }
             _files() { print -- "<files>" }
             script=$1 PREFIX=$2; shift 2; words=("$@"); CURRENT=$#
             source "$script"' _ "$work/_morvid" "$prefix" "$@" 2>&1 | sed 's/\\:/:/g'
}

commands="$("$morvid" --help | awk '/^Subcommands:/ { on = 1; next } on && /^[^ ]/ { on = 0 } on && NF { print $1 }')"
[[ -n "$commands" ]] || fail "no commands in the help" "$("$morvid" --help)"

for shell in bash zsh; do
  run="complete_$shell"
  out="$($run morvid '')"
  for command in $commands; do has "$command" "$out"; done
  lacks "completion" "$out"   # the hidden command that writes these scripts
  lacks "set" "$out"          # nested below options only

  out="$($run morvid options '')"
  has "set" "$out"
  out="$($run morvid --chip TK7325 options set --)"
  has "--header-dir" "$out"
  has "--sim" "$out"
  lacks "--no-erase" "$out"
  out="$($run morvid download --no-)"
  has "--no-erase" "$out"
  has "--no-verify" "$out"
  lacks "--header-dir" "$out"
  out="$($run morvid read -)"
  has "-o" "$out"
  has "--output" "$out"
done

# zsh offers files where no command is left to complete (bash: -o default).
has "<files>" "$(complete_zsh morvid download '')"
grep -q '^complete -o default -F _morvid morvid$' "$work/morvid.bash" || fail "bash does not fall back to files" "$(cat "$work/morvid.bash")"
echo "ok"
