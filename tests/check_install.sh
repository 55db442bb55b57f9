#!/usr/bin/env bash
# The manual page renders without a warning, and cmake --install puts the
# program, the page and the examples in place; the installed program runs.
# Usage: check_install.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2
warnings=$(groff -wall -z -man "$src/vorlin.1" 2>&1)
[ -z "$warnings" ] || { echo "groff: $warnings"; exit 1; }
warnings=$(MANWIDTH=80 man -l "$src/vorlin.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "man: $warnings"; exit 1; }
# Every option of the usage text is in the page.
for opt in $("$build/vorlin" --help | grep -o -- '\[-[a-zA-Z]*' | tr -d '['); do
  grep -q -- "${opt//-/\\\\-}" "$src/vorlin.1" || { echo "option $opt missing from vorlin.1"; exit 1; }
done
prefix=$(mktemp -d /tmp/vorlin-install-XXXXXX)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/vorlin share/man/man1/vorlin.1 share/doc/vorlin/examples/damped.dat \
         share/doc/vorlin/examples/bars.dat; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
"$prefix/bin/vorlin" --version | grep -q '^vorlin ' || { echo "installed program does not run"; exit 1; }
echo "install ok"
