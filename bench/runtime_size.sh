#!/usr/bin/env bash
# Where the bytes of the stripped runtime go: its size on disk, and the bytes of its loaded sections
# (code, read-only data, data, unwind tables) summed by the library or folder they came from, read
# from the linker's map of the runtime (build/shell/uqarn.map, written by every build).
#   bench/runtime_size.sh [BUILD_DIR]      (default: build)
set -euo pipefail
build=${1:-build}
runtime=$build/bin/uqarn
map=$build/shell/uqarn.map
[ -f "$runtime" ] && [ -f "$map" ] || { echo "runtime_size: build $build first (no $runtime or $map)" >&2; exit 1; }

size=$(stat -c %s "$runtime")
printf 'stripped runtime: %d bytes (%.2f MB; budget 3 MB = 3000000 bytes)\n\n' "$size" "$(echo "$size / 1000000" | bc -l)"

# The memory map lists each input section kept in the output as
#   " .text.name  0xADDRESS  0xSIZE  /path/libfoo.a(member.o)"
# (a long section name stands on a line of its own, the rest on the next one).
awk '
  function hex(s,   i, v) { v = 0; s = tolower(substr(s, 3)); for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return v }
  /^Linker script and memory map/ { inMap = 1; next }
  !inMap { next }
  {
    line = $0
    if (line ~ /^ \.[^ ]+$/) { pending = $1; next }          # name alone; address and size follow
    if (pending != "") { line = " " pending " " line; pending = "" }
    n = split(line, f, " ")
    if (n < 4 || f[1] !~ /^\./ || f[2] !~ /^0x/ || f[3] !~ /^0x/) next
    if (f[1] ~ /^\.(debug|comment|note\.GNU-stack|gnu_debuglink)/) next
    bytes = hex(f[3]); if (bytes == 0) next
    file = f[4]
    if (file ~ /\.a\(/) { sub(/\(.*/, "", file); sub(/.*\//, "", file) }
    else if (file ~ /CMakeFiles/) { file = "uqarn_main.o" }
    else { sub(/.*\//, "", file) }
    # What the linker makes itself (unwind index, relocations, symbol tables) it books to the first input.
    if (file == "Scrt1.o") file = "linker tables (Scrt1.o)"
    kind = f[1]
    if (kind ~ /^\.text/) k = "code"; else if (kind ~ /^\.rodata/) k = "rodata";
    else if (kind ~ /^\.(eh_frame|gcc_except_table)/) k = "unwind"; else if (kind ~ /^\.(data|bss|tbss|tdata)/) k = "data";
    else k = "other"
    total[file] += bytes; part[file, k] += bytes; all += bytes
    if (file ~ /^libuqarn_|uqarn_main/) g = "our code (libuqarn_*)"; else if (file == "libfltk.a") g = "toolkit (libfltk.a)";
    else if (file ~ /^lib(stdc\+\+|gcc|gcc_eh|c_nonshared)\.a$|^crt/) g = "C and C++ run-time parts";
    else if (file ~ /^linker/) g = "linker tables"; else g = "other libraries (ncurses, libsodium, inih ...)"
    group[g] += bytes
  }
  END {
    printf "%9s %9s %9s %9s %9s %9s %6s  %s\n", "total", "code", "rodata", "unwind", "data", "other", "share", "from"
    for (name in total) printf "%9d %9d %9d %9d %9d %9d %5.1f%%  %s\n", total[name], part[name,"code"], part[name,"rodata"], part[name,"unwind"], part[name,"data"], part[name,"other"], 100 * total[name] / all, name | "sort -n -r"
    close("sort -n -r")
    printf "\n"
    for (g in group) printf "%9d %5.1f%%  %s\n", group[g], 100 * group[g] / all, g | "sort -n -r"
    close("sort -n -r")
    printf "%9d         all (sections as linked, before the alignment padding)\n", all
  }' "$map"
