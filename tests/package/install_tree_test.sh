#!/usr/bin/env bash
# Installs a build folder as the package would (prefix /usr) into a
# temporary root and checks that tree: install_tree_test.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
temp=$(mktemp -d)
trap 'rm -rf "$temp"' EXIT
DESTDIR=$temp/root cmake --install "$1" --prefix /usr >/dev/null
bash "$here/check_tree.sh" "$temp/root" --self-installer
