#!/usr/bin/env bash
# The Debian package: made by CPack from the build, its control fields checked, its files put into
# a fresh, empty root and used from there with nothing of the build.
#   deb_test.sh BUILD_DIR SOURCE_DIR SANITIZED      (exit 77: skipped)
# The files go in with `dpkg -x`: `dpkg --root` would need a dpkg database in the root and, for
# the ldconfig call that CPack adds for the companion under /usr/lib, a shell inside it.
set -euo pipefail
build=$1
source=$2
case ${3:-OFF} in
  ON | on | 1 | TRUE | true | YES | yes) echo "skipped: a sanitized build is no package"; exit 77 ;;
esac
for tool in cpack dpkg dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
work=$(mktemp -d /tmp/uqarn-deb.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack failed"; }
version=$(sed -n 's/^project(uqarn VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
deb=$work/package/uqarn_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/package")"
[ "$(dpkg-deb -f "$deb" Package)" = uqarn ] || fail "the package is not named uqarn"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == libc6* ]] || fail "the dependencies are not declared (Depends: '$depends')"
# Every X library the runtime loads for its windows comes from a package the package recommends.
recommends=$(dpkg-deb -f "$deb" Recommends)
for soname in $(strings "$build/bin/uqarn" | grep -E '^lib(X|fontconfig)[A-Za-z0-9]*\.so\.[0-9]+$' | sort -u); do
  owner=$(dpkg -S "*/$soname" 2>/dev/null | head -1 | cut -d: -f1) || true
  [ -n "$owner" ] || continue
  [[ ", $recommends," == *", $owner,"* ]] || fail "$soname comes from $owner, which is not recommended (Recommends: '$recommends')"
done

mkdir "$work/root"
dpkg -x "$deb" "$work/root"
installed=$("$work/root/usr/bin/uqarn-tool" --version)
[ "$installed" = "uqarn-tool $version" ] || fail "the installed uqarn-tool says '$installed'"
"$(dirname "$0")/check_installed.sh" "$work/root/usr" "$source" "$work/use"
