#!/usr/bin/env bash
# The driver's console texts (device search lines, the program-file loader's
# texts, printed in GBK on the process's standard output) reach standard
# error as UTF-8 on a pipe and on a terminal, become JSON `message` events
# with --json (standard output holding JSON alone), and are dropped with
# --quiet. A HEX file with data past the chip's flash makes the loader
# refuse it after its Chinese prompts, and the driver show an error box.
set -euo pipefail
morvid="$1"
program="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "$1"; echo "--- output ---"; echo "$2"; exit 1; }
utf8() { python3 -c 'import sys; sys.stdin.buffer.read().decode("utf-8")' <"$1"; }

printf ':03000000020003F8\n:01900000AAC5\n:00000001FF\n' >"$work/over.hex"
enter_hex_name='请输入HEX格式文件名'       # printed as every conversion starts
over_size='file addr over size!'             # the loader's refusal of an address past the image
search_line='SN: "SIMICE0000000001" is selected.'

# Plain output (pipes): the texts on standard error, valid UTF-8, in the
# order printed; standard output keeps the program's own lines.
"$morvid" --sim 1 --chip TK7325 --project "$work/p" download "$program" >"$work/out" 2>"$work/err" ||
  fail "download failed" "$(cat "$work/err")"
utf8 "$work/err" || fail "standard error is not UTF-8" "$(od -c "$work/err" | head)"
grep -qF "$enter_hex_name" "$work/err" || fail "no loader text on standard error" "$(cat "$work/err")"
grep -qxF "$search_line" "$work/err" || fail "no device search line on standard error" "$(cat "$work/err")"
LC_ALL=C grep -q $'[\x80-\xff]' "$work/out" && fail "non-ASCII bytes on standard output" "$(cat "$work/out")"
grep -qF "is selected" "$work/out" && fail "device search line on standard output" "$(cat "$work/out")"
grep -qxF "done: $program" "$work/out" || fail "the program's own line is missing" "$(cat "$work/out")"

status=0
"$morvid" --sim 1 --chip TK7325 --project "$work/p" download "$work/over.hex" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 1 ]] || fail "data past the flash gave status $status" "$(cat "$work/err")"
utf8 "$work/err" || fail "standard error is not UTF-8" "$(od -c "$work/err" | head)"
grep -qF "$enter_hex_name" "$work/err" || fail "the loader's prompt is not readable" "$(cat "$work/err")"
grep -qF "$over_size" "$work/err" || fail "the loader's refusal is missing" "$(cat "$work/err")"
# The loader's texts come before the message box that follows them.
[[ $(grep -n -F -e "$over_size" -e "[Error]" "$work/err" | head -1) == *"$over_size"* ]] ||
  fail "the loader's text came after the message box" "$(cat "$work/err")"

# JSON: every line of standard output is a JSON object; the texts are
# message events, nothing of them on standard error.
status=0
"$morvid" --json --sim 1 --chip TK7325 --project "$work/p" download "$work/over.hex" >"$work/out" 2>"$work/err" ||
  status=$?
[[ $status -eq 1 ]] || fail "--json: status $status" "$(cat "$work/out")"
jq -e -s 'all(type == "object")' "$work/out" >/dev/null || fail "--json: standard output is not JSON" "$(cat "$work/out")"
messages=$(jq -r 'select(.event == "message") | .text' "$work/out")
grep -qF "$enter_hex_name" <<<"$messages" || fail "--json: no loader message" "$(cat "$work/out")"
grep -qF "$over_size" <<<"$messages" || fail "--json: no refusal message" "$(cat "$work/out")"
[[ $(tail -n 1 "$work/out" | jq -r .event) == result ]] || fail "--json: the result is not last" "$(cat "$work/out")"
LC_ALL=C grep -q $'[\x80-\xff]' "$work/err" && fail "--json: console text on standard error" "$(cat "$work/err")"
"$morvid" --json --sim 1 --chip TK7325 --project "$work/p" download "$program" >"$work/out" 2>"$work/err" ||
  fail "--json download failed" "$(cat "$work/out")"
jq -e -s 'all(type == "object")' "$work/out" >/dev/null || fail "--json: standard output is not JSON" "$(cat "$work/out")"
jq -r 'select(.event == "message") | .text' "$work/out" | grep -qxF "$search_line" ||
  fail "--json: no device search message" "$(cat "$work/out")"
grep -qF "is selected" "$work/err" && fail "--json: device search line on standard error" "$(cat "$work/err")"

# Quiet: none of it anywhere.
status=0
"$morvid" -q --sim 1 --chip TK7325 --project "$work/p" download "$work/over.hex" >"$work/out" 2>"$work/err" ||
  status=$?
[[ $status -eq 1 ]] || fail "--quiet: status $status" "$(cat "$work/err")"
LC_ALL=C grep -q $'[\x80-\xff]' "$work/out" "$work/err" && fail "--quiet printed console texts" "$(cat "$work/out" "$work/err")"
grep -qF "is selected" "$work/out" "$work/err" && fail "--quiet printed device search lines" "$(cat "$work/err")"

if ! command -v script >/dev/null; then
  echo "ok (no script(1): the terminal part is skipped)"; exit 0
fi
# A terminal: the texts on standard error, the terminal's standard output
# free of them; the debug prompt still shows, also with --quiet.
out=$(timeout 60 script -qec "'$morvid' --sim 1 --chip TK7325 --project '$work/p' download '$program' 2>'$work/err'" \
      /dev/null </dev/null | tr -d '\r')
utf8 "$work/err" || fail "terminal: standard error is not UTF-8" "$(od -c "$work/err" | head)"
grep -qF "$enter_hex_name" "$work/err" || fail "terminal: no loader text on standard error" "$(cat "$work/err")"
grep -qF "is selected" <<<"$out" && fail "terminal: device search line on standard output" "$out"
out=$(printf 'pc\nquit\n' | timeout 60 script -qec "'$morvid' -q --sim 1 debug" /dev/null | tr -d '\r')
grep -qF "morvid> " <<<"$out" || fail "terminal --quiet: no prompt" "$out"
grep -qF "is selected" <<<"$out" && fail "terminal --quiet: device search line shown" "$out"
echo "ok"
