#!/usr/bin/env bash
# The runtime on a machine that holds nothing but the C library: a chroot with libc, libm and the
# loader, and no /proc, /dev, fonts or X. The runtime must need no other shared library, must find
# its own file (and so its payload) without /proc, and must carry out a whole update there: once
# with a scripted display, once unattended, and (given the test's pseudo-terminal player) once on
# the terminal display, whose terminal entry is then the one built into the runtime.
#   chroot_run.sh BIN_DIR SOURCE_DIR SANITIZED [PTY_PLAY]      (exit 77: skipped)
set -euo pipefail
bin=$1
source=$2
sanitized=${3:-OFF}
pty_play=${4:-}
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "chroot needs root"
for tool in chroot cc ldd cmp; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
case ${sanitized^^} in
  ON | 1 | TRUE | YES) skip "a sanitized runtime needs its sanitizer libraries and /proc" ;;
esac

work=$(mktemp -d /tmp/uqarn-chroot.XXXXXX)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/C/APP" "$root/C/TEMP"

# Every shared library the runtime asks for must be part of the C library; those go into the chroot.
while read -r lib; do
  case ${lib##*/} in
    libc.so.* | libm.so.* | ld-linux*.so.*) ;;
    *) echo "the runtime needs $lib, which is not part of the C library:"; ldd "$bin/uqarn"; exit 1 ;;
  esac
  mkdir -p "$root$(dirname "$lib")"
  cp -L "$lib" "$root$lib"
done < <(ldd "$bin/uqarn" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }')

cc -O2 -DHELLO_VERSION='"1.0"' -o "$work/v1" "$source/scripts/demo_program/hello.c"
cc -O2 -DHELLO_VERSION='"2.0"' -o "$work/v2" "$source/scripts/demo_program/hello.c"
"$bin/uqarn-tool" make "$work/v1" --new "$work/v2" -o "$work/hello.upd" --open-dialog --no-search-disks -q
"$bin/uqarn-tool" pack "$work/hello.upd" -o "$root/Update" -q

# Runs the update executable in the chroot with nothing of this machine's environment but DISPLAY.
run() {  # display
  cp "$work/v1" "$root/C/APP/hello.exe"
  rm -f "$root/C/APP/HELLO.old"
  printf '[system]\nkind = winnt\ntemp = C:\\TEMP\ndisplay = %s\n[drives]\nC = /C\n' "$1" >"$root/host.ini"
  status=0
  env -i UQARN_HOST=/host.ini HOME=/ PATH=/ DISPLAY=:0 "$(command -v chroot)" "$root" /Update >"$work/out" 2>"$work/err" || status=$?
}
fail() { echo "$*"; echo "--- standard error:"; cat "$work/err"; exit 1; }

printf '%s\n' 'open title="Select the file you want to update" -> "C:\\APP\\HELLO.EXE"' 'dialog 10303' \
  'message text~="was successfully updated" -> ok' >"$root/run.uis"
run script:run.uis
[ "$status" = 0 ] || fail "scripted run: exit status $status"
cmp -s "$work/v2" "$root/C/APP/hello.exe" || fail "scripted run: the program is not the new version"
cmp -s "$work/v1" "$root/C/APP/HELLO.old" || fail "scripted run: the old version was not kept"
[ -z "$(ls -A "$root/C/TEMP")" ] || fail "scripted run left $(ls "$root/C/TEMP") in the temporary folder"

# Asked for nothing (DISPLAY is set, but there are no X libraries to reach it with, and no
# terminal): the run stops before it begins, saying why.
run auto
[ "$status" = 2 ] || fail "run without a display: exit status $status"
grep -q 'the X libraries cannot be loaded' "$work/err" || fail "run without a display: the reason is not given"
[ -z "$(ls -A "$root/C/TEMP")" ] || fail "run without a display left $(ls "$root/C/TEMP") in the temporary folder"

# Unattended: the open dialog is cancelled (nobody can name the file) and the run ends with the
# failure message, every answer on standard error.
run unattended
[ "$status" = 1 ] || fail "unattended run: exit status $status"
grep -q 'The update was unsuccessful' "$work/err" || fail "unattended run: no final message"
cmp -s "$work/v1" "$root/C/APP/hello.exe" || fail "unattended run changed the program"
[ -z "$(ls -A "$root/C/TEMP")" ] || fail "unattended run left $(ls "$root/C/TEMP") in the temporary folder"
# On the terminal display: the pseudo-terminal is made outside the chroot (which has no /dev), and
# no terminfo file is inside it. The open dialog takes the path typed into its name field.
if [ -n "$pty_play" ]; then
  cp "$work/v1" "$root/C/APP/hello.exe"
  rm -f "$root/C/APP/HELLO.old"
  printf '[system]\nkind = winnt\ntemp = C:\\TEMP\ndisplay = tty\n[drives]\nC = /C\n' >"$root/host.ini"
  mkdir -p "$bin/../screenshots"
  printf '%s\n' 'wait Select the file you want to update' "shot $bin/../screenshots/tty-open-dialog.txt" \
    'text /C/APP/hello.exe' 'key enter' \
    'wait was successfully updated' 'key enter' >"$work/tty.play"
  status=0
  env -i UQARN_HOST=/host.ini HOME=/ PATH=/ TERM=xterm-256color LANG=C.UTF-8 \
    "$pty_play" 30 90 "$work/tty.play" "$(command -v chroot)" "$root" /Update >"$work/out" 2>"$work/err" || status=$?
  [ "$status" = 0 ] || fail "terminal run: exit status $status"
  cmp -s "$work/v2" "$root/C/APP/hello.exe" || fail "terminal run: the program is not the new version"
  cmp -s "$work/v1" "$root/C/APP/HELLO.old" || fail "terminal run: the old version was not kept"
  [ -z "$(ls -A "$root/C/TEMP")" ] || fail "terminal run left $(ls "$root/C/TEMP") in the temporary folder"
fi
echo "the runtime ran in a chroot with $(ldd "$bin/uqarn" | grep -c '=>') libraries of the C library"
