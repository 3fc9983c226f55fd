#!/usr/bin/env bash
# Checks the Debian package as a user gets it: lintian finds no error, the
# package holds what an installation needs, and after a real `dpkg -i` a user
# who is not root, in a folder outside the repository and with the
# repository hidden (an empty tmpfs mounted over it in a private mount
# namespace), runs morvid --version, morvid chips, a download of the example
# into a simulated ICE that starts in boot mode (so the ICE firmware comes
# from the installed /etc/morvid) and a debug session. `dpkg --purge` then
# leaves nothing of the package behind. Prints the package's size and the
# time from the start of the installation to the end of the first download.
#
# Usage: check-deb.sh PACKAGE.deb   (as root on a machine the test may change:
# it installs and purges the package and creates the user morvid-check).
# Exit 77: skipped (not root, or no mount namespace).
set -euo pipefail
deb="$(realpath "$1")"
root="$(cd "$(dirname "$0")/../../.." && pwd)"
package=morvid
user=morvid-check

skip() { echo "check-deb: SKIPPED: $1" >&2; exit 77; }
fail() { echo "check-deb: FAILED: $1" >&2; [[ -z "${2:-}" ]] || printf -- '--- output ---\n%s\n' "$2" >&2; exit 1; }
expect_line() { grep -qxF -- "$1" <<<"$2" || fail "missing line: $1" "$2"; }

[[ $(id -u) -eq 0 ]] || skip "installs the package with dpkg and runs it as another user: run as root (CI does)"
unshare -m true 2>/dev/null || skip "needs a private mount namespace (unshare -m) to hide the repository"
! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed' ||
  fail "$package is already installed here; remove it first (this test installs and purges it)"

# --- lintian: no error ---------------------------------------------------
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh installs it)"
lint_status=0
lint="$(lintian --fail-on error --info "$deb" 2>&1)" || lint_status=$?
lint="$(grep -v 'running with root privileges' <<<"$lint" || true)"
echo "lintian: ${lint:-clean}"
((lint_status == 0)) && ! grep -q '^E: ' <<<"$lint" || fail "lintian reports errors (status $lint_status)" "$lint"

# --- contents ------------------------------------------------------------
contents="$(dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }')"
for path in /usr/bin/morvid /usr/bin/morvid-trace /etc/morvid/zuvo.ini /etc/morvid/Zuvo.conf /etc/morvid/ZuvoIce.bin \
            /usr/lib/udev/rules.d/60-morvid-ice.rules /usr/lib/modules-load.d/morvid.conf \
            /usr/share/bash-completion/completions/morvid /usr/share/zsh/vendor-completions/_morvid \
            /usr/share/man/man1/morvid.1.gz /usr/share/man/man1/morvid-trace.1.gz \
            /usr/share/doc/morvid/copyright /usr/share/doc/morvid/changelog.Debian.gz; do
  grep -qxF "$path" <<<"$contents" || fail "the package has no $path" "$contents"
done
grep -qE '^/usr/lib/([^/]+/)?morvid/libMorvid\.so\.[0-9]+$' <<<"$contents" || fail "no libMorvid.so.MAJOR" "$contents"
conffiles="$(dpkg-deb -I "$deb" conffiles)"
for file in zuvo.ini Zuvo.conf ZuvoIce.bin; do expect_line "/etc/morvid/$file" "$conffiles"; done

size=$(stat -c %s "$deb")
installed_kb=$(dpkg-deb -f "$deb" Installed-Size)

# --- a user and a folder outside the repository ---------------------------
created_user=0
if ! id "$user" >/dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$user"
  created_user=1
fi
home="$(getent passwd "$user" | cut -d: -f6)"
work="$(runuser -u "$user" -- mktemp -d /tmp/morvid-check.XXXXXX)"
cleanup() {
  dpkg-query -W "$package" >/dev/null 2>&1 && dpkg --purge "$package" >/dev/null 2>&1
  rm -rf "$work"
  if ((created_user)); then userdel --remove "$user" 2>/dev/null || true; fi
}
trap cleanup EXIT
# The example program and its debug file, copied out before the repository
# is hidden.
install -o "$user" -m 644 "$root/examples/counter/counter.ihx" "$root/examples/counter/counter.cdb" \
  "$root/examples/counter/counter.c" "$work/"

