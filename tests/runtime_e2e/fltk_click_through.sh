#!/usr/bin/env bash
# The demo's update as a person does it, on real windows: an Xvfb display of its own, the runtime
# with the fltk backend, clicks by xdotool on Continue (readme) and Update (select-file dialog), then
# Return on the final message, with a look into Save As on the way. Passes when the program on
# drive C: is the new version afterwards, the readme was marked as a dialog of the program, nothing
# was printed, and the toolkit kept its preferences under XDG_CONFIG_HOME.
#   fltk_click_through.sh BIN_DIR SOURCE_DIR
set -euo pipefail
bin=$1
source=$2
for tool in Xvfb xdotool xprop cc; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 0; }
done

work=$(mktemp -d /tmp/uqarn-click.XXXXXX)
cleanup() { [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# Xvfb picks a free display number itself and tells it through -displayfd. A server that ends as
# this one starts may free the number's abstract socket first and then unlink the socket file,
# which by then is ours; we are still reached through the abstract socket, but a server reset
# (when its last client leaves) makes the file anew and the next connection hangs or is refused.
# -noreset: the server never resets, so other tests' X servers cannot get in the way.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
# The number is written before the server takes clients: wait until it does.
accepting=
for _ in $(seq 100); do xdotool getmouselocation >/dev/null 2>&1 && { accepting=1; break; }; sleep 0.1; done
[ -n "$accepting" ] || { echo "Xvfb on $DISPLAY accepts no connection"; cat "$work/xvfb.log"; exit 1; }

mkdir -p "$work/1.0" "$work/2.0" "$work/C/APP" "$work/C/TEMP" "$work/home"
cc -O2 -DHELLO_VERSION='"1.0"' -o "$work/1.0/hello.exe" "$source/scripts/demo_program/hello.c"
cc -O2 -DHELLO_VERSION='"2.0"' -o "$work/2.0/hello.exe" "$source/scripts/demo_program/hello.c"
cp "$work/1.0/hello.exe" "$work/C/APP/hello.exe"
echo "A readme to continue past." >"$work/readme.txt"
# A one-line prompt leaves the select-file dialog at its template size, where the clicks below aim.
"$bin/uqarn-tool" make "$work/1.0/hello.exe" --new "$work/2.0/hello.exe" -o "$work/hello.upd" --search-folder 'C:\APP' --prompt "Pick the program to update." -q
"$bin/uqarn-tool" pack "$work/hello.upd" -o "$work/HelloUpdate" --readme "$work/readme.txt" -q
printf '[system]\nkind = winnt\ntemp = C:\\TEMP\ndisplay = fltk\n[drives]\nC = %s\n' "$work/C" >"$work/host.ini"

# GTK_MODULES names a module that does not exist, of which the desktop's file chooser (where FLTK
# finds GTK) tells on standard error; the chooser must keep such messages to itself.
GTK_MODULES=uqarn-no-such-module HOME="$work/home" XDG_CONFIG_HOME="$work/config" UQARN_HOST="$work/host.ini" \
  "$work/HelloUpdate" >"$work/run.log" 2>&1 &
runtime=$!

# Clicks at the middle of a control, from its template position in dialog units (the template font
# gives base units of 7 by 13 pixels on this display), relative to the dialog's window.
click_control() {  # window-title x y cx cy
  local id
  id=$(timeout 20 xdotool search --sync --name "$1" | head -1)
  sleep 0.5
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + ($2 + $4 / 2) * 7 / 4)) $((Y + ($3 + $5 / 2) * 13 / 8)) click 1
}
# As a desktop expects a dialog: the program's name as its class, the dialog type, and a fixed
# size (the least and the largest alike), so that the window manager offers no maximising.
id=$(timeout 20 xdotool search --sync --name "Please Read This" | head -1)
props=$(xprop -id "$id" WM_CLASS _NET_WM_WINDOW_TYPE WM_NORMAL_HINTS)
least=$(sed -n 's/.*minimum size: //p' <<<"$props")
largest=$(sed -n 's/.*maximum size: //p' <<<"$props")
grep -q '^WM_CLASS(STRING) = "HelloUpdate", "HelloUpdate"$' <<<"$props" &&
  grep -q '= _NET_WM_WINDOW_TYPE_DIALOG$' <<<"$props" && [ -n "$least" ] && [ "$least" = "$largest" ] ||
  { echo "the readme is not marked as a dialog of its program:"; echo "$props"; exit 1; }
click_control "Please Read This" 201 183 50 14          # Save As..., then cancelled
chooser=$(timeout 20 xdotool search --sync --onlyvisible --name "Save As" | head -1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$chooser")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) key Escape
for _ in $(seq 50); do xdotool search --onlyvisible --name "Save As" >/dev/null || break; sleep 0.1; done
click_control "Please Read This" 255 183 50 14          # Continue
click_control "Select a File to Update" 193 162 50 14   # Update
# The final message comes after the rebuilt file is in place and the full bar has stood a second;
# its OK button sits at the middle of its bottom row.
for _ in $(seq 100); do [ -e "$work/C/APP/hello.old" ] && break; sleep 0.1; done
sleep 2
id=$(xdotool search --name "Updater QARN" | tail -1)
eval "$(xdotool getwindowgeometry --shell "$id")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT - 24)) click 1
for _ in $(seq 50); do kill -0 "$runtime" 2>/dev/null || break; sleep 0.2; done
if kill -0 "$runtime" 2>/dev/null; then kill "$runtime"; echo "the runtime did not end"; cat "$work/run.log"; exit 1; fi
wait "$runtime" || { echo "the runtime failed"; cat "$work/run.log"; exit 1; }

out=$("$work/C/APP/hello.exe")
echo "$out"
[ "$out" = "Hello from version 2.0 of the demo program." ] || { echo "not updated"; cat "$work/run.log"; exit 1; }
[ -z "$(ls -A "$work/C/TEMP")" ] || { echo "the staging directory was left"; exit 1; }
[ ! -s "$work/run.log" ] || { echo "the runtime printed:"; cat "$work/run.log"; exit 1; }
# The toolkit's preferences go where the desktop keeps settings, none into the home folder.
[ ! -e "$work/home/.fltk" ] && [ -d "$work/config/uqarn/.fltk" ] ||
  { echo "the toolkit's preferences are not under XDG_CONFIG_HOME:"; find "$work/home" "$work/config"; exit 1; }
echo "click-through passed"
