#!/usr/bin/env bash
# Fetches the version pairs of bench_patch: two versions of a Debian package that ships a large
# binary, each unpacked, and the binary kept as <name>.old and <name>.new in the cache folder
# (default build/bench-cache/patch-pairs). Packages are fetched with apt-get download from the
# configured archive; nothing is installed. Pairs already in the cache are kept.
#
#   bench/patch_pairs.sh [CACHE]
set -euo pipefail
cache=${1:-build/bench-cache/patch-pairs}
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)

# name  package  path inside the package
pairs=(
  "libpython3.11 libpython3.11 usr/lib/x86_64-linux-gnu/libpython3.11.so.1.0"
  "postgres postgresql-15 usr/lib/postgresql/15/bin/postgres"
  "qemu-system-x86_64 qemu-system-x86 usr/bin/qemu-system-x86_64"
  "libjvm openjdk-17-jre-headless usr/lib/jvm/java-17-openjdk-amd64/lib/server/libjvm.so"
  "mariadbd mariadb-server-core usr/sbin/mariadbd"
  "libnode libnode108 usr/lib/x86_64-linux-gnu/libnode.so.108"
)

for pair in "${pairs[@]}"; do
  read -r name package path <<<"$pair"
  if [ -s "$cache/$name.old" ] && [ -s "$cache/$name.new" ]; then continue; fi
  # The two versions the archive offers, oldest first.
  mapfile -t versions < <(apt-cache madison "$package" | awk -F'|' '{gsub(/ /,"",$2); print $2}' | sort -uV)
  if [ "${#versions[@]}" -lt 2 ]; then
    echo "patch_pairs: $package: fewer than two versions in the archive, skipped" >&2
    continue
  fi
  work=$(mktemp -d)
  for side in old new; do
    version=${versions[0]}
    [ "$side" = new ] && version=${versions[${#versions[@]}-1]}
    (cd "$work" && apt-get download -qq "$package=$version" >/dev/null)
    deb=$(ls "$work"/*.deb)
    dpkg-deb -x "$deb" "$work/$side"
    cp "$work/$side/$path" "$cache/$name.$side"
    echo "$version" >"$cache/$name.$side.version"
    rm -f "$deb"
  done
  rm -rf "$work"
  echo "patch_pairs: $name: $(cat "$cache/$name.old.version") -> $(cat "$cache/$name.new.version")" >&2
done
ls -l "$cache"
