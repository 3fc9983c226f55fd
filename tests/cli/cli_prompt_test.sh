#!/usr/bin/env bash
# The debug prompt's input. Piped in (not a terminal): plain lines, no
# prompt text and no history file. On a terminal (script(1) gives it one):
# the prompt; with line editing ("editline") the commands are kept in the
# history file under the cache folder, so that the next session's up arrow
# brings them back.
set -euo pipefail
morvid="$1"
editing="$2"  # editline or plain
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
export XDG_CACHE_HOME="$work/cache"
history="$work/cache/morvid/history"

out=$(printf 'pc\nstep 2\npc\n' | timeout 60 "$morvid" --sim 1 debug 2>&1) || fail "piped session failed" "$out"
grep -qxF "pc 0x0002" <<<"$out" || fail "piped commands did not run" "$out"
! grep -qF "morvid>" <<<"$out" || fail "a prompt was written to a pipe" "$out"
[[ ! -e "$history" ]] || fail "a piped session wrote the history" "$(cat "$history")"

if ! command -v script >/dev/null; then
  echo "no script(1): the terminal part is skipped"; exit 0
fi
out=$(printf 'pc\nstep 2\npc\nquit\n' | timeout 60 script -qec "'$morvid' --sim 1 debug" /dev/null | tr -d '\r')
grep -qF "morvid> " <<<"$out" || fail "no prompt on a terminal" "$out"
grep -qxF "pc 0x0002" <<<"$out" || fail "terminal commands did not run" "$out"
[[ "$editing" == editline ]] || { echo "ok (no line editing: no history)"; exit 0; }
[[ "$(cat "$history" 2>/dev/null)" == $'pc\nstep 2\npc\nquit' ]] || fail "history file" "$(cat "$history" 2>&1)"

# Up twice from the newest ("quit") is "pc", run again in a fresh session on
# a fresh ICE: the PC is at reset.
out=$(printf '\033[A\033[A\n' | timeout 60 script -qec "'$morvid' --sim 1 debug" /dev/null | tr -d '\r')
grep -qE "^pc 0x0000$" <<<"$out" || fail "the up arrow did not bring back 'pc'" "$out"
[[ "$(tail -n1 "$history")" == "pc" ]] || fail "the recalled command was not kept" "$(cat "$history")"
echo "ok"
