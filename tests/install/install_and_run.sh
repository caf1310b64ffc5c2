#!/usr/bin/env bash
# Installs the game into a temporary prefix and plays a level with the autopilot from "/", then does the same
# with a copy of the install tree moved elsewhere (the original removed): the installed game must find its
# content from its own folder, whatever the working folder and wherever the tree lies.
#   install_and_run.sh BUILD_DIR
set -euo pipefail
build="$1"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# Nothing may point the game at the source checkout.
unset STUNTLINE_CONTENT_DIR STL_FONT_DIR || true

cmake --install "$build" --prefix "$tmp/prefix" --strip >"$tmp/install.log"
for f in bin/stuntline share/stuntline/content/levels/catalogue.json share/stuntline/content/cars/catalogue.json \
         share/stuntline/config/deployment.json share/applications/stuntline.desktop \
         share/icons/hicolor/scalable/apps/stuntline.svg; do
  [ -e "$tmp/prefix/$f" ] || { echo "install: $f is missing"; cat "$tmp/install.log"; exit 1; }
done
if find "$tmp/prefix/share/stuntline" -name '*.cpp' -o -name '*.h' | grep -q .; then
  echo "install: source files were installed with the content"; exit 1
fi
# No path of the checkout is compiled in (a sanitizer build carries source locations for its reports: not checked).
src="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
if ! grep -aq "__asan_init" "$tmp/prefix/bin/stuntline" && grep -aqF "$src" "$tmp/prefix/bin/stuntline"; then
  echo "install: the binary holds the source path $src"; exit 1
fi

play() {  # play PREFIX NAME
  local out="$tmp/$2.out"
  if ! (cd / && STUNTLINE_DATA_DIR="$tmp/data-$2" "$1/bin/stuntline" --headless --autoplay >"$out" 2>&1); then
    echo "$2: the autoplay run did not win"; tail -n 20 "$out"; exit 1
  fi
  grep -q "result: win" "$out" || { echo "$2: no win reported"; tail -n 20 "$out"; exit 1; }
  echo "$2: win"
}
play "$tmp/prefix" installed
cp -a "$tmp/prefix" "$tmp/moved"
rm -rf "$tmp/prefix"
play "$tmp/moved" moved
