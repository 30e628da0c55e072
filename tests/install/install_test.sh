#!/usr/bin/env bash
# `cmake --install` into a temporary prefix, then the installed tree checked and used.
#   install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
work=$(mktemp -d /tmp/uqarn-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work/prefix" >/dev/null
"$(dirname "$0")/check_installed.sh" "$work/prefix" "$2" "$work"
