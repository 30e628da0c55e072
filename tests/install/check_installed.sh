#!/usr/bin/env bash
# Checks an installed tree and uses it as a user would, with nothing of the build:
#   check_installed.sh PREFIX SOURCE_DIR WORK_DIR
# The layout (programs, companion, language library, man pages, completion), then an update made
# and packed by the installed tool with no piece named (pack finds them in the installation), run
# with a scripted display on a temporary drive C:, and applied once more by the installed runtime.
set -euo pipefail
prefix=$1
source=$2
work=$3
fail() { echo "$*"; exit 1; }

for file in bin/uqarn bin/uqarn-tool lib/uqarn/UQARN32.DLL share/uqarn/english.ulg share/man/man1/uqarn.1 \
            share/man/man1/uqarn-tool.1 share/man/man5/uqarn-host.5 share/bash-completion/completions/uqarn-tool; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
[ -x "$prefix/bin/uqarn" ] && [ -x "$prefix/bin/uqarn-tool" ] || fail "the programs are not executable"
"$prefix/bin/uqarn-tool" --version | grep -q '^uqarn-tool ' || fail "uqarn-tool --version printed nothing"
if command -v man >/dev/null; then
  for page in man1/uqarn.1 man1/uqarn-tool.1 man5/uqarn-host.5; do
    warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/$page" 2>&1 >/dev/null) || fail "$page does not render"
    [ -z "$warnings" ] || fail "$page: $warnings"
  done
fi
# Every subcommand has its section in the tool's man page.
for sub in $("$prefix/bin/uqarn-tool" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 }'); do
  grep -q "^\.SS $sub " "$prefix/share/man/man1/uqarn-tool.1" || fail "uqarn-tool(1) does not describe $sub"
done
completion=$(PATH="$prefix/bin:$PATH" bash -c 'source "$1"; COMP_WORDS=(uqarn-tool sig); COMP_CWORD=1; _uqarn_tool
  echo "${COMPREPLY[*]}"' _ "$prefix/share/bash-completion/completions/uqarn-tool")
[ "$completion" = sign ] || fail "completion of 'uqarn-tool sig' gave '$completion'"

mkdir -p "$work/C/APP" "$work/C/TEMP"
cc -O2 -DHELLO_VERSION='"1.0"' -o "$work/v1" "$source/scripts/demo_program/hello.c"
cc -O2 -DHELLO_VERSION='"2.0"' -o "$work/v2" "$source/scripts/demo_program/hello.c"
"$prefix/bin/uqarn-tool" make "$work/v1" --new "$work/v2" -o "$work/hello.upd" --open-dialog --no-search-disks -q
"$prefix/bin/uqarn-tool" pack "$work/hello.upd" -o "$work/Update" -q
mkdir "$work/payload"
"$prefix/bin/uqarn-tool" unpack "$work/Update" "$work/payload" -q
cmp -s "$work/payload/UQARN32.DLL" "$prefix/lib/uqarn/UQARN32.DLL" || fail "pack did not take the installed companion"
cmp -s "$work/payload/english.ulg" "$prefix/share/uqarn/english.ulg" || fail "pack did not take the installed language library"

cp "$work/v1" "$work/C/APP/hello.exe"
printf '[system]\nkind = winnt\ntemp = C:\\TEMP\ndisplay = script:run.uis\n[drives]\nC = %s\n' "$work/C" >"$work/host.ini"
printf '%s\n' 'open title="Select the file you want to update" -> "C:\\APP\\HELLO.EXE"' 'dialog 10303' \
  'message text~="was successfully updated" -> ok' >"$work/run.uis"
status=0
env -i UQARN_HOST="$work/host.ini" HOME="$work" PATH=/usr/bin:/bin "$work/Update" >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || { cat "$work/err"; fail "the update ended with status $status"; }
cmp -s "$work/v2" "$work/C/APP/hello.exe" || { cat "$work/err"; fail "the program is not the new version"; }
[ -z "$(ls -A "$work/C/TEMP")" ] || fail "the update left $(ls "$work/C/TEMP") in the temporary folder"

# The installed runtime applies the same download without running it: it has no execute bit.
cp "$work/v1" "$work/C/APP/hello.exe"
install -m 0644 "$work/Update" "$work/Update.download"
status=0
env -i UQARN_HOST="$work/host.ini" HOME="$work" PATH=/usr/bin:/bin "$prefix/bin/uqarn" "$work/Update.download" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || { cat "$work/err"; fail "uqarn UPDATE ended with status $status"; }
cmp -s "$work/v2" "$work/C/APP/hello.exe" || { cat "$work/err"; fail "uqarn UPDATE did not make the new version"; }
[ -z "$(ls -A "$work/C/TEMP")" ] || fail "uqarn UPDATE left $(ls "$work/C/TEMP") in the temporary folder"
echo "installed tree in $prefix works"