# Runs a shell command line as the user, in $work, with the repository
# hidden: only installed files are reachable.
as_user() {
  unshare -m bash -c 'mount -t tmpfs -o size=1m none "$1" && cd "$2" && shift 2 && exec runuser -u "$@"' \
    _ "$root" "$work" "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 bash -c "$1"
}

# --- install, then the user's first download -----------------------------
start=$(date +%s%N)
dpkg -i "$deb" >/dev/null
installed=$(date +%s%N)
listed="$(dpkg -L "$package")"

out="$(as_user 'morvid --version' 2>&1)" || fail "morvid --version failed" "$out"
version="$(dpkg-deb -f "$deb" Version)"
expect_line "morvid ${version%-*}" "$out"
grep -qE "^library /usr/lib/([^/]+/)?morvid/libMorvid\.so\.[0-9]+ ${version%-*}\$" <<<"$out" ||
  fail "--version does not name the installed library and its version" "$out"

sim="chip=TK7325,boot=1,store=$work/ice"
out="$(as_user "mkdir -p ice && morvid --sim '$sim' --chip TK7325 --project project download counter.ihx" 2>&1)" ||
  fail "the download failed" "$out"
end=$(date +%s%N)
expect_line "Flash Erase Done." "$out"
expect_line "done: counter.ihx" "$out"
[[ -f "$work/ice/SIMICE0000000001.firmware" ]] || fail "the ICE firmware from /etc/morvid was not installed" "$out"
[[ ! -e /usr/bin/log ]] || fail "the driver wrote its log folder beside /usr/bin/morvid" "$out"
[[ -d "$home/.local/state/morvid/log" ]] || fail "no log folder in the user's state folder" "$out"

out="$(as_user 'morvid chips' 2>&1)" || fail "morvid chips failed" "$out"
grep -q '^TK7325 ' <<<"$out" || fail "morvid chips does not list TK7325" "$out"

# A second process debugs what the first programmed, with the C names of the
# debug file beside the HEX file.
out="$(as_user "printf 'break accumulate:3\ngo\nprint total\nregs\n' |
                morvid --sim '$sim' --chip TK7325 --project project debug" 2>&1)" || fail "the debug session failed" "$out"
expect_line "stopped at 0x006c" "$out"
expect_line "accumulate at counter.c:12" "$out"
grep -qE '^total = 5 ' <<<"$out" || fail "the debug session did not print total (5 at the third hit)" "$out"

# The manual page and the bash completion know every command the installed
# program's help lists.
commands="$(as_user 'morvid --help' | awk '/^Subcommands:/ { on = 1; next } on && /^[^ ]/ { on = 0 } on && NF { print $1 }')"
[[ -n "$commands" ]] || fail "morvid --help lists no commands"
headings="$(zcat /usr/share/man/man1/morvid.1.gz | sed -n 's/^\.SS "\(.*\)"$/\1/p')"
completed="$(as_user 'source /usr/share/bash-completion/completions/morvid && COMP_WORDS=(morvid "") COMP_CWORD=1 &&
                      _morvid && printf "%s\n" "${COMPREPLY[@]}"' 2>&1)" || fail "the bash completion failed" "$completed"
for command in $commands; do
  expect_line "$command" "$headings"
  expect_line "$command" "$completed"
done

# --- purge: nothing left -------------------------------------------------
dpkg --purge "$package" >/dev/null
left=()
while IFS= read -r path; do
  case "$path" in
    *morvid*) [[ -e "$path" || -L "$path" ]] && left+=("$path") ;;  # the shared folders (/usr/bin, ...) stay
  esac
done <<<"$listed"
((${#left[@]} == 0)) || fail "left after purge: ${left[*]}"
[[ ! -e /etc/morvid ]] || fail "/etc/morvid is left after purge"
! dpkg-query -W "$package" >/dev/null 2>&1 || fail "dpkg still knows $package after purge"

echo "package: $(basename "$deb"): $size bytes, installed $installed_kb KiB"
echo "install to first download: $(((end - start) / 1000000)) ms" \
     "(dpkg -i $(((installed - start) / 1000000)) ms, then the download into an ICE in boot mode)"
echo "check-deb: ok"
