#!/usr/bin/env bash
# Writes the gzipped manual page of a program from its own --help and
# --version (help2man), adding a COMMANDS section with the --help of every
# subcommand the help lists (nested ones too), so that the page follows the
# program: a command added to it appears here at the next build.
# Usage: manpage.sh PROGRAM "ONE-LINE DESCRIPTION" OUT.1.gz
set -euo pipefail
program="$1" name="$2" out="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The names listed under "Subcommands:" in a help text.
subcommands() {
  awk '/^Subcommands:/ { on = 1; next } on && /^[^ ]/ { on = 0 } on && NF { print $1 }'
}

# A help text as literal roff lines: a leading dot or quote is escaped, and
# backslashes are doubled.
literal() {
  sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

describe() {  # describe "sub command words"
  local words="$1" help child
  # shellcheck disable=SC2086  # the words are separate arguments
  help="$("$program" $words --help)"
  printf '.SS "%s"\n.nf\n' "$words"
  printf '%s\n' "$help" | literal
  printf '.fi\n'
  for child in $(printf '%s\n' "$help" | subcommands); do describe "$words $child"; done
}

commands="$("$program" --help | subcommands)"
include=()
if [[ -n "$commands" ]]; then
  {
    printf '[COMMANDS]\n'
    for command in $commands; do describe "$command"; done
  } >"$work/include"
  include=(--include="$work/include")
fi
help2man --no-info --section=1 --name="$name" "${include[@]}" --output="$work/page.1" "$program"
gzip -9n <"$work/page.1" >"$out"
