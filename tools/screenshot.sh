#!/usr/bin/env bash
# Makes docs/window.png: the window after "Load Sample/Example Files" as a user of the package sees it,
# drawn on a virtual display (Xvfb), so it needs no desktop. Run it after changing how the window looks.
#
# The program folder is read-only, as /usr/lib/quorvane is to a user, so the rows are the user's own
# copies of the samples, made under the home folder /home/alex. That /home is a scratch folder mounted
# in a mount namespace of this run alone: the machine's /home is neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1-}" != --inside ]; then
  scripts/setup-debian
  cmake -S . -B build -G Ninja >/dev/null
  cmake --build build --target window_screenshot
  exec unshare --mount --map-root-user "$0" --inside
fi

mount -t tmpfs -o mode=0755 scratch /home
mkdir -p /home/alex/.runtime
chmod 0700 /home/alex/.runtime
program=/home/.program/quorvane
mkdir -p "$program"
cp -r build/src/app/HAND-M.CUR build/src/app/drag.ico build/src/app/Samples "$program"/
chmod -R a-w "$program"
env -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME=/home/alex XDG_RUNTIME_DIR=/home/alex/.runtime QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" build/tools/window_screenshot "$program" docs/window.png
echo "screenshot: docs/window.png, rows under $(ls -d /home/alex/.local/share/Quorvane/Samples)"
